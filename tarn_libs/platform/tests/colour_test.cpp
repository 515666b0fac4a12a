// COLOUR: blending, darkening, recolouring, HSL/HSV, classification, clashes.
#include "tarn_libs/platform/code/colour.h"

#include "tarn_libs/platform/code/debug_tools.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Restores the process-wide threshold after a test changes it.
    struct THRESHOLD_GUARD
    {
        // Read when the guard is made, so the guard has to stand before the first assignment to
        // the threshold.
        uint8_t saved = COLOUR::alpha_solid_threshold;
        ~THRESHOLD_GUARD() { COLOUR::alpha_solid_threshold = saved; }
    };
}

TEST(Colour, Mix)
{
    // Channels are consistent with weights of amount and 255 - amount, summed before the shift:
    // white into white gives 255 * 255 >> 8 = 254, or 0xFE. In the row just below the threshold,
    // red is 255 * 249 >> 8 = 248 (0xF8) and alpha (249 + 128) / 2 = 188 (0xBC). In the last row
    // alpha would be 200 + (200 + 255) / 2 = 427, hence the cap.
    struct CASE
    {
        uint32_t destination, source;
        uint8_t amount, threshold;
        uint32_t expected;
        const char* why;
    } cases[] = {
        {0x12345678, 0xFFFFFFFF, 0, 255, 0x12345678, "amount 0 leaves the destination"},
        {0x00000000, 0x80FF0000, 255, 255, 0x80FF0000, "at the threshold the source is copied, alpha included"},
        {0x00000000, 0x80FF0000, 250, 250, 0x80FF0000, "a lowered threshold copies at 250"},
        {0x00000000, 0x80FF0000, 249, 250, 0xBCF80000, "just below the threshold blends: alpha (249+128)/2"},
        {0xFFFFFFFF, 0xFFFFFFFF, 128, 255, 0xFFFEFEFE, "white into white: channels shifted by 8, not /255"},
        {0xFFFFFFFF, 0xFFFFFFFF, 254, 255, 0xFFFEFEFE, "white into white at 254 stays 254"},
        {0x00000000, 0x80FF0000, 128, 255, 0x807F0000, "alpha is A(d) + (a + A(s)) / 2"},
        {0xC8000000, 0xFF000000, 200, 255, 0xFF000000, "alpha is capped at 255 and never lowered"},
    };
    THRESHOLD_GUARD guard;
    for (const CASE& c : cases)
    {
        // The threshold is shared by all colours, so each row sets its own before mixing and
        // relies on nothing from the row before.
        COLOUR::alpha_solid_threshold = c.threshold;
        COLOUR d(c.destination);
        d.mix(COLOUR(c.source), c.amount);
        EXPECT_EQ(d.argb, c.expected) << c.why;
    }
}

TEST(Colour, DarkenScalesClampsAndReportsBadPercentages)
{
    // A positive percentage takes that share away: at 50 the channels 200, 100 and 50 become 100,
    // 50 and 25, with alpha kept. A negative one adds it: 128 at -100 would be 256 and stops at
    // 255. Outside -100 to 100 the colour stays as it was and a report is expected.
    struct CASE
    {
        uint32_t colour;
        int percent;
        uint32_t expected;
        bool reports;
    } cases[] = {
        {0x80C86432, 50, 0x80643219, false},
        {0xFF808080, -100, 0xFFFFFFFF, false},  // brightening clamps at 255
        {0xFF808080, 100, 0xFF000000, false},
        {0xFF808080, 101, 0xFF808080, true},
        {0xFF808080, -101, 0xFF808080, true},
        {0xFF808080, 150, 0xFF808080, true},
    };
    for (const CASE& c : cases)
    {
        // The report goes to the platform debug stream, here its console.
        const auto child = hx_testing::run_in_child([&] {
            // Set before darken() runs, because the stream writes nothing while its options are 0.
            platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
            COLOUR colour(c.colour);
            colour.darken(c.percent);
            // Printed after the call, so a single comparison of the output covers the report, its
            // absence and the resulting colour.
            std::printf("[%08X]", colour.argb);
        });
        // The text takes 10 characters and a terminating NUL, which fits in 16.
        char result[16];
        std::snprintf(result, sizeof result, "[%08X]", c.expected);
        const std::string report = c.reports ? "COLOUR::darken() - invalid percentage\n" : "";
        EXPECT_EQ(child.output, report + result) << c.percent;
    }

    // Without an option set on the stream nothing is written.
    const auto silent = hx_testing::run_in_child([] {
        // 150 is a percentage the table above shows being reported, so empty output here can only
        // come from the cleared options.
        platform_debug_stream.options = 0;
        COLOUR(0xFF808080).darken(150);
    });
    EXPECT_EQ(silent.output, "");
}

