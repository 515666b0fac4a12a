// RESULT::log_code, the result type's way into channel logging.
#include "hxlibs/hxcore/generic/debugging/debugger.h"
#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/results/result.h"

namespace HXCORE
{
    // Builds the message chain only after the zero and channel checks, so success or a disabled
    // channel creates no nodes; the bits returned by the log call decide whether to pause.
    void RESULT::log_code(int32_t code)
    {
        if (code == 0 || !RESULT_CHANNEL.is_enabled())
            return;
        LOGGABLE head;
        head << "Error code: " << code;
        const uint32_t result = RESULT_CHANNEL.log(head, 0, __FILE__, __LINE__, __DATE__, __func__);
        if (result & LOG_RESULT_PAUSE)
            DEBUGGER::pause();
    }
}
