// IMAGE files: PNG through libpng and JPEG through libjpeg, read into and
// written from 32-bit ARGB pixels over any data device.
//
// The files are outside input (skin images, add-on logos): sizes beyond
// what an image can hold are refused before anything is allocated, and the
// pixels are decoded into memory that grows only with the rows actually
// decoded, so a short file that claims a huge size costs nothing.
#include "tarn_libs/platform/code/image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <vector>

#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

// Decoded rows that grow as they arrive (doubling, by realloc, so large
// arrays move by remapping rather than copying), laid out as the image's
// own pixel array so that on success the image simply takes them over.
class IMAGE::DECODED_ROWS
{
public:
    DECODED_ROWS(int width, int height)
        : width(width), height(height), stride(static_cast<size_t>(width + (width & 1)))
    {
    }
    ~DECODED_ROWS() { std::free(pixels); }
    DECODED_ROWS(const DECODED_ROWS&) = delete;
    DECODED_ROWS& operator=(const DECODED_ROWS&) = delete;

    COLOUR* row(int y)
    {
        if (static_cast<size_t>(y) >= rows_held)
            grow(static_cast<size_t>(y) + 1);
        return pixels + static_cast<size_t>(y) * stride;
    }

    // Row y becomes a copy of row y - 1.
    void repeat_row(int y)
    {
        COLOUR* to = row(y);
        std::memcpy(to, row(y - 1), static_cast<size_t>(width) * sizeof(COLOUR));
    }

    // The image takes the rows over as its pixel array.
    bool move_to(IMAGE& image)
    {
        if (image.external_buffer)
            return false;
        grow(static_cast<size_t>(height));
        image.reset(0, 0);
        image.width = static_cast<int16_t>(width);
        image.height = static_cast<int16_t>(height);
        image.stride = static_cast<int16_t>(stride);
        image.pixels = pixels;
        pixels = nullptr;
        image.mark_dirty_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        image.set_active_area(0, 0, static_cast<int16_t>(width - 1), static_cast<int16_t>(height - 1));
        image.drawing_enabled = 1;
        return true;
    }

    const int width, height;

private:
    void grow(size_t needed)
    {
        const size_t rows = std::min(static_cast<size_t>(height), std::max(needed, rows_held * 2));
        if (rows <= rows_held)
            return;
        auto* grown = static_cast<COLOUR*>(std::realloc(pixels, rows * stride * sizeof(COLOUR)));
        if (grown == nullptr)
            fatal_error("IMAGE::reset() - unable to allocate image buffer");
        // New rows start as transparent black, padding pixels included.
        std::memset(static_cast<void*>(grown + rows_held * stride), 0, (rows - rows_held) * stride * sizeof(COLOUR));
        pixels = grown;
        rows_held = rows;
    }

    const size_t stride;
    COLOUR* pixels = nullptr;
    size_t rows_held = 0;
};

namespace
{
    using ROW_STORE = IMAGE::DECODED_ROWS;

    const uint8_t PNG_SIGNATURE[4] = {0x89, 'P', 'N', 'G'};
    // libjpeg's own memory (a progressive file keeps every coefficient) is
    // capped too: beyond it the decoder fails instead of allocating.
    constexpr long JPEG_MEMORY_LIMIT = 256L << 20;
    constexpr size_t JPEG_BUFFER_SIZE = 16384;
    constexpr int64_t INTERLACED_PIXEL_LIMIT = 16 << 20;
    // The most pixels a JPEG may decode to, or be placed into (256 MB of
    // pixels): arithmetic-coded data that runs out reads as zeros without a
    // word from the library, so a few hundred bytes could otherwise declare
    // and fill a picture of gigabytes.
    constexpr int64_t JPEG_PIXEL_LIMIT = 64 << 20;

    // ---- PNG over a data device ----

