// PNG and JPEG files made by the tests themselves with libpng and libjpeg,
// in every colour type the readers must handle.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace image_fixtures
{
    // The tests fill this by position, in the order width, height, bit depth, colour type, rows,
    // palette, palette alpha, grey transparency, so reordering the fields would change what their
    // tables mean. make_png takes the values as they are: rows needs one entry per image row, each
    // long enough for width pixels at the chosen depth.
    struct PNG_SPEC
    {
        int width = 1, height = 1;
        int bit_depth = 8;
        int colour_type = PNG_COLOR_TYPE_RGB;
        // Packed rows exactly as libpng takes them (16-bit samples big-endian).
        std::vector<std::vector<uint8_t>> rows;
        // Left empty, no PLTE chunk is written.
        std::vector<png_color> palette;
        // May be shorter than the palette; entries past its end are opaque.
        std::vector<uint8_t> palette_alpha;  // tRNS of a palette image
        bool grey_transparent = false;       // tRNS of a grey image
        // Read only when grey_transparent is set, so 0 can itself be the transparent value.
        uint16_t transparent_grey = 0;
        enum GAMMA
        {
            NO_GAMMA,
            SRGB,
            GAMA
        } gamma = NO_GAMMA;
        // Written only when gamma is GAMA; the other two settings ignore it.
        double gama = 0.45455;
        bool interlaced = false;
    };

    // Write callback for libpng: the io pointer is the output string that make_png registers, so
    // it must outlive the writing.
    inline void append(png_structp png, png_bytep data, size_t length)
    {
        static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
    }

    inline std::string make_png(const PNG_SPEC& spec)
    {
        std::string out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)))
            throw std::runtime_error("libpng could not write the fixture");
        png_set_write_fn(png, &out, append, nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
                     spec.bit_depth, spec.colour_type, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!spec.palette.empty())
            png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
        if (!spec.palette_alpha.empty())
            png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
        // A grey image has one transparent sample value instead of an alpha list, hence the null
        // list and the zero count.
        if (spec.grey_transparent)
        {
            png_color_16 value = {};
            value.gray = spec.transparent_grey;
            png_set_tRNS(png, info, nullptr, 0, &value);
        }
        if (spec.gamma == PNG_SPEC::SRGB)
            png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        if (spec.gamma == PNG_SPEC::GAMA)
            png_set_gAMA(png, info, spec.gama);
        // Writes the header and the chunks that come before the image data, so palette,
        // transparency and gamma must all be set by now.
        png_write_info(png, info);
        std::vector<png_bytep> rows;
        // The pointers refer to the spec's own rows; the cast only satisfies libpng's non-const
        // signature.
        for (const auto& row : spec.rows)
            rows.push_back(const_cast<png_bytep>(row.data()));
        // Reads one pointer for each row of the declared height. It also makes all seven passes
        // itself when the image is interlaced, so the rows are given whole either way.
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }

    // Rewrites the width and height in a PNG's header, with a valid CRC,
    // so only the reader's own limits can refuse it.
    inline std::string with_png_size(std::string file, uint32_t width, uint32_t height)
    {
        // Stores a value big-endian, as PNG wants it: 40000 is 0x9C40 and becomes 00 00 9C 40.
        auto put = [&](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i)
                file[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
        };
        // The signature takes 8 bytes, the chunk length 4 and the name IHDR 4, which puts the
        // width at 16 and the height at 20.
        put(16, width);
        put(20, height);
        // The CRC covers the chunk name and its 13 data bytes, 17 from offset 12, and is stored
        // right behind them at 29. It must be computed after both sizes are in place.
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + 12), 17);
        put(29, static_cast<uint32_t>(crc));
        return file;
    }

    // A JPEG of width x height with components 1 (grey), 3 (RGB) or 4
    // (CMYK); sample(x, y, component) gives each value. No subsampling.
    inline std::string make_jpeg(int width, int height, int components,
                                 const std::function<uint8_t(int, int, int)>& sample, int quality = 100,
                                 bool progressive = false)
    {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        // The error handler has to be in place before jpeg_create_compress, which already reports
        // through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = components;
        info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
        // Derives the file's colour space from in_color_space, so that must be set first. It also
        // resets quality and sampling, so those follow.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        // The default for colour halves the chroma resolution; factors of 1 keep every pixel's own
        // colour.
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
        if (progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> line(static_cast<size_t>(width * components));
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < components; ++c)
                    line[static_cast<size_t>(x * components + c)] = sample(x, y, c);
            JSAMPROW rows[1] = {line.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // The buffer pointer and size are final only after jpeg_finish_compress. The library
        // allocated the memory with malloc, so it is copied out and then freed here.
        std::string out(reinterpret_cast<const char*>(buffer), size);
        std::free(buffer);
        return out;
    }
}
