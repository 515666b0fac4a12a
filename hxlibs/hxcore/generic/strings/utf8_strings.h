// STRING to and from UTF-8, the form every Linux file name and path takes
// (in place of the original platform's string objects). 8-bit strings are
// Latin-1. Bytes that are not valid UTF-8 travel as the lone surrogates
// U+DC80..U+DCFF and come back as the same bytes, so a name read from the
// system can always be used again (host/unicode).
#pragma once

#include "hxlibs/hxcore/generic/strings/string.h"

#include <string>
#include <string_view>

namespace HXCORE
{
    std::string to_utf8(const STRING& text);
    // The empty string for no bytes; otherwise a new buffer.
    STRING from_utf8(std::string_view bytes);
}
