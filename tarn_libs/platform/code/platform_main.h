// The program entry that every program of the system runs: start the core
// runtime, have the program create its application object, drive it from
// the event loop until it or the user ends it, and shut down in order.
//
// The C main is not in this library (a test executable has its own): a
// program links the object library tarn_platform_main, which holds main and
// platform_main.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"

#include <cstdint>

namespace host
{
    class EVENT_SOURCE;
}

// The core runtime's start-up steps, called in this order: initialise (a
// failure ends the program at once with that result), startup once the
// application object exists (a failure skips the loop and becomes the exit
// status), shutdown last.
struct CORE_RUNTIME_CALLS
{
    HXCORE::RESULT (*initialise)();
    HXCORE::RESULT (*startup)();
    void (*shutdown)();
};

// The loop's cadence: a tick every TICK_MS while nothing is drawn, the next
// one at once after a tick that presented pixels.
constexpr int32_t TICK_MS = 15;

// The desktop's events and the real core runtime. Returns the exit status.
int platform_main(int argc, char** argv);

// The same over any event source and core runtime (tests: a scripted
// source on the settable clock, a fake start-up).
int run_platform_main(int argc, char** argv, host::EVENT_SOURCE& events, const CORE_RUNTIME_CALLS& core);
