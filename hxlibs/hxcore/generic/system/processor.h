// The processor description under its portable name.
#pragma once

#include "hxlibs/hxcore/services/system/posix/processor_posix.h"

namespace HXCORE
{
    class PROCESSOR : public PROCESSOR_POSIX
    {
    };
}
