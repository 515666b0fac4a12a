// The debugger services under their portable name.
#pragma once

#include "hxlibs/hxcore/services/debugging/posix/debugger_posix.h"

namespace HXCORE
{
    class DEBUGGER : public DEBUGGER_POSIX
    {
    };
}
