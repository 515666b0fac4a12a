// The separable two-pass image scaler: a horizontal pass over the source rows
// into a temporary image, then a vertical pass over it, with the weights of
// each output position computed once per pass. Alpha is premultiplied while
// summing; every term is truncated and the sums wrap at 8 bits, which is what
// gives opaque in-between pixels an alpha of 254. Those truncations make the
// output depend on every double the sums see, so the fast paths below only
// ever skip work whose result is known exactly: the pixels are the same to
// the bit as a term-by-term evaluation in doubles.
#pragma once

#include "tarn_libs/platform/code/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class CGenericFilter
{
public:
    explicit CGenericFilter(double width) : m_dWidth(width) {}
    virtual ~CGenericFilter() = default;
    virtual double Filter(double x) = 0;
    double GetWidth() const { return m_dWidth; }

protected:
    double m_dWidth;
};

// The triangle kernel.
class CBilinearFilter : public CGenericFilter
{
public:
    CBilinearFilter() : CGenericFilter(1.0) {}
    double Filter(double x) override
    {
        x = std::fabs(x);
        return x < m_dWidth ? m_dWidth - x : 0.0;
    }
};

struct ContribType
{
    double* Weights = nullptr;  // window size entries
    int Left = 0, Right = 0;    // first and last contributing source pixel
};

struct LineContribType
{
    std::vector<ContribType> ContribRow;  // one per output pixel
    std::vector<double> Storage;          // the weights of every record, window size each
    int WindowSize = 0;
    int LineLength = 0;
};

// truncate(n / s) for n < 256 and s > 1e-6, by one multiplication with
// inverse = 1 / s: n * inverse differs from the rounded quotient n / s by a
// few units in its last place (under 1e-15 of it), so unless it lies within
// 1e-12 of itself from a whole number both truncate alike; when it does, the
// division itself decides.
inline uint32_t two_pass_quotient(uint32_t n, double s, double inverse)
{
    if (n == 0)
        return 0;
    const double q = static_cast<double>(n) * inverse;
    const auto whole = static_cast<int64_t>(q);
    const double fraction = q - static_cast<double>(whole);
    const double margin = q * 1e-12;
    if (fraction <= margin || fraction >= 1.0 - margin)
        return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(n) / s));
    return static_cast<uint32_t>(whole);
}

template <class FilterClass>
class C2PassScale
{
public:
    // Called before each row of either pass with the percentage done
    // (0-49 horizontal, 50-99 vertical); false cancels the scale.
    using PROGRESS_CALLBACK = bool (*)(uint8_t percent);

    explicit C2PassScale(PROGRESS_CALLBACK callback = nullptr) : m_Callback(callback) {}
    virtual ~C2PassScale() = default;

    // Strides are in pixels. Returns destination, or null when cancelled
    // (the destination is then partly written).
    COLOUR* Scale(const COLOUR* source, unsigned long source_width, unsigned long source_height,
                  unsigned long source_stride, COLOUR* destination, unsigned long new_width, unsigned long new_height,
                  unsigned long destination_stride)
    {
        m_bCanceled = 0;
        std::vector<COLOUR> temp(destination_stride * source_height);
        HorizScale(source, source_width, source_height, source_stride, temp.data(), new_width, destination_stride);
        if (m_bCanceled)
            return nullptr;
        VertScale(temp.data(), new_width, source_height, destination_stride, destination, new_height,
                  destination_stride);
        return m_bCanceled ? nullptr : destination;
    }

