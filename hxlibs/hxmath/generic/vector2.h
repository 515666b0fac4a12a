// BASEVECTOR2: the two-component companion of the vectors; the 4-vector's
// xy and zw views and the matrix's 2-vector product use it.
#pragma once

#include "hxlibs/hxmath/generic/fixed_point.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The 2-, 3- and 4-vectors and the matrix rows are views of one another's
// storage (a 4-vector's xyz, a matrix row as a 4-vector). may_alias makes
// those views safe under the optimiser's type-based alias analysis in
// every translation unit that uses them, whatever its flags.
#define HXMATH_VIEW_TYPE __attribute__((may_alias))

namespace HXMATH
{
    template<class T>
    struct HXMATH_VIEW_TYPE BASEVECTOR2
    {
        T x;
        T y;

        // float and int32_t components are left unset; FIXED_POINT ones are 0.
        BASEVECTOR2() = default;
        constexpr BASEVECTOR2(T x_value, T y_value) : x(x_value), y(y_value) {}
    };

    static_assert(sizeof(BASEVECTOR2<float>) == 2 * sizeof(float));
    static_assert(sizeof(BASEVECTOR2<FIXED_POINT>) == 2 * sizeof(FIXED_POINT));
    static_assert(std::is_standard_layout_v<BASEVECTOR2<float>> && std::is_trivially_copyable_v<BASEVECTOR2<float>>);
    static_assert(offsetof(BASEVECTOR2<float>, y) == sizeof(float));
}
