// The launcher's seams: which ones are in use while test seams live, one
// inside another, and after they end.
#include "launcher/code/launcher_seams.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
    struct NAMED : LAUNCHER_SEAMS
    {
        explicit NAMED(const char* name) : name(name) {}
        const char* current_version() override { return name; }
        const char* name;
    };

    TEST(LauncherSeams, TheNewestLiveSeamsAreInUseAndTheRealOnesComeBack)
    {
        LAUNCHER_SEAMS& real = LAUNCHER_SEAMS::current();
        EXPECT_EQ(&LAUNCHER_SEAMS::current(), &real) << "the real seams are one object";
        {
            NAMED outer("app_1");
            EXPECT_EQ(&LAUNCHER_SEAMS::current(), &outer);
            EXPECT_STREQ(LAUNCHER_SEAMS::current().current_version(), "app_1");
            {
                NAMED inner("app_2");
                EXPECT_EQ(&LAUNCHER_SEAMS::current(), &inner);
                EXPECT_STREQ(LAUNCHER_SEAMS::current().current_version(), "app_2");
            }
            EXPECT_EQ(&LAUNCHER_SEAMS::current(), &outer) << "the outer seams again";
        }
        EXPECT_EQ(&LAUNCHER_SEAMS::current(), &real);

        // A test that ends early (an ASSERT, an exception) leaves nothing
        // behind: the seams go with their scope.
        auto early_end = [] {
            NAMED scripted("app_3");
            throw std::string("failed");
        };
        EXPECT_THROW(early_end(), std::string);
        EXPECT_EQ(&LAUNCHER_SEAMS::current(), &real);
    }
}
