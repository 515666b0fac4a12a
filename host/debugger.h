// Breaking into a debugger. On Linux a SIGTRAP that nobody handles ends the
// process, so the break happens only while a debugger is attached.
#pragma once

namespace host
{
    // A tracer (debugger) is attached to this process.
    bool debugger_attached();

    // Stops in the attached debugger; does nothing without one.
    void break_into_debugger();
}
