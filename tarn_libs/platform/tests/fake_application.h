// The hooks every program supplies, for the platform's tests: a small fake
// application whose names the tests set.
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
}
