// The one call of the portable primitives into the platform layer: the
// single-unit lower-case mapping of the case-insensitive text search.
#include "hxlibs/hxcore/generic/strings/text_utilities_base.h"

#include "hxlibs/hxcore/services/strings/posix/text_utilities_posix.h"

namespace HXCORE
{
    char16_t TEXT_UTILITIES_BASE::lower_unit_unicode(char16_t c)
    {
        return TEXT_UTILITIES_POSIX::to_lower(c, false);
    }
}
