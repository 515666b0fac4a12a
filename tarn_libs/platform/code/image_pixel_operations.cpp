// Whole-image pixel operations of IMAGE: grey scale, recolouring, alpha
// changes, colour replacement, transitions, quarter turns, halving and
// quartering.
#include "tarn_libs/platform/code/image.h"

#include <algorithm>

namespace
{
    // Calls f on every pixel of the image's width x height (padding excluded).
    template <typename F>
    void for_each_pixel(IMAGE& image, F f)
    {
        for (int y = 0; y < image.height; ++y)
        {
            COLOUR* p = image.row(y);
            for (int x = 0; x < image.width; ++x)
                f(p[x]);
        }
    }

    // Callers test this before mark_all_dirty, since an image without a size would hand over
    // corners of -1.
    bool has_pixels(const IMAGE& image)
    {
        return image.width >= 1 && image.height >= 1 && image.pixels != nullptr;
    }

    // Corners are inclusive, so a 100 x 50 image marks 0, 0 to 99, 49. The image must be at least
    // 1 x 1.
    void mark_all_dirty(IMAGE& image)
    {
        image.mark_dirty_area(0, 0, static_cast<int16_t>(image.width - 1), static_cast<int16_t>(image.height - 1));
    }

    uint32_t clamp_byte(int value)
    {
        return static_cast<uint32_t>(std::clamp(value, 0, 255));
    }

    // Averages n x n blocks of src (its width, height and stride given) into
    // the image, which already has the reduced size.
    template <int N, int SHIFT>
    void average_blocks(IMAGE& image, const COLOUR* src, size_t src_stride)
    {
        for (int y = 0; y < image.height; ++y)
        {
            COLOUR* out = image.row(y);
            for (int x = 0; x < image.width; ++x)
            {
                // 32 bits hold the sums with ease: the largest, for N = 4, is 16 * 255 = 4080.
                uint32_t a = 0, r = 0, g = 0, b = 0;
                for (int j = 0; j < N; ++j)
                {
                    // Source rows are src_stride apart, which may be more than the width. Columns
                    // and rows left over after the last full block are not read: a width of 7
                    // halved gives 3 blocks, from columns 0 to 5.
                    const COLOUR* in = src + static_cast<size_t>(y * N + j) * src_stride + static_cast<size_t>(x) * N;
                    for (int i = 0; i < N; ++i)
                    {
                        a += in[i].get_alpha();
                        r += in[i].get_red();
                        g += in[i].get_green();
                        b += in[i].get_blue();
                    }
                }
                // SHIFT has to match N * N: 2 divides by 4 pixels, 4 divides by 16. The shift
                // truncates, so a sum of 1023 over 4 pixels gives 255. Alpha does not weight the
                // colours: a transparent pixel counts as much as an opaque one.
                out[x] = COLOUR::from_channels(a >> SHIFT, r >> SHIFT, g >> SHIFT, b >> SHIFT);
            }
        }
    }
}

// Works inside the active rectangle, cut to the image, where the other operations here that change
// pixels in place cover the whole image. Alpha is kept.
void IMAGE::make_grey()
{
    if (width < 1 || height < 1 || pixels == nullptr)
        return;
    // An edge of -1 means there is no active area. This has to be tested before the clamping
    // below, which would turn a left or top edge of -1 into 0.
    if (active_x1 == -1 || active_x2 == -1 || active_y1 == -1 || active_y2 == -1)
        return;
    const int x1 = std::max<int>(active_x1, 0), x2 = std::min<int>(active_x2, width - 1);
    const int y1 = std::max<int>(active_y1, 0), y2 = std::min<int>(active_y2, height - 1);
    mark_dirty_area(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                    static_cast<int16_t>(y2));
    for (int y = y1; y <= y2; ++y)
    {
        COLOUR* p = row(y);
        for (int x = x1; x <= x2; ++x)
        {
            // An unweighted mean, truncated: 200, 100, 30 becomes 330 / 3 = 110 in all three
            // channels.
            const uint32_t g = (p[x].get_red() + p[x].get_green() + p[x].get_blue()) / 3;
            p[x] = COLOUR::from_channels(p[x].get_alpha(), g, g, g);
        }
    }
}

void IMAGE::recolour(COLOUR colour)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    for_each_pixel(*this, [&](COLOUR& p) { p.recolour(colour); });
}