TEST(Colour, Recolour)
{
    // The grey level is the plain average of the channels: (48 + 96 + 192) / 3 = 112 for the
    // target 0xFF3060C0. A pixel at or below it scales the target, so grey 56 gives 24, 48 and 96.
    // The row with two blacks covers a target level of 0, by which no pixel level could be
    // divided.
    struct CASE
    {
        uint32_t pixel, target, expected;
        const char* why;
    } cases[] = {
        {0xFFFFFFFF, 0xFF3060C0, 0xFFFFFFFF, "white is lifted fully to white"},
        {0xFF000000, 0xFF3060C0, 0xFF000000, "black scales the target to black"},
        {0x80707070, 0xFF3060C0, 0x803060C0, "the target's own grey level gives the target, alpha kept"},
        {0xFF383838, 0xFF3060C0, 0xFF183060, "half the grey level halves the target"},
        {0xFF000000, 0xFF000000, 0xFF000000, "both grey levels 0: the target's channels"},
        // grey 184 over the target's 112: d = 72, k = 143; 0x30 + 72*207/143 = 152
        {0xFFB8B8B8, 0xFF3060C0, 0xFF98B0DF, "brighter pixels move toward white"},
    };
    for (const CASE& c : cases)
    {
        COLOUR colour(c.pixel);
        colour.recolour(COLOUR(c.target));
        EXPECT_EQ(colour.argb, c.expected) << c.why;
    }
}

TEST(Colour, GetHsl)
{
    // Hue, saturation and lightness all run from 0 to 1 here. For 0xFFFF8080 the saturation is (1
    // - 128/255) / (2 - 1 - 128/255) = 1, although the colour is pale.
    struct CASE
    {
        uint32_t colour;
        double h, s, l;
    } cases[] = {
        {0xFF0000FF, 2.0 / 3, 1, 0.5},
        {0xFF808080, 0, 0, 128.0 / 255},
        {0xFF000000, 0, 0, 0},
        {0xFFFF0000, 1, 1, 0.5},  // red sits at 1, the same place on the circle as 0
        {0xFFFFFF00, 1.0 / 6, 1, 0.5},
        {0xFF00FF00, 1.0 / 3, 1, 0.5},
        {0xFF00FFFF, 0.5, 1, 0.5},
        {0xFFFF00FF, 5.0 / 6, 1, 0.5},
        {0xFFFF8080, 1, 1, (1 + 128.0 / 255) / 2},  // above half lightness: delta / (2 - max - min)
    };
    for (const CASE& c : cases)
    {
        // Left unset on purpose of the check: get_hsl() has to fill all three, also for greys,
        // where hue and saturation are expected as 0.
        double h, s, l;
        COLOUR(c.colour).get_hsl(h, s, l);
        EXPECT_DOUBLE_EQ(h, c.h) << std::hex << c.colour;
        EXPECT_DOUBLE_EQ(s, c.s) << std::hex << c.colour;
        EXPECT_DOUBLE_EQ(l, c.l) << std::hex << c.colour;
    }
}

