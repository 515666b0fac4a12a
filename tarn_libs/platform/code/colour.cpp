// COLOUR operations: darkening, recolouring, HSL/HSV, classification and the
// clash test used to keep text readable on skin colours.
#include "tarn_libs/platform/code/colour.h"

#include "tarn_libs/platform/code/problem_report.h"

#include <algorithm>
#include <cmath>

// Does the arithmetic on packed ARGB pixels: methods unpack channels, compute in int or double,
// and repack through from_channels(). Hue has two scales here: get_hsl() and set_hsl() use 0..1,
// while rgb_to_hsv() uses degrees with -1 for greys. clashes() builds on get_hsl() and the
// is_...() classifiers, which test raw channels and ignore alpha. The one piece of shared state is
// this threshold, read by mix(); at 255 only a full amount copies the source.
uint8_t COLOUR::alpha_solid_threshold = 255;

namespace
{
    // A double channel value to its low 8 bits, truncating toward zero;
    // values beyond any channel's reach (or NaN) give 0 instead of undefined
    // behaviour.
    uint32_t low_byte(double value)
    {
        // Written as a negated range test because every comparison with NaN is false, so NaN lands
        // here too.
        if (!(value > -2147483648.0 && value < 2147483648.0))
            return 0;
        // The signed step matters: converting a negative double straight to unsigned is undefined.
        // Out-of-range values wrap rather than clamp, so 256 gives 0 and -1 gives 255.
        return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFF;
    }

    uint32_t clamp_channel(int value)
    {
        return static_cast<uint32_t>(std::clamp(value, 0, 255));
    }

    bool within(double value, double low, double high)
    {
        return value >= low && value <= high;
    }
}

void COLOUR::darken(int percent)
{
    if (percent < -100 || percent > 100)
    {
        write_error_to_debug_stream("COLOUR::darken() - invalid percentage");
        return;
    }
    // Ranges over 0..200, so a negative percent brightens: 25 turns a channel of 200 into 150,
    // while -50 gives 300, clamped to 255. Black stays black either way.
    const int keep = 100 - percent;
    *this = from_channels(get_alpha(), clamp_channel(static_cast<int>(get_red()) * keep / 100),
                          clamp_channel(static_cast<int>(get_green()) * keep / 100),
                          clamp_channel(static_cast<int>(get_blue()) * keep / 100));
}