// Changes just the pixels whose strongest channel is the chosen one (1 red, 2 green, 3 blue). What
// that channel has above the mean of the other two is shared out again in the proportions of
// colour, and alpha is kept.
void IMAGE::recolour_channel(COLOUR colour, int channel)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    if (channel < 1 || channel > 3)
        return;
    const int cr = static_cast<int>(colour.get_red());
    const int cg = static_cast<int>(colour.get_green());
    const int cb = static_cast<int>(colour.get_blue());
    for_each_pixel(*this, [&](COLOUR& p) {
        const int r = static_cast<int>(p.get_red());
        const int g = static_cast<int>(p.get_green());
        const int b = static_cast<int>(p.get_blue());
        // m is the largest of the three channels. On a tie the pixel matches either of the tied
        // channels. A grey pixel matches too, but its excess is 0, so it comes out unchanged.
        int m = r > g ? r : g;
        if (m <= b)
            m = b;
        int base;
        if (channel == 1 && m == r)
            base = (g + b) / 2;
        else if (channel == 2 && m == g)
            base = (r + b) / 2;
        else if (channel == 3 && m == b)
            base = (r + g) / 2;
        else
            return;
        // Pixel 200, 40, 60 with channel 1 has base 50 and d 150; a colour of 0, 255, 0 turns it
        // into 50, 200, 50. Since m is at least base, the results lie between base and m and need
        // no clamp.
        const int d = m - base;
        p = COLOUR::from_channels(p.get_alpha(), static_cast<uint32_t>(base + d * cr / 255),
                                  static_cast<uint32_t>(base + d * cg / 255), static_cast<uint32_t>(base + d * cb / 255));
    });
}

// Splits each pixel into a grey part and the red, green and blue left above it. The grey part
// stays, and the three remainders become the weights of c1, c2 and c3. Fully transparent pixels
// and pure greys are left as they are.
void IMAGE::set_trialpha_colours(COLOUR c1, COLOUR c2, COLOUR c3)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    // With three opaque colours the weighted alpha below would be 255 and be clamped back to the
    // pixel's own, so skipping the division changes nothing.
    const bool keep_alpha = c1.get_alpha() == 255 && c2.get_alpha() == 255 && c3.get_alpha() == 255;
    for_each_pixel(*this, [&](COLOUR& p) {
        const int a = static_cast<int>(p.get_alpha());
        if (a == 0)
            return;
        const int pr = static_cast<int>(p.get_red());
        const int pg = static_cast<int>(p.get_green());
        const int pb = static_cast<int>(p.get_blue());
        const int n = std::min({pr, pg, pb});
        const int r = pr - n, g = pg - n, b = pb - n;
        // Besides keeping greys, this guarantees that r + g + b is not zero where the alpha is
        // divided by it.
        if (r == 0 && g == 0 && b == 0)
            return;
        // Pixel 200, 50, 50 has n = 50 and r = 150, so a c1 red of 255 gives 50 + 150 = 200. Two
        // weights can add up past a byte: 200, 200, 0 with white for c1 and c2 reaches 400, hence
        // the clamp.
        auto mixed = [&](uint32_t v1, uint32_t v2, uint32_t v3) {
            return clamp_byte(n + (r * static_cast<int>(v1) + g * static_cast<int>(v2) + b * static_cast<int>(v3)) / 255);
        };
        uint32_t alpha = static_cast<uint32_t>(a);
        if (!keep_alpha)
        {
            // The mean of the three alphas under the same weights. The pixel's own alpha is the
            // upper limit, so alpha can fall but not rise: a mean of 128 leaves a pixel of alpha
            // 100 at 100.
            const int v = (r * static_cast<int>(c1.get_alpha()) + g * static_cast<int>(c2.get_alpha()) +
                           b * static_cast<int>(c3.get_alpha())) /
                          (r + g + b);
            alpha = static_cast<uint32_t>(std::clamp(v, 0, a));
        }
        p = COLOUR::from_channels(alpha, mixed(c1.get_red(), c2.get_red(), c3.get_red()),
                                  mixed(c1.get_green(), c2.get_green(), c3.get_green()),
                                  mixed(c1.get_blue(), c2.get_blue(), c3.get_blue()));
    });
}

// One of three modes: multiply scales the present alpha and takes precedence over only_visible,
// which sets alpha on pixels that are not fully transparent. With neither, each pixel gets the
// given alpha, hidden ones included.
void IMAGE::realpha(uint8_t alpha, uint8_t multiply, uint8_t only_visible)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    // An alpha of 200 multiplied by 128 becomes 25600 / 255 = 100. Zero stays zero.
    if (multiply)
        for_each_pixel(*this, [&](COLOUR& p) { p.set_alpha(p.get_alpha() * alpha / 255); });
    else if (only_visible)
        for_each_pixel(*this, [&](COLOUR& p) {
            if (p.get_alpha() != 0)
                p.set_alpha(alpha);
        });
    else
        for_each_pixel(*this, [&](COLOUR& p) { p.set_alpha(alpha); });
}

