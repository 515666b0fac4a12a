// The three instances of the 3-vector, compiled in full.
#include "hxlibs/hxmath/generic/vector3.h"

namespace HXMATH
{
    template struct VECTOR3_BASE<float>;
    template struct VECTOR3_BASE<int32_t>;
    template struct VECTOR3_BASE<FIXED_POINT>;
}
