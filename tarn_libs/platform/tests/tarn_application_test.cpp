// The application registry, driven through the tests' fake application.
#include "tarn_libs/platform/code/tarn_application.h"

#include "testing/fake_application.h"

#include <gtest/gtest.h>

using fake_application::APPLICATION;
using fake_application::destroyed;

TEST(TarnApplication, CreateRegistersAndTheObjectRuns)
{
    // The counter is shared by the tests of this file, so each one that checks it sets it to zero
    // first.
    destroyed = 0;
    TARN_APPLICATION* created = TARN_APPLICATION::create(0, nullptr);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), created);
    int ticks = 0;
    // The fake's monitor returns true twice and then false, which ends the loop.
    while (TARN_APPLICATION::get_instance()->monitor())
        ++ticks;
    EXPECT_EQ(ticks, 2);
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
    EXPECT_EQ(destroyed, 1);
}

TEST(TarnApplication, SecondObjectReplacesAndDeletesTheFirst)
{
    destroyed = 0;
    // The pointer is not kept because constructing an APPLICATION registers it; the next one
    // constructed deletes it.
    new APPLICATION;
    auto* second = new APPLICATION;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), second);
    TARN_APPLICATION::shutdown();
    // The second call finds nothing registered and must not delete again, so the count stays at 2.
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
}

TEST(TarnApplication, DeletingTheObjectClearsTheRegistration)
{
    destroyed = 0;
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 0);
    auto* app = new APPLICATION;
    delete app;
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 1);
}

TEST(GlobalInput, KeepsTheLastInputTime)
{
    // Holds only while nothing in this process has recorded an input earlier.
    EXPECT_EQ(GLOBAL_INPUT::get_input_time(), 0u);
    // Close to the top of the unsigned 32-bit range, where a signed value would turn negative.
    GLOBAL_INPUT::record_input(0xFFFFFFF0u);
    EXPECT_EQ(GLOBAL_INPUT::get_input_time(), 0xFFFFFFF0u);
}
