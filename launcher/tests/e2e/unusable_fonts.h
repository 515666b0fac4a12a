// The ways an installed skin's "fonts" folder leaves the launcher without a
// font to write with (testing/unusable_fonts.h), each planted in an
// installation's data folder, and the log's line for it. The skin's
// "skin.bin" is left as it is: it loads, and only its fonts are missing.
#pragma once

#include "testing/unusable_fonts.h"

#include <string>

namespace launcher_e2e
{
    using hx_testing::UNUSABLE_FONT_CASES;
    using hx_testing::UNUSABLE_FONTS;

    // The log's line for a case: the skin, its font folder (of the 4 fonts
    // the installation's skin ships with) and why.
    inline std::string unusable_fonts_line(const std::string& fonts, const UNUSABLE_FONTS& c)
    {
        return "the skin viredudi cannot draw any text: " + hx_testing::unusable_fonts_reason(fonts, c, 4);
    }
}