// Takes the tint from target and the brightness, as a plain channel average, from this colour.
// This colour's alpha is kept and target's is ignored.
void COLOUR::recolour(COLOUR target)
{
    const int tr = static_cast<int>(target.get_red());
    const int tg = static_cast<int>(target.get_green());
    const int tb = static_cast<int>(target.get_blue());
    const int gp = static_cast<int>(get_red() + get_green() + get_blue()) / 3;
    const int gt = (tr + tg + tb) / 3;
    int r, g, b;
    if (gp > gt)
    {
        // Brighter than the target: lift the target's colour toward white.
        const int d = gp - gt;
        // Never zero, since gp > gt means gt is at most 254. Example: target (100, 50, 0) has gt
        // 50; with gp 200, d is 150 and k 205, giving (213, 200, 186), whose average is again
        // about 200.
        const int k = 255 - gt;
        r = tr + d * (255 - tr) / k;
        g = tg + d * (255 - tg) / k;
        b = tb + d * (255 - tb) / k;
    }
    else if (gt > 0)
    {
        // Here gp <= gt, so each channel can only shrink and needs no clamp.
        r = tr * gp / gt;
        g = tg * gp / gt;
        b = tb * gp / gt;
    }
    else
    {
        // Both averages are 0; copying the near-black target avoids dividing by gt.
        r = tr;
        g = tg;
        b = tb;
    }
    *this = from_channels(get_alpha(), static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
}

// All results lie in 0..1. Greys return hue and saturation 0, leaving before the divisions by
// delta. A red with equal green and blue gets hue 1, not 0, so callers must treat hue as a circle.
void COLOUR::get_hsl(double& h, double& s, double& l) const
{
    const double r = get_red() / 255.0;
    const double g = get_green() / 255.0;
    const double b = get_blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    h = 0;
    s = 0;
    l = (max + min) / 2;
    if (l <= 0)
        return;
    const double delta = max - min;
    if (delta <= 0)
        return;
    s = l <= 0.5 ? delta / (max + min) : delta / (2 - max - min);
    const double dr = (max - r) / delta;
    const double dg = (max - g) / delta;
    const double db = (max - b) / delta;
    if (r == max)
        h = g == min ? 5 + db : 1 - dg;
    else if (g == max)
        h = b == min ? 1 + dr : 3 - db;
    else
        h = r == min ? 3 + dg : 5 - dr;
    h /= 6;
}

// Expects inputs in 0..1 and always makes the result opaque. Lightness above 1 would wrap in
// low_byte() to a dark value.
void COLOUR::set_hsl(double h, double s, double l)
{
    uint32_t r, g, b;
    if (s == 0)
    {
        r = g = b = low_byte(l * 255);
    }
    else
    {
        const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double m1 = 2 * l - m2;
        r = low_byte(hue_to_rgb(m1, m2, h + 1.0 / 3) * 255);
        g = low_byte(hue_to_rgb(m1, m2, h) * 255);
        b = low_byte(hue_to_rgb(m1, m2, h - 1.0 / 3) * 255);
    }
    *this = from_channels(255, r, g, b);
}

// Gives one channel's level: rising from m1 to m2 over the first sixth of the circle, flat to one
// half, falling until two thirds, then m1. The wrap corrects a single turn, enough for set_hsl()'s
// shifts of a third.
double COLOUR::hue_to_rgb(double m1, double m2, double h)
{
    if (h < 0)
        h += 1;
    else if (h > 1)
        h -= 1;
    if (6 * h < 1)
        return m1 + (m2 - m1) * 6 * h;
    if (2 * h < 1)
        return m2;
    if (3 * h < 2)
        return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
    return m1;
}

void COLOUR::rgb_to_hsv(double& h, double& s, double& v) const
{
    const double r = get_red();
    const double g = get_green();
    const double b = get_blue();
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    v = max;
    if (delta == 0)
    {
        s = 0;
        h = -1;
        return;
    }
    // max cannot be 0 here, because black has delta 0 and has already returned. v stays on the
    // 0..255 scale.
    s = delta / max;
    if (r == max)
        h = (g - b) / delta;
    else if (g == max)
        h = (b - r) / delta + 2;
    else
        h = (r - g) / delta + 4;
    h *= 60;
    if (h < 0)
        h += 360;
}

double COLOUR::get_rgb_brightness() const
{
    const float sum = 299.0f * static_cast<float>(get_red()) + 587.0f * static_cast<float>(get_green()) +
                      114.0f * static_cast<float>(get_blue());
    return static_cast<double>(sum / 1000.0f);
}

void COLOUR::set_suitable_text_colour(const COLOUR& background)
{
    // The sum reaches 765, so the switch is at half: grey 128 sums to 384 and gets black text,
    // grey 127 gets white.
    const uint32_t sum = background.get_red() + background.get_green() + background.get_blue();
    argb = sum > 383 ? 0xFF000000u : 0xFFFFFFFFu;
}

bool COLOUR::is_blue() const
{
    const int r = static_cast<int>(get_red()), g = static_cast<int>(get_green()), b = static_cast<int>(get_blue());
    return r < g && r < b && g <= b && b - r >= 64;
}

bool COLOUR::is_purple() const
{
    const int r = static_cast<int>(get_red()), g = static_cast<int>(get_green()), b = static_cast<int>(get_blue());
    return r != 0 && b != 0 && r >= b && g <= 101 && r - b < 97;
}

bool COLOUR::is_red() const
{
    const int r = static_cast<int>(get_red()), g = static_cast<int>(get_green()), b = static_cast<int>(get_blue());
    // As b <= g, the 128 gap over green is the deciding test; orange (255, 112, 0) still passes
    // with 143.
    return b <= g && g <= r && b < r && r - b >= 64 && r - g >= 128;
}

bool COLOUR::is_yellow() const
{
    const int r = static_cast<int>(get_red()), g = static_cast<int>(get_green()), b = static_cast<int>(get_blue());
    return r > b && g > b && r - b >= 128 && g - b >= 128;
}

bool COLOUR::is_white() const
{
    return get_red() > 220 && get_green() > 220 && get_blue() > 220;
}

bool COLOUR::clashes(const COLOUR& other, int mode, uint8_t flag) const
{
    double h1, s1, l1, h2, s2, l2;
    get_hsl(h1, s1, l1);
    other.get_hsl(h2, s2, l2);
    double dh = std::fabs(h1 - h2);
    // Hue is circular: 0.98 and 0.03 differ by 0.05, not 0.95.
    if (dh > 0.5)
        dh = 1 - dh;
    const double ds = std::fabs(s1 - s2);
    double dl = std::fabs(l1 - l2);
    const double lmax = std::max(l1, l2);
    const double lmin = std::min(l1, l2);

    // A grey and a coloured colour count as far apart in hue.
    if (!((s1 > 0.25 && s2 > 0.25) || (s1 < 0.25 && s2 < 0.25)))
        dh = 0.5;

    // The steps fall through in order; a "go to step N" is a jump forward,
    // which the flags below express.
    bool lightness_decides = dl >= 0.4;
    if (!lightness_decides && mode != 0 && (within(l1, 0.25, 0.7) || within(l2, 0.25, 0.7)) && dh > 0.088)
    {
        // Lowers the effective limit to 0.125 for differing hues. If dl still falls short it stays
        // scaled, and the tests below compare the scaled value.
        dl *= 3.2;
        lightness_decides = dl >= 0.4;
    }

    if (!lightness_decides)
    {
        bool skip_hue_test = false;
        if (dh < 0.09)
        {
            if (mode == 1 && dl > 0.18 && dh > 0.02)
            {
                // on to the wider hue test
            }
            else if (mode == 0 && within(h1, 0.585, 0.61) && within(h2, 0.585, 0.61) && dl > 0.2 &&
                     within(lmax, 0.4, 0.42))
            {
                return false;
            }
            else if (!(ds > 0.72 && lmax > 0.8))
            {
                // Close hues clash by default. Greys 0x80 and 0xC0 both have hue 0 and differ by
                // 0.25 in lightness, so they end here in every mode.
                return true;
            }
        }
        if (dh < 0.15)
        {
            if (mode == 1 && dl > 0.15 && dh > 0.02)
            {
                skip_hue_test = true;
            }
            else if (mode == 0 && (h1 > 0.99 || h2 > 0.99) && dh > 0.11 && within(l1, 0.4, 0.5) &&
                     within(l2, 0.4, 0.5))
            {
                return false;
            }
            if (!skip_hue_test)
            {
                if (is_blue() && other.is_blue())
                    return true;
                if (is_red() && other.is_red())
                    return true;
                if (dh < 0.12 && dl < 0.2)
                    return true;
            }
        }
        // Two very dark or two very light colours clash whatever their hues.
        if (lmax < (mode == 0 ? 0.25 : 0.33))
            return true;
        if (lmin > 0.82)
            return true;
    }

    if (mode == 2)
    {
        // Also reached when lightness_decides skipped the block above: 0.30 and 0.15 scale to 0.48
        // yet still clash here.
        if (l1 < 0.42 && l2 < 0.42)
            return true;
        // Full yellow has lightness 0.5, so against white the difference alone would pass it;
        // hence this explicit pair, tested both ways round.
        if (other.is_yellow() && l1 > 0.95)
            return true;
        if (is_yellow() && l2 > 0.95)
            return true;
        return false;
    }
    if (mode == 1)
    {
        if (flag == 0 || l1 <= 0.42 || l2 <= 0.42)
            return false;
        // Only this colour is tested as the near-white one, so in mode 1 swapping the operands can
        // change the answer.
        return other.is_yellow() && l1 > 0.95;
    }
    return false;
}

void COLOUR::write_error_to_debug_stream(const char* text)
{
    report_problem(text);
}