TEST(Colour, SetHsl)
{
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 becomes 0x7F. At lightness 0.75 and
    // saturation 1, m2 is 0.75 + 1 - 0.75 = 1 and the lower bound 2 * 0.75 - 1 = 0.5, which gives
    // 0xFF and 0x7F.
    struct CASE
    {
        uint32_t start;
        double h, s, l;
        uint32_t expected;
    } cases[] = {
        {0x00000000, 0, 1, 0.5, 0xFFFF0000},
        {0x00000000, 1.0 / 3, 1, 0.5, 0xFF00FF00},
        {0x00000000, 2.0 / 3, 1, 0.5, 0xFF0000FF},
        {0x00000000, 0.3, 0, 0.5, 0xFF7F7F7F},  // grey whatever the hue; alpha becomes 255
        {0x12345678, 0.9, 0, 0.5, 0xFF7F7F7F},
        {0x00000000, 0, 1, 0.75, 0xFFFF7F7F},   // l >= 0.5: m2 = l + s - l*s
    };
    for (const CASE& c : cases)
    {
        COLOUR colour(c.start);
        colour.set_hsl(c.h, c.s, c.l);
        EXPECT_EQ(colour.argb, c.expected) << c.h << " " << c.s << " " << c.l;
    }
}

TEST(Colour, RgbToHsv)
{
    // The scales differ from get_hsl(): hue is in degrees, with -1 for a grey, and value runs to
    // 255. For 0xFF804000 hue is 60 * 64 / 128 = 30; for magenta it is 60 * (0 - 255) / 255 = -60,
    // stored as 300.
    struct CASE
    {
        uint32_t colour;
        double h, s, v;
    } cases[] = {
        {0xFF00FF00, 120, 1, 255},
        {0xFF404040, -1, 0, 64},  // grey: hue undefined
        {0xFFFF0000, 0, 1, 255},
        {0xFF0000FF, 240, 1, 255},
        {0xFFFF00FF, 300, 1, 255},  // a negative hue gets 360 added
        {0xFF804000, 30, 1, 128},
    };
    for (const CASE& c : cases)
    {
        double h, s, v;
        COLOUR(c.colour).rgb_to_hsv(h, s, v);
        EXPECT_DOUBLE_EQ(h, c.h) << std::hex << c.colour;
        EXPECT_DOUBLE_EQ(s, c.s) << std::hex << c.colour;
        EXPECT_DOUBLE_EQ(v, c.v) << std::hex << c.colour;
    }
}

TEST(Colour, TextColourAndBrightness)
{
    COLOUR text;
    text.set_suitable_text_colour(COLOUR(0xFF7F8080));  // 127 + 128 + 128 = 383
    EXPECT_EQ(text.argb, 0xFFFFFFFFu);
    // The same object still holds white from the call before, so this also shows that the old text
    // colour is replaced.
    text.set_suitable_text_colour(COLOUR(0x00808080));  // 384, alpha not looked at
    EXPECT_EQ(text.argb, 0xFF000000u);

    EXPECT_DOUBLE_EQ(COLOUR(0xFFFFFFFF).get_rgb_brightness(), 255.0);
    // The expected value is worked out in float and then widened. The same sum in double, about
    // 29.07, would differ by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(COLOUR(0xFF0000FF).get_rgb_brightness(), static_cast<double>(114.0f * 255.0f / 1000.0f));
}

TEST(Colour, Classifications)
{
    // Several rows come in pairs on either side of a limit, so moving a limit by one or two breaks
    // a row. No row expects more than one class, and all five are checked each time, so a class
    // that grows into another's colours shows up too.
    struct CASE
    {
        uint32_t colour;
        bool blue, purple, red, yellow, white;
    } cases[] = {
        {0xFF0000FF, false, false, false, false, false},  // R < G fails: pure blue does not count
        {0xFF0010FF, true, false, false, false, false},
        {0xFF3F4080, true, false, false, false, false},   // B - R = 65
        {0xFF414080, false, false, false, false, false},  // B - R = 63, and R > G
        {0xFF800080, false, true, false, false, false},
        {0xFF800066, false, true, false, false, false},   // R - B = 26, G = 0
        {0xFF806680, false, false, false, false, false},  // G = 102 is above 101
        {0xFFFF0000, false, false, true, false, false},
        {0xFFFF7F00, false, false, true, false, false},   // R - G = 128
        {0xFFFF8000, false, false, false, true, false},   // R - G = 127: not red, but yellow
        {0xFFFFFF00, false, false, false, true, false},
        {0xFF808000, false, false, false, true, false},
        {0xFF7F7F00, false, false, false, false, false},
        {0xFFDDDDDD, false, false, false, false, true},
        {0xFFDCFFFF, false, false, false, false, false},  // 220 is not above 220
    };
    for (const CASE& c : cases)
    {
        const COLOUR colour(c.colour);
        EXPECT_EQ(colour.is_blue(), c.blue) << std::hex << c.colour;
        EXPECT_EQ(colour.is_purple(), c.purple) << std::hex << c.colour;
        EXPECT_EQ(colour.is_red(), c.red) << std::hex << c.colour;
        EXPECT_EQ(colour.is_yellow(), c.yellow) << std::hex << c.colour;
        EXPECT_EQ(colour.is_white(), c.white) << std::hex << c.colour;
    }
}

