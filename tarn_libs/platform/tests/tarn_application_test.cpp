// The application registry and a small fake application that supplies the
// hooks each program defines.
#include "tarn_libs/platform/code/tarn_application.h"

#include <gtest/gtest.h>

namespace
{
    int destroyed = 0;

    class FAKE_APPLICATION : public TARN_APPLICATION
    {
    public:
        ~FAKE_APPLICATION() override { ++destroyed; }
        bool monitor() override { return ++ticks < 3; }
        int ticks = 0;
    };
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    return new FAKE_APPLICATION;
}
bool TARN_APPLICATION::should_close()
{
    return true;
}
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "Fake";
}
bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
}

TEST(TarnApplication, CreateRegistersAndTheObjectRuns)
{
    destroyed = 0;
    TARN_APPLICATION* created = TARN_APPLICATION::create(0, nullptr);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), created);
    int ticks = 0;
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
    new FAKE_APPLICATION;
    auto* second = new FAKE_APPLICATION;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), second);
    TARN_APPLICATION::shutdown();
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
}

TEST(TarnApplication, DeletingTheObjectClearsTheRegistration)
{
    destroyed = 0;
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 0);
    auto* app = new FAKE_APPLICATION;
    delete app;
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
    TARN_APPLICATION::shutdown();
    EXPECT_EQ(destroyed, 1);
}

TEST(GlobalInput, KeepsTheLastInputTime)
{
    EXPECT_EQ(GLOBAL_INPUT::get_input_time(), 0u);
    GLOBAL_INPUT::record_input(0xFFFFFFF0u);
    EXPECT_EQ(GLOBAL_INPUT::get_input_time(), 0xFFFFFFF0u);
}
