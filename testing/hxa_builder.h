// Test fixture: writes ".hxa" animation files byte by byte, little-endian,
// in the layout the loader reads (there is no production writer).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hx_testing
{
    class HXA_BUILDER
    {
    public:
        struct SAMPLE
        {
            float rx = 0, ry = 0, rz = 0, px = 0, py = 0, pz = 0;
        };

        HXA_BUILDER& word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>(value >> (8 * i));
            return *this;
        }
        HXA_BUILDER& real(float value)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            return word(bits);
        }
        HXA_BUILDER& raw(const std::string& data)
        {
            bytes += data;
            return *this;
        }
        HXA_BUILDER& text(const std::string& value)
        {
            word(static_cast<uint32_t>(value.size()));
            return raw(value);
        }
        HXA_BUILDER& marker() { return word(0x414E4D53); }

        // Marker, record and end word. samples holds frames x bones
        // entries, frame-major; missing ones are zero.
        HXA_BUILDER& record(int32_t bones, int32_t frames, const std::string& text1, const std::string& text2,
                            const std::vector<SAMPLE>& samples = {}, int32_t version = 4)
        {
            marker().word(static_cast<uint32_t>(version)).word(static_cast<uint32_t>(bones));
            word(static_cast<uint32_t>(frames)).text(text1).text(text2);
            const size_t count = bones > 0 && frames > 0 ? size_t(bones) * size_t(frames) : 0;
            for (size_t i = 0; i < count; ++i)
            {
                SAMPLE s = i < samples.size() ? samples[i] : SAMPLE();
                real(s.rx).real(s.ry).real(s.rz).real(s.px).real(s.py).real(s.pz);
            }
            return word(0x444E4521);  // the end word; its value is never read
        }

        std::string bytes;
    };
}
