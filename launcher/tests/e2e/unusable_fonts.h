// The ways an installed skin's "fonts" folder gives the launcher no font of
// the skin's own (testing/unusable_fonts.h), each planted in an
// installation's data folder, and the log's lines for it. The skin's
// "skin.bin" is left as it is: it loads, and only its fonts are missing.
#pragma once

#include "testing/unusable_fonts.h"

#include <string>

namespace launcher_e2e
{
    using hx_testing::UNUSABLE_FONT_CASES;
    using hx_testing::UNUSABLE_FONTS;

    // The installation's skin ships with 4 fonts.
    constexpr int INSTALLED_FONTS = 4;

    // The log's line for a case with the data folder's fonts there.
    inline std::string shared_fonts_line(const std::string& fonts, const UNUSABLE_FONTS& c)
    {
        return hx_testing::shared_fonts_line(fonts, c, INSTALLED_FONTS);
    }

    // The log's line for a case without them: the skin, its font folder
    // and why, and the data folder's that is missing.
    inline std::string no_font_anywhere_line(const std::string& fonts, const UNUSABLE_FONTS& c)
    {
        return "the skin viredudi cannot draw any text: " +
               hx_testing::no_font_anywhere_reason(fonts, c, INSTALLED_FONTS);
    }
}
