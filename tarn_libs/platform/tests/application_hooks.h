// The program hooks of TARN_APPLICATION in the platform tests: which
// application object create() makes, and what should_close() answers.
#pragma once

#include "tarn_libs/platform/code/tarn_application.h"

#include <cstdint>

namespace application_hooks
{
    // Null: create() makes the plain fake application.
    extern TARN_APPLICATION* (*create)(int16_t argc, char** argv);
    extern bool should_close_answer;
    extern int should_close_calls;

    // Back to the defaults.
    void reset();
}
