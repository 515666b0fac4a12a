// The two-pass bilinear scaler as it was before its integer fast paths, kept
// so the tests can prove the current one gives the same pixels.
#pragma once

#include "tarn_libs/platform/code/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Its own namespace, so that it lives beside the scaler it checks.
namespace reference_scaler
{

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

template <class FilterClass>
class C2PassScale
{
public:
    // Called before each row or column with the percentage done; false
    // cancels the scale.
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
    // One output pixel from the contributors source[Left..Right], step
    // pixels apart.
    static COLOUR ScalePixel(const COLOUR* source, size_t step, const ContribType& c)
    {
        double s = 0.0;
        uint32_t a = 0, r = 0, g = 0, b = 0;
        for (int i = c.Left; i <= c.Right; ++i)
        {
            const double w = c.Weights[i - c.Left];
            const COLOUR p = source[static_cast<size_t>(i) * step];
            const uint32_t pa = p.get_alpha();
            s += w - w * static_cast<double>(255 - pa) / 255.0;
            a = (a + truncate(w * static_cast<double>(pa))) & 0xFF;
            r = (r + truncate(w * (static_cast<double>(pa * p.get_red()) / 255.0))) & 0xFF;
            g = (g + truncate(w * (static_cast<double>(pa * p.get_green()) / 255.0))) & 0xFF;
            b = (b + truncate(w * (static_cast<double>(pa * p.get_blue()) / 255.0))) & 0xFF;
        }
        if (s == 0.0)
            return COLOUR::from_channels(a, 0, 0, 0);
        return COLOUR::from_channels(a, truncate(r / s), truncate(g / s), truncate(b / s));
    }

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
        for (unsigned long x = 0; x < new_width; ++x)
            destination[x] = ScalePixel(source, 1, contrib.ContribRow[x]);
    }

    void ScaleCol(const COLOUR* source, unsigned long source_stride, COLOUR* destination, unsigned long new_height,
                  unsigned long destination_stride, const LineContribType& contrib)
    {
        for (unsigned long y = 0; y < new_height; ++y)
            destination[y * destination_stride] = ScalePixel(source, source_stride, contrib.ContribRow[y]);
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

    void VertScale(const COLOUR* source, unsigned long width, unsigned long height, unsigned long source_stride,
                   COLOUR* destination, unsigned long new_height, unsigned long destination_stride)
    {
        if (new_height == height && source_stride == destination_stride)
        {
            std::copy_n(source, source_stride * height, destination);
            return;
        }
        auto contrib = CalcContributions(new_height, height, static_cast<double>(new_height) / static_cast<double>(height));
        for (unsigned long x = 0; x < width; ++x)
        {
            if (m_Callback != nullptr && !m_Callback(static_cast<uint8_t>(50 + 50 * x / width)))
            {
                m_bCanceled = 1;
                return;
            }
            ScaleCol(source + x, source_stride, destination + x, new_height, destination_stride, *contrib);
        }
    }

    PROGRESS_CALLBACK m_Callback;
    uint8_t m_bCanceled = 0;
};
}