    void png_read_from_device(png_structp png, png_bytep data, size_t length)
    {
        auto* device = static_cast<const DATA_DEVICE*>(png_get_io_ptr(png));
        if (device->read_data_block(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
            png_error(png, "truncated file");
    }

    void png_write_to_device(png_structp png, png_bytep data, size_t length)
    {
        auto* device = static_cast<DATA_DEVICE*>(png_get_io_ptr(png));
        if (device->write_data_block(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
            png_error(png, "write failed");
    }

    void png_flush_device(png_structp) {}

    // Failures are results, never text on the console.
    void png_silent_error(png_structp png, png_const_charp)
    {
        png_longjmp(png, 1);
    }

    void png_silent_warning(png_structp, png_const_charp) {}

    // Only the parts of decoding between setjmp and the end: no object with
    // a destructor may live in this frame while libpng can jump out of it.
    bool decode_png(png_structp png, png_infop info, ROW_STORE*& rows, IMAGE& image)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_read_info(png, info);
        const int bit_depth = png_get_bit_depth(png, info);
        const int colour_type = png_get_color_type(png, info);
        const int width = static_cast<int>(png_get_image_width(png, info));
        const int height = static_cast<int>(png_get_image_height(png, info));

        // Every colour type ends as 8-bit samples in the host's ARGB order:
        // palette and grey are expanded to RGB too, not only the truecolour
        // images (whose rows would otherwise be under-filled).
        png_set_strip_16(png);
        png_set_packing(png);
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        // The look of the skins depends on this correction: a screen gamma
        // of 1.7 over a file gamma of 0.45455 unless the file has its own
        // gAMA (an sRGB chunk counts as none).
        double file_gamma = 0.45455;
        if (!png_get_valid(png, info, PNG_INFO_sRGB) && png_get_valid(png, info, PNG_INFO_gAMA))
            png_get_gAMA(png, info, &file_gamma);
        png_set_gamma(png, 1.7, file_gamma);
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
            return false;
        // An interlaced image needs all its rows before its first pass ends,
        // so it cannot grow with the data: such images have a size cap.
        if (passes > 1 && static_cast<int64_t>(width) * height > INTERLACED_PIXEL_LIMIT)
            return false;

        rows = new ROW_STORE(width, height);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < height; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(rows->row(y)), nullptr);
        if (!rows->move_to(image))
            return false;
        png_read_end(png, nullptr);
        return true;
    }

    // ---- JPEG over a data device ----

    struct JPEG_ERROR
    {
        jpeg_error_mgr manager;
        jmp_buf jump;  // one per call: decoders on two images never share it
    };

    void jpg_error_callback(j_common_ptr info)
    {
        longjmp(reinterpret_cast<JPEG_ERROR*>(info->err)->jump, 1);
    }

    void jpg_silent_message(j_common_ptr) {}

    // A scan whose data ends early at a marker is filled with grey by the
    // library and only warned about: that is a damaged file, refused like a
    // cut one, and a few bytes can no longer make us decode a picture of
    // hundreds of megabytes that holds nothing.
    void jpg_emit_message(j_common_ptr info, int level)
    {
        if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER)
            jpg_error_callback(info);
        if (level < 0)
            ++info->err->num_warnings;
    }

    struct JPEG_SOURCE
    {
        jpeg_source_mgr manager;
        const DATA_DEVICE* device;
        JOCTET buffer[JPEG_BUFFER_SIZE];
    };

    void jpg_init_source(j_decompress_ptr) {}

    boolean jpg_fill_input_buffer(j_decompress_ptr info)
    {
        auto* source = reinterpret_cast<JPEG_SOURCE*>(info->src);
        const int64_t got = source->device->read_data_block(source->buffer, JPEG_BUFFER_SIZE);
        if (got <= 0)
            ERREXIT(info, JERR_INPUT_EOF);  // a truncated file is a failure, not grey
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = static_cast<size_t>(got);
        return TRUE;
    }

    void jpg_skip_input_data(j_decompress_ptr info, long count)
    {
        auto* source = reinterpret_cast<JPEG_SOURCE*>(info->src);
        while (count > static_cast<long>(source->manager.bytes_in_buffer))
        {
            count -= static_cast<long>(source->manager.bytes_in_buffer);
            jpg_fill_input_buffer(info);
        }
        if (count > 0)
        {
            source->manager.next_input_byte += count;
            source->manager.bytes_in_buffer -= static_cast<size_t>(count);
        }
    }

    void jpg_term_source(j_decompress_ptr) {}

    struct JPEG_DESTINATION
    {
        jpeg_destination_mgr manager;
        DATA_DEVICE* device;
        JOCTET buffer[JPEG_BUFFER_SIZE];
    };

    void jpg_init_destination(j_compress_ptr info)
    {
        auto* destination = reinterpret_cast<JPEG_DESTINATION*>(info->dest);
        destination->manager.next_output_byte = destination->buffer;
        destination->manager.free_in_buffer = JPEG_BUFFER_SIZE;
    }

    void jpg_write_buffer(j_compress_ptr info, size_t size)
    {
        auto* destination = reinterpret_cast<JPEG_DESTINATION*>(info->dest);
        if (destination->device->write_data_block(destination->buffer, static_cast<int64_t>(size)) !=
            static_cast<int64_t>(size))
            ERREXIT(info, JERR_FILE_WRITE);
    }

    boolean jpg_empty_output_buffer(j_compress_ptr info)
    {
        jpg_write_buffer(info, JPEG_BUFFER_SIZE);
        jpg_init_destination(info);
        return TRUE;
    }

    void jpg_term_destination(j_compress_ptr info)
    {
        auto* destination = reinterpret_cast<JPEG_DESTINATION*>(info->dest);
        jpg_write_buffer(info, JPEG_BUFFER_SIZE - destination->manager.free_in_buffer);
    }

    // Where source index i of n lands among m targets: the first and last
    // always meet, and a single source maps to 0.
    int place(int i, int n, int m)
    {
        return n > 1 ? static_cast<int>(static_cast<int64_t>(i) * (m - 1) / (n - 1)) : 0;
    }

    COLOUR scan_pixel(const JSAMPLE* scan, int i, int components)
    {
        if (components == 3)
            return COLOUR::from_channels(255, scan[3 * i], scan[3 * i + 1], scan[3 * i + 2]);
        return COLOUR::from_channels(255, scan[i], scan[i], scan[i]);
    }

    bool decode_jpg(jpeg_decompress_struct& info, JPEG_ERROR& error, JSAMPLE*& scan, ROW_STORE*& rows, int16_t width,
                    int16_t height, IMAGE& image)
    {
        if (setjmp(error.jump))
            return false;
        info.mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
        jpeg_read_header(&info, TRUE);
        // Four-component (CMYK) files have no conversion here: refused.
        if (info.jpeg_color_space == JCS_GRAYSCALE)
            info.out_color_space = JCS_GRAYSCALE;
        else if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)
            info.out_color_space = JCS_RGB;
        else
            return false;
        jpeg_calc_output_dimensions(&info);
        const int W = static_cast<int>(info.output_width), H = static_cast<int>(info.output_height);
        const int components = info.output_components;
        if (W == 0 || H == 0 || W > IMAGE::MAX_WIDTH || H > IMAGE::MAX_HEIGHT)
            return false;
        const int w = width < 1 ? W : std::min<int>(width, IMAGE::MAX_WIDTH);
        const int h = height < 1 ? H : height;
        if (int64_t{W} * H > JPEG_PIXEL_LIMIT || int64_t{w} * h > JPEG_PIXEL_LIMIT)
            return false;

        jpeg_start_decompress(&info);
        scan = new JSAMPLE[static_cast<size_t>(W) * static_cast<size_t>(components)];
        rows = new ROW_STORE(w, h);
        int next_row = 0;
        for (int n = 0; n < H; ++n)
        {
            JSAMPROW lines[1] = {scan};
            jpeg_read_scanlines(&info, lines, 1);
            if (w == W && h == H)
            {
                COLOUR* out = rows->row(n);
                for (int i = 0; i < W; ++i)
                    out[i] = scan_pixel(scan, i, components);
                next_row = n + 1;
                continue;
            }
            // Nearest placement while decoding: a shrink keeps the first
            // source row and column of each target cell, an enlargement
            // repeats them.
            const int r = place(n, H, h);
            if (r < next_row)
                continue;
            for (; next_row < r; ++next_row)
                rows->repeat_row(next_row);
            COLOUR* out = rows->row(r);
            int next_column = 0;
            for (int i = 0; i < W; ++i)
            {
                const int c = place(i, W, w);
                if (c < next_column)
                    continue;
                for (; next_column < c; ++next_column)
                    out[next_column] = out[next_column - 1];
                out[c] = scan_pixel(scan, i, components);
                next_column = c + 1;
            }
            // A one-pixel-wide source reaches only the first column.
            for (; next_column < w; ++next_column)
                out[next_column] = out[next_column - 1];
            next_row = r + 1;
        }
        for (; next_row < h; ++next_row)
            rows->repeat_row(next_row);
        jpeg_finish_decompress(&info);
        return rows->move_to(image);
    }

