// Turns operating-system statuses into RESULTs (the original's RESULT_MAC).
// Statuses from host/ are negated errno values.
#pragma once

#include "hxlibs/hxcore/generic/results/result.h"

namespace HXCORE
{
    struct RESULT_POSIX
    {
        static RESULT check_result_dont_log(int32_t status, int32_t) { return RESULT(status); }

        // An expected, harmless status (such as the end of a listing)
        // becomes success.
        static RESULT check_result_excluding(int32_t status, int32_t excluded)
        {
            return RESULT(status == excluded ? 0 : status);
        }

        static void log_code(int32_t) {}
    };
}
