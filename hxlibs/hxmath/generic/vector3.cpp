// The three instances of the 3-vector, compiled in full, and the log output
// of the float and 32-bit ones.
#include "hxlibs/hxmath/generic/vector3.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"
#include "hxlibs/hxcore/generic/strings/string.h"

namespace HXMATH
{
    template struct VECTOR3_BASE<float>;
    template struct VECTOR3_BASE<int32_t>;
    template struct VECTOR3_BASE<FIXED_POINT>;

    // Checked behind the instantiations: clang sees the constants' values
    // only once their definitions have been instantiated.
    static_assert(VECTOR3_BASE<FIXED_POINT>::XAXIS.x.get_raw() == 0x10000000);

    // The formatted text is a temporary: released on return, and when the
    // append throws.
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const VECTOR3_BASE<float>& v)
    {
        const HXCORE::STRING text = HXCORE::STRING::format("<%f,%f,%f>", double(v.x), double(v.y), double(v.z));
        return log << text;
    }

    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const VECTOR3_BASE<int32_t>& v)
    {
        const HXCORE::STRING text = HXCORE::STRING::format("<%d,%d,%d>", v.x, v.y, v.z);
        return log << text;
    }
}
