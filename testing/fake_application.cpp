// The fake application's hooks.
#include "testing/fake_application.h"

namespace fake_application
{
    const char* application_name = "Quendale";
    const char* unique_data_folder = nullptr;
    int destroyed = 0;
    // While null, TARN_APPLICATION::create() makes a plain APPLICATION.
    TARN_APPLICATION* (*create)(int16_t argc, char** argv) = nullptr;
    bool should_close_answer = true;
    // Nothing here resets these globals, so a test that changes or counts with them must set its
    // own starting values.
    int should_close_calls = 0;

    APPLICATION::~APPLICATION()
    {
        ++destroyed;
    }
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t argc, char** argv)
{
    // A set hook decides alone: its result is returned as it is, even when null.
    if (fake_application::create)
        return fake_application::create(argc, argv);
    return new fake_application::APPLICATION;
}
bool TARN_APPLICATION::should_close()
{
    // Counted on every call, whatever the answer.
    ++fake_application::should_close_calls;
    return fake_application::should_close_answer;
}
const char* TARN_APPLICATION::get_application_name()
{
    return fake_application::application_name;
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return fake_application::unique_data_folder;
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
