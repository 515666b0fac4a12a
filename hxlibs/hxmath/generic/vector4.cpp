// The three instances of the 4-vector, compiled in full.
#include "hxlibs/hxmath/generic/vector4.h"

namespace HXMATH
{
    template struct BASEVECTOR4<float>;
    template struct BASEVECTOR4<int32_t>;
    template struct BASEVECTOR4<FIXED_POINT>;
}