// Alphas below the threshold become 0, and the range from the threshold to 255 is stretched over 0
// to 255. With a threshold of 55 an alpha of 155 becomes 100 * 255 / 200 = 127, and 55 itself
// becomes 0. A threshold of 0 changes no alpha.
void IMAGE::flatern_alpha(uint8_t threshold)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    const uint32_t t = threshold;
    for_each_pixel(*this, [&](COLOUR& p) {
        const uint32_t a = p.get_alpha();
        if (a < t)
            p.set_alpha(0);
        else if (t == 255)
            p.set_alpha(255);  // the stretch below would divide by zero
        else
            p.set_alpha((a - t) * 255 / (255 - t));
    });
}

// Without ignore_alpha a matching pixel becomes to as a whole, alpha included. With it, only the
// colour channels are compared and replaced, and each pixel keeps its own alpha.
void IMAGE::replace_colour(COLOUR from, COLOUR to, uint8_t ignore_alpha)
{
    if (!has_pixels(*this))
        return;
    mark_all_dirty(*this);
    if (!ignore_alpha)
    {
        for_each_pixel(*this, [&](COLOUR& p) {
            if (p == from)
                p = to;
        });
        return;
    }
    // Alpha sits in the top byte, so the mask leaves red, green and blue to compare.
    const uint32_t from_rgb = from.argb & 0x00FFFFFFu;
    const uint32_t to_rgb = to.argb & 0x00FFFFFFu;
    for_each_pixel(*this, [&](COLOUR& p) {
        if ((p.argb & 0x00FFFFFFu) == from_rgb)
            p.argb = (p.argb & 0xFF000000u) | to_rgb;
    });
}

// Draws one moment of a change from a to b with its top left corner at x, y: 0 percent is a alone,
// 100 is b alone. The push types slide both images along, while the wipe types keep both in place
// and move the border between them. Images of different sizes, or a percent or type out of range,
// draw nothing.
void IMAGE::draw_blended_images(IMAGE& a, IMAGE& b, int16_t x, int16_t y, IMAGE_BLEND_TYPE type, int percent)
{
    if (a.width < 1 || a.height < 1 || b.width < 1 || b.height < 1 || a.width != b.width || a.height != b.height)
        return;
    if (percent < 0 || percent > 100 || type < 0 || type > IMAGE_BLEND_TYPE_FADE)
        return;
    const int W = a.width, H = a.height;
    // sx and sy are positions in the source, while dx and dy are offsets from x, y in this image.
    auto part = [&](IMAGE& src, int sx, int sy, int w, int h, int dx, int dy) {
        copy(&src, static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(x + dx),
             static_cast<int16_t>(y + dy), static_cast<int16_t>(w), static_cast<int16_t>(h), IMAGE_COPY_TYPE_OVERWRITE,
             255);
    };
    if (percent == 0)
    {
        part(a, 0, 0, W, H, 0, 0);
        return;
    }
    if (percent == 100)
    {
        part(b, 0, 0, W, H, 0, 0);
        return;
    }
    // Truncated, so 25 percent of 150 is 37. The other strip is taken as W - pw, not from its own
    // percentage, so the two always add up to W without a gap.
    const int pw = W * percent / 100;
    const int ph = H * percent / 100;
    switch (type)
    {
    // The right end of b comes in at the left edge, and a moves right by pw, losing its last pw
    // columns.
    case IMAGE_BLEND_TYPE_PUSH_RIGHT:
        part(b, W - pw, 0, pw, H, 0, 0);
        part(a, 0, 0, W - pw, H, pw, 0);
        break;
    case IMAGE_BLEND_TYPE_PUSH_LEFT:
        part(a, pw, 0, W - pw, H, 0, 0);
        part(b, 0, 0, pw, H, W - pw, 0);
        break;
    case IMAGE_BLEND_TYPE_PUSH_DOWN:
        part(b, 0, H - ph, W, ph, 0, 0);
        part(a, 0, 0, W, H - ph, 0, ph);
        break;
    case IMAGE_BLEND_TYPE_PUSH_UP:
        part(a, 0, ph, W, H - ph, 0, 0);
        part(b, 0, 0, W, ph, 0, H - ph);
        break;
    // Source and destination offsets are equal in the wipes, which is what keeps the pictures
    // still.
    case IMAGE_BLEND_TYPE_WIPE_RIGHT:
        part(b, 0, 0, pw, H, 0, 0);
        part(a, pw, 0, W - pw, H, pw, 0);
        break;
    case IMAGE_BLEND_TYPE_WIPE_LEFT:
        part(a, 0, 0, W - pw, H, 0, 0);
        part(b, W - pw, 0, pw, H, W - pw, 0);
        break;
    case IMAGE_BLEND_TYPE_WIPE_DOWN:
        part(b, 0, 0, W, ph, 0, 0);
        part(a, 0, ph, W, H - ph, 0, ph);
        break;
    case IMAGE_BLEND_TYPE_WIPE_UP:
        part(a, 0, 0, W, H - ph, 0, 0);
        part(b, 0, H - ph, W, ph, 0, H - ph);
        break;
    case IMAGE_BLEND_TYPE_FADE:
    {
        // The two strengths add up to 255: at 50 percent k is 127, so a gets 128 and b gets 127.
        // Then b is blended over the result of a.
        const int k = percent * 255 / 100;
        copy(&a, 0, 0, x, y, static_cast<int16_t>(W), static_cast<int16_t>(H), IMAGE_COPY_TYPE_BLEND,
             static_cast<uint8_t>(255 - k));
        copy(&b, 0, 0, x, y, static_cast<int16_t>(W), static_cast<int16_t>(H), IMAGE_COPY_TYPE_BLEND,
             static_cast<uint8_t>(k));
        break;
    }
    }
}