    bool encode_jpg(jpeg_compress_struct& info, JPEG_ERROR& error, JSAMPLE*& scan, const IMAGE& image, int quality,
                    bool progressive)
    {
        if (setjmp(error.jump))
            return false;
        info.image_width = static_cast<JDIMENSION>(image.width);
        info.image_height = static_cast<JDIMENSION>(image.height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        if (progressive)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        scan = new JSAMPLE[static_cast<size_t>(image.width) * 3];
        for (int y = 0; y < image.height; ++y)
        {
            const COLOUR* in = image.row(y);
            for (int x = 0; x < image.width; ++x)
            {
                scan[3 * x] = static_cast<JSAMPLE>(in[x].get_red());
                scan[3 * x + 1] = static_cast<JSAMPLE>(in[x].get_green());
                scan[3 * x + 2] = static_cast<JSAMPLE>(in[x].get_blue());
            }
            JSAMPROW lines[1] = {scan};
            jpeg_write_scanlines(&info, lines, 1);
        }
        jpeg_finish_compress(&info);
        return true;
    }

    bool encode_png(png_structp png, png_infop info, uint8_t*& line, const IMAGE& image)
    {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_color_8 significant = {8, 8, 8, 8, 8};
        png_set_sBIT(png, info, &significant);
        png_text texts[2] = {};
        texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[0].key = const_cast<char*>("Author");
        texts[0].text = const_cast<char*>("Created by T.A.R.N. Ltd Platform Library");
        texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[1].key = const_cast<char*>("Website");
        texts[1].text = const_cast<char*>("https://example.com/");
        png_set_text(png, info, texts, 2);
        png_write_info(png, info);
        line = new uint8_t[static_cast<size_t>(image.width) * 4];
        for (int y = 0; y < image.height; ++y)
        {
            const COLOUR* in = image.row(y);
            for (int x = 0; x < image.width; ++x)
            {
                line[4 * x] = static_cast<uint8_t>(in[x].get_red());
                line[4 * x + 1] = static_cast<uint8_t>(in[x].get_green());
                line[4 * x + 2] = static_cast<uint8_t>(in[x].get_blue());
                line[4 * x + 3] = static_cast<uint8_t>(in[x].get_alpha());
            }
            png_write_row(png, line);
        }
        png_write_end(png, nullptr);
        return true;
    }
}

bool IMAGE::load(DISK_MANAGER& folder, const char* name, int16_t width_in, int16_t height_in)
{
    if (name == nullptr || *name == 0)
        return false;
    struct CANDIDATE
    {
        std::string name;
        bool png;
    } candidates[] = {
        {name, true},
        {std::string(name) + ".png", true},
        {name, false},
        {std::string(name) + ".jpg", false},
    };
    for (CANDIDATE& candidate : candidates)
    {
        // Opening may change illegal characters of the name in place.
        DATA_FILE* file = folder.open_data_file(candidate.name.data(), FILE_MODE_READ, BYTEORDER_LITTLE);
        if (file == nullptr)
            continue;
        const bool loaded = candidate.png ? load_png(file) : load_jpg(file, width_in, height_in);
        DISK_MANAGER::close(file);
        if (loaded)
        {
            resize(width_in, height_in, 1);
            return true;
        }
    }
    return false;
}

bool IMAGE::png_overflow_check(int a, int b)
{
    return a > 0 && b > 0 && a <= INT32_MAX / b;
}

bool IMAGE::load_png(DATA_DEVICE* file)
{
    if (file == nullptr)
        return false;
    uint8_t signature[4];
    for (uint8_t& byte : signature)
        if (file->read_data_block(&byte, 1) != 1)
            return false;
    if (std::memcmp(signature, PNG_SIGNATURE, 4) != 0)
        return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_silent_error, png_silent_warning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Sizes beyond an image's are refused while the header is read.
    png_set_user_limits(png, MAX_WIDTH, MAX_HEIGHT);
    png_set_read_fn(png, file, png_read_from_device);
    png_set_sig_bytes(png, 4);
    ROW_STORE* rows = nullptr;
    const bool decoded = decode_png(png, info, rows, *this);
    delete rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

bool IMAGE::load_jpg(DATA_DEVICE* file, int16_t width_in, int16_t height_in)
{
    if (file == nullptr)
        return false;
    jpeg_decompress_struct info;
    JPEG_ERROR error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpg_error_callback;
    error.manager.output_message = jpg_silent_message;
    error.manager.emit_message = jpg_emit_message;
    jpeg_create_decompress(&info);
    auto* source = static_cast<JPEG_SOURCE*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JPEG_SOURCE)));
    source->device = file;
    source->manager.init_source = jpg_init_source;
    source->manager.fill_input_buffer = jpg_fill_input_buffer;
    source->manager.skip_input_data = jpg_skip_input_data;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = jpg_term_source;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    info.src = &source->manager;

    JSAMPLE* scan = nullptr;
    ROW_STORE* rows = nullptr;
    const bool decoded = decode_jpg(info, error, scan, rows, width_in, height_in, *this);
    delete[] scan;
    delete rows;
    jpeg_destroy_decompress(&info);
    return decoded;
}

