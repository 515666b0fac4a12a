// Decoding a 1024 x 758 JPEG and PNG into an ARGB image, against a bare
// decode of the same bytes with the library alone (to plain RGB or BGRA
// rows), and against the command-line decoders djpeg and pngtopnm when they
// are installed (their process start-up, measured on a 1 x 1 file, is taken
// off; on a loaded machine that difference is noisy). Sides take turns over
// nine samples; medians.
#include "bench/bench_pictures.h"

#include <png.h>

#include <cstdint>
#include <jpeglib.h>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
    constexpr int WIDTH = 1024, HEIGHT = 758;
    constexpr int SAMPLES = 9;  // of each side, taking turns; medians

    // The encoded file in memory, read like a data file.
    class BYTES_DEVICE : public DATA_DEVICE
    {
    public:
        std::string bytes;
        // Mutable because read_data_block is const and still has to move the position on.
        mutable int64_t pos = 0;

        int64_t get_pos() override { return pos; }
        void set_pos(int64_t to, uint8_t from_end) override
        {
            // From the end, to counts backwards: with 100 bytes, to = 10 puts the position at 90.
            pos = from_end ? static_cast<int64_t>(bytes.size()) - to : to;
        }
        int64_t read_data_block(uint8_t* data, int64_t size) const override
        {
            // A read near the end is cut short: 100 bytes, position 90 and size 64 give 10. At the
            // end it gives 0, and a position beyond the end leaves a negative remainder, which is
            // clamped to 0 as well.
            const int64_t got = std::clamp<int64_t>(static_cast<int64_t>(bytes.size()) - pos, 0, size);
            std::memcpy(data, bytes.data() + pos, static_cast<size_t>(got));
            pos += got;
            return got;
        }
        int64_t write_data_block(const uint8_t* data, int64_t size) override
        {
            // Writes go to the end wherever pos stands and leave it alone, so a device just
            // encoded into still reads from 0.
            bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            return size;
        }
    };

    bool write_file(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes first in the test so that the file is closed even after a short write; it
        // also reports buffered bytes that could not be written out.
        return std::fclose(f) == 0 && ok;
    }

    // The library's own decode of the whole file into rows of bytes, with
    // nothing of ours around it.
    bool bare_jpeg_decode(const std::string& bytes)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager has to be in place before the decompressor is created, since creation
        // can already report an error. The standard one exits the process on a fatal error, so a
        // broken file does not come back here as false.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // The output size and component count are settled by jpeg_start_decompress, so the buffer
        // cannot be sized earlier. Three components give 1024 * 3 * 758 = 2328576 bytes.
        std::vector<JSAMPLE> pixels(static_cast<size_t>(info.output_width) * info.output_components *
                                    info.output_height);
        while (info.output_scanline < info.output_height)
        {
            // jpeg_read_scanlines advances output_scanline, which both picks the next row's place
            // in the buffer and ends the loop.
            JSAMPROW row = pixels.data() + static_cast<size_t>(info.output_scanline) * info.output_width *
                                               info.output_components;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        return true;
    }

    bool bare_png_decode(const std::string& bytes)
    {
        png_image image{};
        // The simplified API wants a zeroed structure with its version filled in and refuses to
        // begin otherwise.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return false;
        // Set after the header is read, which fills in the file's own format, and before
        // PNG_IMAGE_SIZE, which depends on it: four bytes a pixel make 1024 * 758 * 4 = 3104768.
        image.format = PNG_FORMAT_BGRA;
        std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
        // A row stride of 0 means tightly packed rows, top row first, which is the layout the
        // buffer was sized for.
        const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return ok;
    }

    // Times decode against bare on the same bytes, then against the tool if it is installed. The
    // tiny file is the same format at 1 x 1, so running the tool on it costs little beyond
    // starting the process.
    void compare(const char* format, const BYTES_DEVICE& encoded, const BYTES_DEVICE& tiny,
                 const std::function<bool(IMAGE&, BYTES_DEVICE&)>& decode,
                 const std::function<bool(const std::string&)>& bare, const char* tool, const char* tool_arguments)
    {
        const std::vector<double> decodes = bench_support::median_seconds_interleaved(
            SAMPLES, 4,
            {[&] {
                 // A new device for each run, so that reading starts at 0 again; copying the
                 // encoded bytes into it counts in our time.
                 BYTES_DEVICE file;
                 file.bytes = encoded.bytes;
                 IMAGE image(-1, -1);
                 decode(image, file);
             },
             [&] { bare(encoded.bytes); }});
        const double ours = decodes[0], library = decodes[1];
        std::printf("%s %dx%d (%zu bytes): %.2f ms\n", format, WIDTH, HEIGHT, encoded.bytes.size(), 1000 * ours);
        std::printf("  the library alone: %.2f ms\n", 1000 * library);
        std::printf("  ratio ours / library alone: %s\n", bench_support::ratio_text(ours / library).c_str());
        const std::string path = std::string("/usr/bin/") + tool;
        // Without the tool the comparison ends here, after the library figures are printed, and
        // does not count as a failure.
        if (!bench_support::tool_exists(path.c_str()))
        {
            std::printf("  (%s not installed: no comparison)\n", tool);
            return;
        }
        // The tools are separate processes and read their input from disk, so both encoded
        // pictures are written out before the clock starts.
        const std::string big = bench_support::temp_path("bench_decode_big"), small = bench_support::temp_path("bench_decode_small");
        write_file(big, encoded.bytes);
        write_file(small, tiny.bytes);
        // The file name is appended last. For pngtopnm that puts the redirection before it, which
        // a shell accepts anywhere in a command.
        const std::string command = path + " " + tool_arguments + " ";
        const std::vector<double> runs = bench_support::median_seconds_interleaved(
            SAMPLES, 2,
            {[&] { bench_support::run_quietly(command + big); }, [&] { bench_support::run_quietly(command + small); }});
        const double theirs = runs[0], start_up = runs[1];
        std::remove(big.c_str());
        std::remove(small.c_str());
        // The run on the big file includes the start-up: 20 ms with 5 ms of start-up counts as 15
        // ms, and 12 ms of ours is then a ratio of 0.8.
        std::printf("  %s: %.2f ms (less %.2f ms of start-up)\n", tool, 1000 * (theirs - start_up), 1000 * start_up);
        std::printf("  ratio ours / %s: %s\n", tool, bench_support::ratio_text(ours / (theirs - start_up)).c_str());
    }
}

int main()
{
    // The dot's pixels are left as constructed, since only its size matters for the start-up
    // measurement.
    IMAGE picture(WIDTH, HEIGHT), dot(1, 1);
    bench_support::fill_picture(picture);
    BYTES_DEVICE jpeg, png, tiny_jpeg, tiny_png;
    // Each encoding gets a device of its own because writes append; the small JPEG uses the same
    // settings as the large one.
    if (!picture.save_jpg(&jpeg, 90, 0) || !picture.save_png(&png) || !dot.save_jpg(&tiny_jpeg, 90, 0) ||
        !dot.save_png(&tiny_png))
    {
        std::printf("could not encode the test picture\n");
        return 1;
    }
    compare("JPEG", jpeg, tiny_jpeg, [](IMAGE& image, BYTES_DEVICE& file) { return image.load_jpg(&file, -1, -1); },
            bare_jpeg_decode, "djpeg", "-outfile /dev/null");
    compare("PNG", png, tiny_png, [](IMAGE& image, BYTES_DEVICE& file) { return image.load_png(&file); },
            bare_png_decode, "pngtopnm",
            ">/dev/null");
    return 0;
}
