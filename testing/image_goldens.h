// Golden images: small PNGs checked in beside the tests (in "goldens/" of
// the calling test's folder) and compared pixel for pixel. Run a test with HX_UPDATE_GOLDENS=1 to write them afresh (after
// a deliberate change, or a new FreeType that draws glyphs differently).
#pragma once

#include "tarn_libs/platform/code/image.h"
#include "testing/test_support.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace image_goldens
{
    // test_file: the calling test's source, which the default names.
    inline std::string golden_path(const std::string& name, const char* test_file = __builtin_FILE())
    {
        // The goldens folder is found from the test's source file: a test in tests/a.cpp with the
        // name "box" gets tests/goldens/box.png.
        const std::string here = hx_testing::source_file(test_file);
        return here.substr(0, here.rfind('/')) + "/goldens/" + name + ".png";
    }

    inline bool write_png(const IMAGE& image, const std::string& path)
    {
        // Pixels are copied one by one through row(), which leaves out any row padding and puts
        // the channels in the byte order of PNG_FORMAT_RGBA.
        std::vector<uint8_t> rgba;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const COLOUR c = image.row(y)[x];
                rgba.insert(rgba.end(), {static_cast<uint8_t>(c.get_red()), static_cast<uint8_t>(c.get_green()),
                                         static_cast<uint8_t>(c.get_blue()), static_cast<uint8_t>(c.get_alpha())});
            }
        png_image out{};
        out.version = PNG_IMAGE_VERSION;
        out.width = static_cast<png_uint_32>(image.width);
        out.height = static_cast<png_uint_32>(image.height);
        out.format = PNG_FORMAT_RGBA;
        // The row stride of 0 tells libpng that the rows are packed without gaps. False means the
        // file could not be written.
        return png_image_write_to_file(&out, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }

    // The golden's pixels as ARGB values, row by row; empty when unreadable.
    inline std::vector<uint32_t> read_png(const std::string& path, int& width, int& height)
    {
        png_image in{};
        in.version = PNG_IMAGE_VERSION;
        // On failure width and height keep the caller's values; only the empty result tells.
        if (!png_image_begin_read_from_file(&in, path.c_str()))
            return {};
        // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it; libpng then
        // converts other PNG formats to four bytes a pixel.
        in.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(in));
        if (!png_image_finish_read(&in, nullptr, rgba.data(), 0, nullptr))
            return {};
        width = static_cast<int>(in.width);
        height = static_cast<int>(in.height);
        std::vector<uint32_t> out;
        // Alpha is the fourth byte in the buffer but the first argument here: bytes FF 00 00 80
        // become 0x80FF0000.
        for (size_t i = 0; i < rgba.size(); i += 4)
            out.push_back(COLOUR::from_channels(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]).argb);
        return out;
    }

    inline void expect_matches(const IMAGE& image, const std::string& name, const char* test_file = __builtin_FILE())
    {
        // test_file is handed on, since golden_path()'s own default would name this header instead
        // of the test.
        const std::string path = golden_path(name, test_file);
        // Being set is enough, whatever the value. The golden is then written and nothing is
        // compared.
        if (std::getenv("HX_UPDATE_GOLDENS"))
        {
            ASSERT_TRUE(write_png(image, path)) << path;
            return;
        }
        int width = 0, height = 0;
        const std::vector<uint32_t> golden = read_png(path, width, height);
        ASSERT_FALSE(golden.empty()) << "missing golden " << path << " (HX_UPDATE_GOLDENS=1 writes it)";
        std::vector<uint32_t> actual;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                actual.push_back(image.row(y)[x].argb);
        // The sizes must agree before the pixel loop, which indexes golden by actual's length; a
        // failed ASSERT leaves the function here.
        ASSERT_EQ(image.width, width) << name;
        ASSERT_EQ(image.height, height) << name;
        size_t differing = 0;
        // Each comparison adds 0 or 1; there is no tolerance, and a difference in alpha alone
        // counts.
        for (size_t i = 0; i < actual.size(); ++i)
            differing += actual[i] != golden[i];
        if (differing != 0)
        {
            // The image goes to the temporary folder, not beside the golden, so a failing run
            // leaves the checked-in files alone.
            const char* dir = std::getenv("TMPDIR");
            const std::string saved = std::string(dir ? dir : "/tmp") + "/" + name + ".actual.png";
            write_png(image, saved);
            // Not fatal to the calling test, which goes on and can report further images.
            ADD_FAILURE() << name << ": " << differing << " pixels differ from the golden; this run's image is "
                          << saved;
        }
    }
}