    // Weights for n output pixels from m source pixels at the given scale.
    // Output pixel 0 is centred on source pixel 0 (no half-pixel offset).
    std::unique_ptr<LineContribType> CalcContributions(unsigned long n, unsigned long m, double scale)
    {
        FilterClass filter;
        double width = filter.GetWidth();
        double fscale = 1.0;
        if (scale < 1.0)
        {
            width = width / scale;
            fscale = scale;
        }
        auto result = std::make_unique<LineContribType>();
        result->WindowSize = 2 * static_cast<int>(std::ceil(width)) + 2;
        result->LineLength = static_cast<int>(n);
        result->ContribRow.resize(n);
        result->Storage.assign(n * static_cast<size_t>(result->WindowSize), 0.0);
        const int last = static_cast<int>(m) - 1;
        for (unsigned long u = 0; u < n; ++u)
        {
            ContribType& c = result->ContribRow[u];
            c.Weights = result->Storage.data() + u * static_cast<size_t>(result->WindowSize);
            const double centre = static_cast<double>(u) / scale;
            c.Left = std::max(0, static_cast<int>(std::floor(centre - width)));
            c.Right = std::min(static_cast<int>(std::ceil(centre + width)), last);
            // The window always holds the span; the cap only guards rounding.
            c.Right = std::min(c.Right, c.Left + result->WindowSize - 1);
            double total = 0.0;
            for (int i = c.Left; i <= c.Right; ++i)
            {
                const double w = fscale * filter.Filter(fscale * (centre - static_cast<double>(i)));
                c.Weights[i - c.Left] = w;
                total += w;
            }
            if (total > 0.0)
            {
                for (int i = c.Left; i <= c.Right; ++i)
                    c.Weights[i - c.Left] /= total;
            }
        }
        return result;
    }

private:
    // A term of weight zero adds exactly nothing to any sum, and the window
    // has one at each end whenever a contributor lies a whole filter width
    // away: the loops start and stop at the first and last nonzero weight.
    static void TrimZeroWeights(LineContribType& contrib)
    {
        for (ContribType& c : contrib.ContribRow)
        {
            while (c.Left <= c.Right && c.Weights[0] == 0.0)
            {
                ++c.Left;
                ++c.Weights;
            }
            while (c.Right >= c.Left && c.Weights[c.Right - c.Left] == 0.0)
                --c.Right;
        }
    }

    // The running sums of one output pixel.
    struct SUMS
    {
        double s = 0.0;
        uint32_t a = 0, r = 0, g = 0, b = 0;
    };

    // pa * c / 255.0 for every alpha pa and channel value c, indexed
    // pa * 256 + c: the same doubles the sums used to divide out per term.
    static const double* premultiplied()
    {
        static const std::vector<double> table = [] {
            std::vector<double> t(256 * 256);
            for (uint32_t pa = 0; pa < 256; ++pa)
                for (uint32_t c = 0; c < 256; ++c)
                    t[pa * 256 + c] = static_cast<double>(pa * c) / 255.0;
            return t;
        }();
        return table.data();
    }

    // One contributor's terms. Every product is a weight of at most about 1
    // times at most 255, so an int32 conversion truncates exactly as the
    // general truncate() does. An opaque pixel's share of s is w itself
    // (w - w * 0 / 255), which spares the division on the common path.
    static void AddTerm(SUMS& sums, double w, COLOUR p, const double* table)
    {
        const uint32_t pa = p.get_alpha();
        sums.s += pa == 255 ? w : w - w * static_cast<double>(255 - pa) / 255.0;
        sums.a = (sums.a + small_truncate(w * static_cast<double>(pa))) & 0xFF;
        const double* row = table + pa * 256;
        sums.r = (sums.r + small_truncate(w * row[p.get_red()])) & 0xFF;
        sums.g = (sums.g + small_truncate(w * row[p.get_green()])) & 0xFF;
        sums.b = (sums.b + small_truncate(w * row[p.get_blue()])) & 0xFF;
    }

    // The last divisor and its inverse: neighbouring pixels of like alpha
    // have the very same s, so one division serves a run of them.
    struct INVERSE
    {
        double s = 1.0, inverse = 1.0;
    };

    static COLOUR Finish(const SUMS& sums, INVERSE& last)
    {
        if (sums.s == 0.0)
            return COLOUR::from_channels(sums.a, 0, 0, 0);
        if (!(sums.s > 1e-6))
            return COLOUR::from_channels(sums.a, truncate(sums.r / sums.s), truncate(sums.g / sums.s),
                                         truncate(sums.b / sums.s));
        if (sums.s != last.s)
            last = {sums.s, 1.0 / sums.s};
        const double inverse = last.inverse;
        return COLOUR::from_channels(sums.a, two_pass_quotient(sums.r, sums.s, inverse),
                                     two_pass_quotient(sums.g, sums.s, inverse),
                                     two_pass_quotient(sums.b, sums.s, inverse));
    }

