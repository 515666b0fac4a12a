// What the text box tests share: the control fixture's drawn window, with
// the fixed-width FreeMono in the default slot (every glyph one advance, so
// widths are multiples of it), and style sets built in code.
#pragma once

#include "tarn_libs/modules/tests/winman/wm_control_fixture.h"

class TEXT_BOX_TEST : public CONTROL_TEST
{
protected:
    static constexpr const char* FREE_MONO = "/usr/share/fonts/opentype/freefont/FreeMono.otf";
    static constexpr const char* FREE_SANS = "/usr/share/fonts/opentype/freefont/FreeSans.otf";

    void SetUp() override
    {
        CONTROL_TEST::SetUp();
        fonts->free_font(-1);
        ASSERT_EQ(load_font_file(*fonts, FREE_MONO, 0), 0);
        advance = fonts->get_string_width(0, SIZE, SIZE, "M", -1, 0);
        ASSERT_GT(advance, 0);
        ASSERT_EQ(fonts->get_string_width(0, SIZE, SIZE, "Mi .", -1, 0), 4 * advance) << "FreeMono is fixed-width";
    }
};
