// The hooks every program supplies, for the tests of everything above the
// platform: a small fake application whose names the tests set.
#pragma once

#include "tarn_libs/platform/code/tarn_application.h"

namespace fake_application
{
    // Null or empty values are passed on as they are.
    extern const char* application_name;
    extern const char* unique_data_folder;

    class APPLICATION : public TARN_APPLICATION
    {
    public:
        ~APPLICATION() override;
        bool monitor() override { return ++ticks < 3; }
        int ticks = 0;
    };

    // Incremented by every APPLICATION destructor.
    extern int destroyed;

    // What create() makes instead of an APPLICATION, when set.
    extern TARN_APPLICATION* (*create)(int16_t argc, char** argv);
    // What should_close() answers, and how often it was asked.
    extern bool should_close_answer;
    extern int should_close_calls;
}