    static uint32_t small_truncate(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

    // Truncation toward zero, low 8 bits kept by the caller; values out of
    // any sensible range give 0 rather than undefined behaviour.
    static uint32_t truncate(double v)
    {
        if (!(v > -9.0e18 && v < 9.0e18))
            return 0;
        return static_cast<uint32_t>(static_cast<int64_t>(v));
    }

    void ScaleRow(const COLOUR* source, COLOUR* destination, unsigned long new_width, const LineContribType& contrib)
    {
        const double* table = premultiplied();
        INVERSE last;
        for (unsigned long x = 0; x < new_width; ++x)
        {
            const ContribType& c = contrib.ContribRow[x];
            SUMS sums;
            for (int i = c.Left; i <= c.Right; ++i)
                AddTerm(sums, c.Weights[i - c.Left], source[i], table);
            destination[x] = Finish(sums, last);
        }
    }

    void HorizScale(const COLOUR* source, unsigned long width, unsigned long height, unsigned long source_stride,
                    COLOUR* destination, unsigned long new_width, unsigned long destination_stride)
    {
        if (new_width == width && source_stride == destination_stride)
        {
            std::copy_n(source, source_stride * height, destination);
            return;
        }
        auto contrib = CalcContributions(new_width, width, static_cast<double>(new_width) / static_cast<double>(width));
        TrimZeroWeights(*contrib);
        for (unsigned long y = 0; y < height; ++y)
        {
            if (m_Callback != nullptr && !m_Callback(static_cast<uint8_t>(50 * y / height)))
            {
                m_bCanceled = 1;
                return;
            }
            ScaleRow(source + y * source_stride, destination + y * destination_stride, new_width, *contrib);
        }
    }

    // Output row by output row: each contributing source row is read along
    // its length into one row of running sums, instead of walking columns a
    // whole stride apart. Each pixel still sums its contributors in the same
    // order, so the result is the same to the bit.
    void VertScale(const COLOUR* source, unsigned long width, unsigned long height, unsigned long source_stride,
                   COLOUR* destination, unsigned long new_height, unsigned long destination_stride)
    {
        if (new_height == height && source_stride == destination_stride)
        {
            std::copy_n(source, source_stride * height, destination);
            return;
        }
        auto contrib = CalcContributions(new_height, height, static_cast<double>(new_height) / static_cast<double>(height));
        TrimZeroWeights(*contrib);
        const double* table = premultiplied();
        std::vector<SUMS> sums(width);
        for (unsigned long y = 0; y < new_height; ++y)
        {
            if (m_Callback != nullptr && !m_Callback(static_cast<uint8_t>(50 + 50 * y / new_height)))
            {
                m_bCanceled = 1;
                return;
            }
            std::fill(sums.begin(), sums.end(), SUMS());
            const ContribType& c = contrib->ContribRow[y];
            for (int i = c.Left; i <= c.Right; ++i)
            {
                const double w = c.Weights[i - c.Left];
                const COLOUR* row = source + static_cast<size_t>(i) * source_stride;
                // Along a row the weight is fixed and the alpha seldom
                // changes (the first pass leaves most pixels at 254), so the
                // alpha's terms are worked out once per run of it.
                uint32_t run_alpha = 256;
                double s_term = 0.0;
                uint32_t a_term = 0;
                for (unsigned long x = 0; x < width; ++x)
                {
                    const COLOUR p = row[x];
                    const uint32_t pa = p.get_alpha();
                    if (pa != run_alpha)
                    {
                        run_alpha = pa;
                        s_term = pa == 255 ? w : w - w * static_cast<double>(255 - pa) / 255.0;
                        a_term = small_truncate(w * static_cast<double>(pa));
                    }
                    SUMS& sum = sums[x];
                    sum.s += s_term;
                    sum.a = (sum.a + a_term) & 0xFF;
                    const double* premultiplied_row = table + pa * 256;
                    sum.r = (sum.r + small_truncate(w * premultiplied_row[p.get_red()])) & 0xFF;
                    sum.g = (sum.g + small_truncate(w * premultiplied_row[p.get_green()])) & 0xFF;
                    sum.b = (sum.b + small_truncate(w * premultiplied_row[p.get_blue()])) & 0xFF;
                }
            }
            COLOUR* out = destination + y * destination_stride;
            INVERSE last;
            for (unsigned long x = 0; x < width; ++x)
                out[x] = Finish(sums[x], last);
        }
    }

    PROGRESS_CALLBACK m_Callback;
    uint8_t m_bCanceled = 0;
};
