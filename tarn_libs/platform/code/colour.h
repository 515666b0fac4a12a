// COLOUR: the system's 32-bit ARGB colour value (0xAARRGGBB), with blending,
// HSL/HSV conversion, recolouring, darkening and the colour classifications.
#pragma once

#include <cstdint>

class COLOUR
{
public:
    // The mix amount at or above which mix() copies instead of blending. The
    // launcher lowers it to 250 at start-up, so scaled opaque pixels (alpha
    // 254 after bilinear rounding) still draw solid.
    static uint8_t alpha_solid_threshold;

    uint32_t argb = 0;

    constexpr COLOUR() = default;
    constexpr COLOUR(uint32_t value) : argb(value) {}

    static constexpr COLOUR from_channels(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
    {
        return COLOUR(((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF));
    }

    constexpr uint32_t get_alpha() const { return argb >> 24; }
    constexpr uint32_t get_red() const { return (argb >> 16) & 0xFF; }
    constexpr uint32_t get_green() const { return (argb >> 8) & 0xFF; }
    constexpr uint32_t get_blue() const { return argb & 0xFF; }
    constexpr void set_alpha(uint32_t a) { argb = (argb & 0x00FFFFFFu) | ((a & 0xFF) << 24); }

    constexpr bool operator==(const COLOUR&) const = default;

    // Blends source into this colour by amount (see colour.cpp for the rule).
    void mix(const COLOUR& source, uint8_t amount)
    {
        if (amount == 0)
            return;
        if (amount >= alpha_solid_threshold)
        {
            argb = source.argb;
            return;
        }
        argb = blend(argb, source.argb, amount);
    }

    // The blend of mix() for an amount of 1..254 below the threshold: each
    // colour channel (a*s + (255-a)*d) >> 8 and alpha min(255, A(d) +
    // (a + A(s)) / 2), so blending never lowers the destination's alpha.
    static constexpr uint32_t blend(uint32_t d, uint32_t s, uint32_t a)
    {
        const uint32_t na = 255 - a;
        uint32_t r = (a * ((s >> 16) & 0xFF) + na * ((d >> 16) & 0xFF)) >> 8;
        uint32_t g = (a * ((s >> 8) & 0xFF) + na * ((d >> 8) & 0xFF)) >> 8;
        uint32_t b = (a * (s & 0xFF) + na * (d & 0xFF)) >> 8;
        uint32_t alpha = (d >> 24) + ((a + (s >> 24)) >> 1);
        if (alpha > 255)
            alpha = 255;
        return (alpha << 24) | (r << 16) | (g << 8) | b;
    }

    // Scales R, G and B by (100 - percent) / 100, clamped; alpha stays. A
    // percent outside -100..100 leaves the colour and reports the problem.
    void darken(int percent);

    void recolour(COLOUR target);

    void get_hsl(double& h, double& s, double& l) const;
    void set_hsl(double h, double s, double l);
    static double hue_to_rgb(double m1, double m2, double h);
    void rgb_to_hsv(double& h, double& s, double& v) const;
    double get_rgb_brightness() const;
    void set_suitable_text_colour(const COLOUR& background);

    bool is_blue() const;
    bool is_purple() const;
    bool is_red() const;
    bool is_yellow() const;
    bool is_white() const;

    // True when the two colours are too alike to tell apart. Modes 0, 1 and
    // 2 are distinguished; flag is used by mode 1 only.
    bool clashes(const COLOUR& other, int mode, uint8_t flag) const;

    static void write_error_to_debug_stream(const char* text);
};

static_assert(sizeof(COLOUR) == 4, "images are arrays of COLOUR");

inline constexpr COLOUR COLOUR_WHITE(0xFFFFFFFF);
inline constexpr COLOUR COLOUR_MAGENTA(0xFFFF00FF);
inline constexpr COLOUR COLOUR_BLUE(0xFF0000FF);
inline constexpr COLOUR COLOUR_GREEN(0xFF00FF00);
inline constexpr COLOUR COLOUR_YELLOW(0xFFFFFF00);
inline constexpr COLOUR COLOUR_RED(0xFFFF0000);
inline constexpr COLOUR COLOUR_GREY(0xFFC0C0C0);
inline constexpr COLOUR COLOUR_PURPLE(0xFF800080);
inline constexpr COLOUR COLOUR_DARK_BLUE(0xFF000080);
inline constexpr COLOUR COLOUR_DARK_GREEN(0xFF008000);
inline constexpr COLOUR COLOUR_DARK_RED(0xFF800000);
inline constexpr COLOUR COLOUR_DARK_GREY(0xFF808080);
inline constexpr COLOUR COLOUR_BLACK(0xFF000000);
// Fully transparent: style sets and text drawing take it to mean no colour.
inline constexpr COLOUR COLOUR_INVISIBLE(0x00000000);

inline constexpr COLOUR KV_COLOUR_PURPLE1(0xFF800040);
inline constexpr COLOUR KV_COLOUR_GREEN1(0xFF008030);
inline constexpr COLOUR KV_COLOUR_BLUE5(0xFF60C0FF);
inline constexpr COLOUR KV_COLOUR_ORANGE1(0xFFFF7000);
inline constexpr COLOUR KV_COLOUR_YELLOW1(0xFFFFF000);
inline constexpr COLOUR KV_COLOUR_GOLD(0xFFD9B128);
inline constexpr COLOUR KV_COLOUR_WHITE(0xFFFFFFFF);
inline constexpr COLOUR KV_COLOUR_BLACK(0xFF000000);
inline constexpr COLOUR KV_COLOUR_GREY1(0xFF808080);
inline constexpr COLOUR KV_COLOUR_BLUE(0xFF0000FF);
inline constexpr COLOUR KV_COLOUR_GREEN(0xFF00FF00);
inline constexpr COLOUR KV_COLOUR_RED(0xFFFF0000);
inline constexpr COLOUR KV_COLOUR_YELLOW(0xFFFFFF00);