// Makes this image a clockwise turned copy of the source, with width and height swapped for 90 and
// 270. The image is resized first, and pixels are written only if it really got the wanted size.
void IMAGE::rotate(IMAGE& source_in, IMAGE_ROTATE_VALUE value)
{
    // Turning an image into itself: work from its old pixels, which reset
    // would otherwise free while they are read.
    IMAGE held;
    IMAGE* source = &source_in;
    if (source == this)
    {
        if (external_buffer)
            return;
        // The size and stride go along with the pixels, because row and the loops below read them
        // from source.
        held.width = width;
        held.height = height;
        held.stride = stride;
        held.pixels = detach_pixels();
        source = &held;
    }
    const int sw = source->width, sh = source->height;
    const bool turned = value == IMAGE_ROTATE_VALUE_90 || value == IMAGE_ROTATE_VALUE_270;
    const int w = turned ? sh : sw;
    const int h = turned ? sw : sh;
    reset(static_cast<int16_t>(w), static_cast<int16_t>(h));
    // An external buffer keeps its own size; writing a turned image into a
    // buffer of another shape would run past it.
    if (width < 1 || height < 1 || pixels == nullptr || source->pixels == nullptr || width != w || height != h)
        return;
    switch (value)
    {
    case IMAGE_ROTATE_VALUE_0:
        copy(source, 0, 0, 0, 0, static_cast<int16_t>(sw), static_cast<int16_t>(sh), IMAGE_COPY_TYPE_OVERWRITE, 255);
        break;
    case IMAGE_ROTATE_VALUE_90:
        // Source row y becomes column sh - 1 - y. In a 3 x 2 source the pixel at x 2, y 0 goes to
        // row 2, column 1 of the 2 x 3 result.
        for (int y = 0; y < sh; ++y)
        {
            const COLOUR* s = source->row(y);
            for (int x = 0; x < sw; ++x)
                row(x)[sh - 1 - y] = s[x];
        }
        break;
    case IMAGE_ROTATE_VALUE_180:
        for (int y = 0; y < sh; ++y)
        {
            const COLOUR* s = source->row(y);
            COLOUR* d = row(sh - 1 - y);
            for (int x = 0; x < sw; ++x)
                d[sw - 1 - x] = s[x];
        }
        break;
    case IMAGE_ROTATE_VALUE_270:
        // Source row y becomes column y, read upwards: the source's top left pixel lands at the
        // bottom left.
        for (int y = 0; y < sh; ++y)
        {
            const COLOUR* s = source->row(y);
            for (int x = 0; x < sw; ++x)
                row(sw - 1 - x)[y] = s[x];
        }
        break;
    default:
        break;
    }
}

// Replaces the image by one with sides divided by N, each pixel the mean of a block. N has to be 2
// or 4, as any value but 2 gets the shift for 16 pixels.
template <int N>
void IMAGE::scale_down_by()
{
    if (external_buffer || width == 1 || height == 1)
        return;
    // The stride is saved and the pixels detached before reset, which sets up the new size. The
    // old width and height are still read after the detach, so detach_pixels must leave them
    // alone.
    const size_t old_stride = static_cast<size_t>(stride);
    COLOUR* old = detach_pixels();
    reset(static_cast<int16_t>(width / N), static_cast<int16_t>(height / N));
    if (old != nullptr && pixels != nullptr)
        average_blocks<N, N == 2 ? 2 : 4>(*this, old, old_stride);
    // The detached array belongs to this method, so it is released even when no new pixels were
    // made.
    free_pixel_array(old);
}

void IMAGE::scale_down_by_2()
{
    scale_down_by<2>();
}

void IMAGE::scale_down_by_4()
{
    scale_down_by<4>();
}