TEST(Colour, ClashesWithItselfUnlessSaturationIsExactlyAQuarter)
{
    // Mode 3 is tried here as well, though the table in ClashesByMode stops at mode 2.
    for (uint32_t value : {0xFF0000FFu, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u, 0xFF3060C0u, 0xFFD9B128u})
        for (int mode : {0, 1, 2, 3})
            EXPECT_TRUE(COLOUR(value).clashes(COLOUR(value), mode, 1)) << std::hex << value << " mode " << mode;

    // (150, 90, 90): saturation 60 / 240 = 0.25 exactly, lightness 0.47.
    const COLOUR quarter(0xFF965A5A);
    double h, s, l;
    quarter.get_hsl(h, s, l);
    // Compared exactly and with ASSERT: a saturation only close to 0.25 would make the checks
    // below test an ordinary colour, which clashes with itself.
    ASSERT_EQ(s, 0.25);
    for (int mode : {0, 1, 2})
        EXPECT_FALSE(quarter.clashes(quarter, mode, 1)) << "mode " << mode;
}

TEST(Colour, ClashesByMode)
{
    // c1 is the colour asked and c2 the one passed in, and the order matters: in mode 1 white
    // against yellow clashes, yellow against white does not. Lightness is (max + min) / 510, so
    // 0xFF400000 has 64 / 510, about 0.13, under both dark limits. Red at 0.5 and the orange at
    // 0.27 are the gap that mode 1 accepts.
    struct CASE
    {
        uint32_t c1, c2;
        int mode;
        uint8_t flag;
        bool expected;
        const char* why;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0, 1, false, "black and white are far apart"},
        {0xFF000000, 0xFFFFFFFF, 2, 1, false, "black and white are far apart in mode 2 too"},
        {0xFF000000, 0xFF400000, 0, 1, true, "two dark colours: lightness below 0.25"},
        {0xFF000000, 0xFF400000, 2, 1, true, "two dark colours: lightness below 0.33"},
        {0xFFFFFF00, 0xFFFFFFFF, 2, 1, true, "mode 2: yellow text on a near-white colour"},
        {0xFFFFFF00, 0xFFFFFFFF, 0, 1, false, "mode 0 has no yellow rule"},
        {0xFFFFFFFF, 0xFFFFFF00, 1, 1, true, "mode 1: the other colour yellow and this one above 0.95"},
        {0xFFFFFFFF, 0xFFFFFF00, 1, 0, false, "mode 1 without the flag"},
        {0xFFFFFF00, 0xFFFFFFFF, 1, 1, false, "mode 1 looks only at the other colour being yellow"},
        // Hues about 0.6, lightness 0.41 and 0.20: mode 0's blue exception.
        {0xFF0054D1, 0xFF002864, 0, 1, false, "mode 0 tells these blues apart"},
        {0xFF0054D1, 0xFF002864, 2, 1, true, "mode 2 does not"},
        // Red and a dark orange (hue 0.05, lightness 0.27).
        {0xFFFF0000, 0xFF8C2A00, 0, 1, true, "close hues clash in mode 0"},
        {0xFFFF0000, 0xFF8C2A00, 1, 1, false, "mode 1 lets a lightness gap separate close hues"},
        {0xFFFF0000, 0xFF8C2A00, 2, 1, true, "mode 2 keeps the hue rule"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(COLOUR(c.c1).clashes(COLOUR(c.c2), c.mode, c.flag), c.expected) << c.why;
}
