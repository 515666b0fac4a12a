// The three instances of the 4-vector, compiled in full, and the log output
// of the float and 32-bit ones.
#include "hxlibs/hxmath/generic/vector4.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"
#include "hxlibs/hxcore/generic/strings/string.h"

namespace HXMATH
{
    template struct BASEVECTOR4<float>;
    template struct BASEVECTOR4<int32_t>;
    template struct BASEVECTOR4<FIXED_POINT>;

    // The formatted text is a temporary: released on return, and when the
    // append throws.
    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const BASEVECTOR4<float>& v)
    {
        const HXCORE::STRING text =
            HXCORE::STRING::format("<%f,%f,%f,%f>", double(v.x), double(v.y), double(v.z), double(v.w));
        return log << text;
    }

    HXCORE::LOGGABLE& operator<<(HXCORE::LOGGABLE& log, const BASEVECTOR4<int32_t>& v)
    {
        const HXCORE::STRING text = HXCORE::STRING::format("<%d,%d,%d,%d>", v.x, v.y, v.z, v.w);
        return log << text;
    }
}