bool IMAGE::save_png(DATA_DEVICE* file) const
{
    if (file == nullptr || width < 1 || height < 1 || pixels == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_silent_error, png_silent_warning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_set_write_fn(png, file, png_write_to_device, png_flush_device);
    uint8_t* line = nullptr;
    const bool written = encode_png(png, info, line, *this);
    delete[] line;
    png_destroy_write_struct(&png, &info);
    return written;
}

bool IMAGE::save_jpg(DATA_DEVICE* file, int quality, uint8_t progressive) const
{
    // A quality outside 0..100 (a character -1 included) is refused.
    if (file == nullptr || width < 1 || height < 1 || pixels == nullptr || quality < 0 || quality > 100)
        return false;
    jpeg_compress_struct info;
    JPEG_ERROR error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpg_error_callback;
    error.manager.output_message = jpg_silent_message;
    jpeg_create_compress(&info);
    auto* destination = static_cast<JPEG_DESTINATION*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JPEG_DESTINATION)));
    destination->device = file;
    destination->manager.init_destination = jpg_init_destination;
    destination->manager.empty_output_buffer = jpg_empty_output_buffer;
    destination->manager.term_destination = jpg_term_destination;
    info.dest = &destination->manager;

    JSAMPLE* scan = nullptr;
    const bool written = encode_jpg(info, error, scan, *this, quality, progressive != 0);
    delete[] scan;
    jpeg_destroy_compress(&info);
    return written;
}
