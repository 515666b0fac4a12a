// FONT_MANAGER: slots, the glyph cache, rendering through FreeType and text
// measuring, with Debian's DejaVu (.ttf) and FreeFont (.otf) fonts.
#include "tarn_libs/platform/code/font_manager.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/font_files.h"
#include "testing/image_test_support.h"
#include "testing/noise.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* const FREESANS = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
    const char* const FREEMONO = "/usr/share/fonts/opentype/freefont/FreeMono.otf";

    // The advance of one code rendered at the given pixel sizes.
    int advance_of(FONT_MANAGER& fonts, int8_t slot, uint32_t code, int16_t size)
    {
        FONT_GLYPH glyph;
        fonts.render_glyph(&glyph, code, slot, size, size);
        const int advance = glyph.advance;
        glyph.free_data();
        return advance;
    }

    std::vector<uint32_t> walk_codes(const char* text, bool escape)
    {
        std::vector<uint32_t> codes;
        GLYPH_WALK walk(text, escape);
        uint32_t code;
        while (walk.next(code))
            codes.push_back(code);
        return codes;
    }
}

TEST(Fonts, InstanceAndDefaults)
{
    FONT_MANAGER* first = FONT_MANAGER::get_instance();
    EXPECT_EQ(first, FONT_MANAGER::get_instance());
    EXPECT_EQ(first->default_font, 0);
    EXPECT_EQ(first->default_x_size, 18);
    EXPECT_EQ(first->default_y_size, 18);
}

TEST(Fonts, Slots)
{
    FONT_MANAGER fonts;
    struct STEP
    {
        const char* path;
        int slot;
        int expected;
        int num_fonts_after;
        const char* why;
    } steps[] = {
        {"/usr/share/fonts/truetype/dejavu/Missing.ttf", -1, -1, 0, "a missing file does not grow the array"},
        {DEJAVU, -1, 0, 1, "the first free slot"},
        {FREESANS, -1, 1, 2, "the next"},
        {DEJAVU, 1, -1, 2, "a loaded slot is never replaced"},
        {DEJAVU, 5, 5, 6, "an explicit slot beyond the end leaves holes"},
        {FREESANS, -1, 2, 6, "slot -1 fills the first hole"},
        {DEJAVU, -3, -1, 6, "other negative slots are refused"},
        {DEJAVU, 127, 127, 128, "the last 8-bit slot"},
    };
    for (const STEP& step : steps)
    {
        EXPECT_EQ(load_font_file(fonts, step.path, static_cast<int8_t>(step.slot)), step.expected) << step.why;
        EXPECT_EQ(fonts.get_num_fonts(), step.num_fonts_after) << step.why;
    }
    EXPECT_FALSE(fonts.is_font_valid(3));
    EXPECT_FALSE(fonts.is_font_valid(4));
    EXPECT_TRUE(fonts.is_font_valid(5));
    EXPECT_FALSE(fonts.is_font_valid(-1));
    EXPECT_EQ(fonts.get_font_ptr(128), nullptr);

    fonts.free_font(0);
    EXPECT_FALSE(fonts.is_font_valid(0));
    EXPECT_EQ(fonts.get_num_fonts(), 128) << "emptied slots stay";
    EXPECT_EQ(load_font_file(fonts, DEJAVU, -1), 0) << "an emptied slot is reused";
    fonts.free_font(-1);
    for (int slot = 0; slot < 128; ++slot)
        EXPECT_FALSE(fonts.is_font_valid(static_cast<int8_t>(slot))) << slot;
}

TEST(Fonts, StringWidthSumsAdvancesOneSizeSmaller)
{
    FONT_MANAGER fonts;
    for (const char* path : {DEJAVU, FREESANS})
    {
        fonts.free_font(-1);
        const int8_t slot = load_font_file(fonts, path, -1);
        ASSERT_EQ(slot, 0) << path;
        const int a = advance_of(fonts, slot, 'A', 17), b = advance_of(fonts, slot, 'B', 17);
        const int euro = advance_of(fonts, slot, 0x20AC, 17);
        ASSERT_GT(a, 0);
        ASSERT_GT(euro, 0);
        struct CASE
        {
            const char* text;
            int count;
            uint8_t escape;
            int expected;
        } cases[] = {
            {"AB", -1, 0, a + b},
            {"AB", 1, 0, a},
            {"AB", 0, 0, 0},
            {"", -1, 0, 0},
            {"\x01" "0041\x01", -1, 0, a},
            {"\x01" "20AC,0041\x01", -1, 0, euro + a},
            {"\x01,20ac,\x01" "B", -1, 0, euro + b},   // lower-case digits, commas after 0x01 and the code
            {"0041B", -1, 1, a},                      // starting inside a run; a lone digit at the end is dropped
            {"\x01" "004,0041\x01", -1, 0, a},        // three digits are dropped with the comma that ends them
            {"\x01" "\xC1" "041\x01", -1, 0, 0},      // bytes of 0x80 and above are never digits
        };
        for (const CASE& c : cases)
            EXPECT_EQ(fonts.get_string_width(slot, 18, 18, c.text, c.count, c.escape), c.expected)
                << path << ": " << testing::PrintToString(std::string(c.text));
    }

    // An unusable font or size gives the length in bytes.
    EXPECT_EQ(fonts.get_string_width(7, 18, 18, "abcde", -1, 0), 5);
    EXPECT_EQ(fonts.get_string_width(0, 0, 18, "abc", -1, 0), 3);
    EXPECT_EQ(fonts.get_string_width(0, 18, 18, nullptr, -1, 0), 0);
}

TEST(Fonts, GlyphWalk)
{
    struct CASE
    {
        std::string text;
        bool escape;
        std::vector<uint32_t> codes;
    } cases[] = {
        {"A\x01,0041,0042\x01" "D", false, {'A', 'A', 'B', 'D'}},
        {"\x01" "004,Z\x01" "D", false, {'D'}},     // 004 and its comma dropped, Z stray, the run closed
        {"\xE9\x01" "FFFF\x01", false, {0xE9, 0xFFFF}},
        {"12345678", true, {0x1234, 0x5678}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(walk_codes(c.text.c_str(), c.escape), c.codes) << testing::PrintToString(c.text);

    // An unfinished group at the end of the text stops at the terminator,
    // never reading past it (the buffer is exactly as long as the text).
    for (const char* text : {"\x01" "0", "\x01" "00", "\x01" "000"})
    {
        const size_t size = std::strlen(text) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text, size);
        EXPECT_TRUE(walk_codes(exact.get(), false).empty());
    }
}

TEST(Fonts, GlyphCacheRendersOncePerSize)
{
    FONT_MANAGER fonts;
    const int8_t slot = load_font_file(fonts, DEJAVU, -1);
    FONT_TYPE* font = fonts.get_font_ptr(slot);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->get_glyph('A', 0), nullptr) << "not made without asking";
    FONT_GLYPH* a = font->get_glyph('A', 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(font->get_glyph('A', 0), a);
    EXPECT_EQ(font->get_glyph(256, 1), nullptr) << "only codes 0 to 255 are cached";

    struct STEP
    {
        int16_t size;
        uint64_t renders;
    } steps[] = {{17, 1}, {17, 1}, {11, 2}, {11, 2}, {17, 3}};
    for (const STEP& step : steps)
    {
        fonts.render_glyph(a, 'A', slot, step.size, step.size);
        EXPECT_EQ(fonts.get_render_count(), step.renders) << step.size;
        EXPECT_EQ(a->x_size, step.size);
    }
    EXPECT_GT(a->rows, 0);
    EXPECT_GT(a->line_height, 0);
    EXPECT_LT(a->descender, 0);

    // A blank has no bitmap rows but a 1-byte bitmap, and counts as cached.
    FONT_GLYPH* space = font->get_glyph(' ', 1);
    fonts.render_glyph(space, ' ', slot, 17, 17);
    EXPECT_TRUE(space->rows == 0 || space->pitch == 0);
    EXPECT_NE(space->data, nullptr);
    EXPECT_GT(space->advance, 0);
    const uint64_t renders = fonts.get_render_count();
    fonts.render_glyph(space, ' ', slot, 17, 17);
    EXPECT_EQ(fonts.get_render_count(), renders);

    // Measuring fills the cache at one size smaller than asked.
    fonts.get_string_width(slot, 30, 30, "B", -1, 0);
    EXPECT_EQ(font->get_glyph('B', 0)->x_size, 29);
}

TEST(Fonts, LargeGlyphsKeepTheirWholeBitmap)
{
    // 300 pixels: rows x pitch is well above what 16 bits can count.
    FONT_MANAGER fonts;
    const int8_t slot = load_font_file(fonts, DEJAVU, -1);
    FONT_GLYPH glyph;
    fonts.render_glyph(&glyph, 'W', slot, 300, 300);
    ASSERT_GT(glyph.data_size(), 32767u);
    // Every byte is readable (the sanitizer build checks the bounds) and the
    // glyph has ink in its last row.
    int last_row_ink = 0;
    for (int i = 0; i < glyph.width; ++i)
        last_row_ink += glyph.data[static_cast<size_t>(glyph.rows - 1) * static_cast<size_t>(glyph.pitch) + i];
    EXPECT_GT(last_row_ink, 0);

    FONT_GLYPH copy;
    copy = glyph;
    EXPECT_NE(copy.data, glyph.data);
    EXPECT_EQ(0, std::memcmp(copy.data, glyph.data, glyph.data_size()));
    FONT_GLYPH empty;
    copy = empty;  // frees the copied bitmap rather than dropping it
    EXPECT_EQ(copy.data, nullptr);
    glyph.free_data();
}

TEST(Fonts, FaceFromMemory)
{
    FONT_MANAGER fonts;
    const std::string bytes = hx_testing::read_file(FREESANS);
    FONT_TYPE from_memory;
    ASSERT_TRUE(from_memory.setup_from_memory(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    EXPECT_TRUE(from_memory.is_font_loaded());
    EXPECT_EQ(from_memory.memory.size(), bytes.size()) << "the bytes live as long as the face";
    from_memory.free_font_type();
    EXPECT_FALSE(from_memory.is_font_loaded());
    EXPECT_TRUE(from_memory.memory.empty());
}

TEST(Fonts, LoadingFromAFolderReadsTheFileIntoMemory)
{
    const std::string dir = hx_testing::make_temp_dir("skin_fonts");
    hx_testing::write_file(dir + "/sans.ttf", hx_testing::read_file(DEJAVU));
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_path(dir.c_str()));

    FONT_MANAGER fonts;
    EXPECT_EQ(fonts.load_font("missing.otf", -1, &folder), -1);
    EXPECT_EQ(fonts.load_font("sans.ttf", -1, nullptr), -1);
    EXPECT_EQ(fonts.load_font("../sans.ttf", -1, &folder), -1) << "names do not leave their folder";
    EXPECT_EQ(fonts.get_num_fonts(), 0);
    // Both ways read the bytes through the files' door: the face lives on
    // the slot's own copy.
    for (uint8_t memory : {0, 1})
    {
        FONT_MANAGER::use_memory_font = memory;
        const int8_t slot = fonts.load_font("sans.ttf", -1, &folder);
        FONT_MANAGER::use_memory_font = 0;
        ASSERT_EQ(slot, memory);
        EXPECT_EQ(fonts.get_font_ptr(slot)->memory.size(), hx_testing::read_file(DEJAVU).size());
    }
    EXPECT_EQ(fonts.get_string_width(1, 18, 18, "Quendale", -1, 0),
              fonts.get_string_width(0, 18, 18, "Quendale", -1, 0));
}

namespace
{
    // A name that is no font file, as a damaged installation, a mistaken
    // copy or another program may leave it, and the log's words for it.
    struct NOT_A_FONT
    {
        const char* name;
        std::function<void(const std::string& path)> plant;
        const char* why;
    };

    // Opens the pipe's other end for writing whenever the test is still
    // waiting on it after a while: a reader that waits for a writer ends
    // then, and the test fails instead of hanging.
    class PIPE_RELEASE
    {
    public:
        explicit PIPE_RELEASE(std::string pipe)
            : path(std::move(pipe)), watcher([this] {
                  std::unique_lock<std::mutex> hold(lock);
                  while (!done.wait_for(hold, std::chrono::seconds(20), [this] { return finished; }))
                  {
                      released = true;
                      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd >= 0)
                          ::close(fd);
                  }
              })
        {
        }
        // True when the load had to be released from the pipe.
        bool finish()
        {
            {
                std::lock_guard<std::mutex> hold(lock);
                finished = true;
            }
            done.notify_all();
            watcher.join();
            return released;
        }

    private:
        std::string path;
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> released{false};
        std::thread watcher;
    };
}

// A font's name that holds no regular file is refused, never waited on,
// and the refusal says what is there: a pipe held the launcher at every
// start until someone removed it. Whatever stands there, the slot stays
// free for the next font.
TEST(Fonts, ANameThatHoldsNoFontFileIsRefusedWithoutWaitingAndSaysWhy)
{
    const std::string dir = hx_testing::make_temp_dir("not_fonts");
    const std::string noise = hx_testing::noise_bytes(1 << 20, 2463534242u);
    const std::vector<NOT_A_FONT> cases = {
        {"pipe.otf", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); },
         "it is a pipe (FIFO), not a regular file"},
        {"socket.otf",
         [](const std::string& at) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(at.size(), sizeof address.sun_path);
             std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
             ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             close(fd);
         },
         "it is a socket, not a regular file"},
        {"zero.otf", [](const std::string& at) { ASSERT_EQ(symlink("/dev/zero", at.c_str()), 0); },
         "it is a character device, not a regular file"},
        {"urandom.otf", [](const std::string& at) { ASSERT_EQ(symlink("/dev/urandom", at.c_str()), 0); },
         "it is a character device, not a regular file"},
        {"folder.otf", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); },
         "it is an empty folder, not a regular file"},
        {"dangling.otf", [&](const std::string& at) { ASSERT_EQ(symlink((dir + "/nowhere").c_str(), at.c_str()), 0); },
         "it is missing"},
        {"missing.otf", [](const std::string&) {}, "it is missing"},
        {"empty.otf", [](const std::string& at) { hx_testing::write_file(at, ""); }, "it is empty"},
        {"letters.otf", [](const std::string& at) { hx_testing::write_file(at, std::string(1 << 20, 'a')); },
         "it is damaged or no font"},
        {"noise.otf", [&](const std::string& at) { hx_testing::write_file(at, noise); }, "it is damaged or no font"},
        // Past the bound, as a sparse file: refused, not read whole.
        {"huge.otf",
         [](const std::string& at) {
             hx_testing::write_file(at, "OTTO");
             ASSERT_EQ(truncate(at.c_str(), static_cast<off_t>(FONT_TYPE::LARGEST_FILE) + 1), 0);
         },
         "it is larger than 64 MB, more than any font"},
    };
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_path(dir.c_str()));
    FONT_MANAGER fonts;
    for (const NOT_A_FONT& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        c.plant(path);
        PIPE_RELEASE release(path);
        std::string why = "left over";
        const int8_t slot = fonts.load_font(c.name, -1, &folder, &why);
        EXPECT_EQ(slot, -1);
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(fonts.is_font_valid(0));

        FONT_TYPE direct;
        std::string direct_why;
        EXPECT_FALSE(direct.setup_from_path(path.c_str(), &direct_why));
        EXPECT_EQ(direct_why, c.why);
        EXPECT_FALSE(release.finish()) << "a load waited on the pipe until the test opened its other end";
    }
    hx_testing::write_file(dir + "/sans.ttf", hx_testing::read_file(DEJAVU));
    std::string why = "left over";
    EXPECT_EQ(fonts.load_font("sans.ttf", -1, &folder, &why), 0) << "every slot stayed free";
    EXPECT_EQ(why, "");
    EXPECT_EQ(fonts.load_font("sans.ttf", 0, &folder, &why), -1);
    EXPECT_EQ(why, "its font slot 0 holds another font");
}

// A font that loaded stands in for one that did not: a copy of its face in
// the slot the other's texts name, drawing as the original does.
TEST(Fonts, ACopyOfALoadedFontStandsInAnotherSlot)
{
    FONT_MANAGER fonts;
    ASSERT_EQ(load_font_file(fonts, FREESANS, 0), 0);
    std::string why = "left over";
    ASSERT_EQ(fonts.copy_font(0, 3, &why), 3);
    EXPECT_EQ(why, "");
    EXPECT_TRUE(fonts.is_font_valid(3));
    EXPECT_NE(fonts.get_font_ptr(3)->memory.data(), fonts.get_font_ptr(0)->memory.data()) << "a copy of its own";
    EXPECT_EQ(fonts.get_string_width(3, 13, 13, "Add On Name", -1, 0),
              fonts.get_string_width(0, 13, 13, "Add On Name", -1, 0));
    fonts.free_font(0);
    EXPECT_GT(fonts.get_string_width(3, 13, 13, "Add On Name", -1, 0), 40) << "it outlives the original";

    EXPECT_EQ(fonts.copy_font(0, 1, &why), -1);
    EXPECT_EQ(why, "font slot 0 holds no font");
    EXPECT_EQ(fonts.copy_font(3, 3, &why), -1);
    EXPECT_EQ(why, "its font slot 3 holds another font");
    EXPECT_EQ(fonts.copy_font(3, -1, &why), 0) << "the first free slot";
}

namespace
{
    // One strike of 8 pixels, a bit per pixel: FreeType opens the face but
    // can set no other pixel size on it.
    const char* const EIGHT_PIXEL_BDF = "STARTFONT 2.1\n"
                                        "FONT -test-box-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                                        "SIZE 8 75 75\n"
                                        "FONTBOUNDINGBOX 8 8 0 0\n"
                                        "STARTPROPERTIES 2\n"
                                        "FONT_ASCENT 8\n"
                                        "FONT_DESCENT 0\n"
                                        "ENDPROPERTIES\n"
                                        "CHARS 1\n"
                                        "STARTCHAR A\n"
                                        "ENCODING 65\n"
                                        "SWIDTH 500 0\n"
                                        "DWIDTH 8 0\n"
                                        "BBX 8 8 0 0\n"
                                        "BITMAP\n"
                                        "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
                                        "ENDCHAR\n"
                                        "ENDFONT\n";

    // Pixels of image that are not black.
    int inked(const IMAGE& image)
    {
        int count = 0;
        for (uint32_t value : pixels_of(image))
            count += value != 0xFF000000u;
        return count;
    }
}

TEST(Fonts, DamagedFontFilesAnswerFailureAndNeverEndTheProgram)
{
    // Skins come in downloaded add-ons: one bad font must not stop the
    // launcher at every start.
    const std::string dejavu = hx_testing::read_file(DEJAVU);
    struct CASE
    {
        const char* why;
        const char* name;
        std::string bytes;
    } cases[] = {
        {"22 bytes that only start like a font", "broken.otf",
         std::string("OTTO\0\x0A\0\x80\0\x03\0\x20", 12) + std::string(10, 'x')},
        {"a real font cut inside its table directory", "head.ttf", dejavu.substr(0, 40)},
        {"a real font cut to a third", "third.ttf", dejavu.substr(0, dejavu.size() / 3)},
    };
    const std::string dir = hx_testing::make_temp_dir("damaged_fonts");
    hx_testing::write_file(dir + "/sans.ttf", dejavu);
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_path(dir.c_str()));
    for (uint8_t memory : {0, 1})
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.why) + (memory ? ", from memory" : ", by path"));
            hx_testing::write_file(dir + "/" + c.name, c.bytes);
            FONT_MANAGER::use_memory_font = memory;
            FONT_MANAGER fonts;
            const int8_t slot = fonts.load_font(c.name, -1, &folder);
            if (slot == -1)
            {
                EXPECT_FALSE(fonts.is_font_valid(0));
                EXPECT_EQ(fonts.load_font("sans.ttf", -1, &folder), 0) << "the slot is free for the next font";
            }
            else
            {
                // FreeType may open what it cannot draw from: whatever it
                // cannot render is blank.
                for (uint32_t code = 32; code < 127; ++code)
                {
                    FONT_GLYPH glyph;
                    fonts.render_glyph(&glyph, code, slot, 18, 18);
                    glyph.free_data();
                }
                EXPECT_GE(fonts.get_string_width(slot, 18, 18, "Quendale", -1, 0), 0);
            }
            FONT_MANAGER::use_memory_font = 0;
        }
    EXPECT_EQ(FONT_MANAGER::use_memory_font, 0);
    const std::string bytes = "not a font";
    FONT_TYPE direct;
    EXPECT_FALSE(direct.setup_from_memory(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    EXPECT_FALSE(direct.is_font_loaded());
    std::string why;
    EXPECT_FALSE(direct.setup_from_path((dir + "/broken.otf").c_str(), &why));
    EXPECT_EQ(why, "it is damaged or no font");
}

TEST(Fonts, AGlyphThatCannotBeRenderedDrawsNothing)
{
    const std::string dir = hx_testing::make_temp_dir("bitmap_font");
    hx_testing::write_file(dir + "/box.bdf", EIGHT_PIXEL_BDF);
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    fonts.free_font(-1);
    const int8_t box = load_font_file(fonts, (dir + "/box.bdf").c_str(), -1);
    ASSERT_GE(box, 0) << "FreeType reads BDF fonts";

    FONT_GLYPH glyph;
    fonts.render_glyph(&glyph, 'A', box, 8, 8);
    EXPECT_EQ(glyph.rows, 8) << "its own size renders";
    EXPECT_EQ(glyph.advance, 8);
    ASSERT_EQ(glyph.data_size(), 64u) << "a byte of coverage per pixel, as text drawing reads it";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(glyph.data), 64), std::string(64, '\xFF'));
    fonts.render_glyph(&glyph, 'A', box, 17, 17);
    EXPECT_EQ(glyph.rows, 0) << "a size the face cannot take is a blank";
    EXPECT_EQ(glyph.advance, 0);
    glyph.free_data();

    // Text operations draw with the sizes less one.
    struct CASE
    {
        int16_t size;
        bool ink;
    } cases[] = {{9, true}, {18, false}};
    for (const CASE& c : cases)
    {
        auto image = make_filled(40, 24, 0xFF000000u);
        image->process_and_render_string(2, 2, COLOUR(0xFFFFFFFFu), COLOUR_INVISIBLE, COLOUR_INVISIBLE, box, c.size,
                                          c.size, "AA", 0, -1, 0);
        EXPECT_EQ(inked(*image) > 0, c.ink) << c.size;
        EXPECT_GE(fonts.get_string_width(box, c.size, c.size, "AA", -1, 0), 0);
    }
    fonts.free_font(-1);
}

// The rows a font's tallest glyphs rise above the top of the text, found
// where the text drawing puts them: text of every code from 32 to 255
// drawn at y = 20 reaches up to row 20 - overshoot and no further.
TEST(Fonts, TopOvershootIsWhereTheTallestGlyphsAreDrawn)
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    fonts.free_font(-1);
    std::string every;
    for (int code = 32; code < 256; ++code)
        every += static_cast<char>(code);
    struct CASE
    {
        const char* path;
        int16_t size;
        int16_t overshoot;
        const char* why;
    } const cases[] = {
        {FREESANS, 13, 2, "the descriptions' font: \\xC0 rises 2 rows above the text"},
        {FREESANS, 18, 4, "grows with the size"},
        {DEJAVU, 13, 2, "a TrueType face"},
        {FREEMONO, 13, 0, "every glyph fits"},
    };
    for (const CASE& c : cases)
    {
        const int8_t slot = load_font_file(fonts, c.path, -1);
        ASSERT_GE(slot, 0) << c.path;
        const uint64_t renders = fonts.get_render_count();
        EXPECT_EQ(fonts.get_top_overshoot(slot, c.size, c.size), c.overshoot) << c.why;
        EXPECT_EQ(fonts.get_top_overshoot(slot, c.size, c.size), c.overshoot) << c.why << ", asked again";
        EXPECT_EQ(fonts.get_render_count(), renders) << "measuring is no glyph cache miss";

        // The rectangles the drawing would fill (a glyph's outermost row
        // can be too faint to change a pixel).
        auto image = make_filled(4000, 60, 0xFF000000);
        TEXT_BOUNDS drawn;
        image->measured_text = &drawn;
        image->render_string(0, 20, COLOUR(0xFFFFFFFF), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, slot, c.size, c.size,
                             every.c_str(), -1, 0);
        image->measured_text = nullptr;
        // Measuring at another size leaves the cached glyphs as they are.
        const uint64_t cached = fonts.get_render_count();
        fonts.get_top_overshoot(slot, static_cast<int16_t>(c.size + 5), static_cast<int16_t>(c.size + 5));
        fonts.get_string_width(slot, c.size, c.size, every.c_str(), -1, 0);
        EXPECT_EQ(fonts.get_render_count(), cached) << c.why;
        if (c.overshoot > 0)
            EXPECT_EQ(drawn.y1, 20 - c.overshoot) << c.why;
        else
            EXPECT_GE(drawn.y1, 20) << c.why;
        fonts.free_font(slot);
    }

    // Nothing to measure: no font in the slot, or sizes text cannot have.
    EXPECT_EQ(fonts.get_top_overshoot(40, 13, 13), 0);
    const int8_t slot = load_font_file(fonts, FREESANS, -1);
    EXPECT_EQ(fonts.get_top_overshoot(slot, 0, 13), 0);
    EXPECT_EQ(fonts.get_top_overshoot(slot, 13, -5), 0);
    fonts.free_font(-1);
}

// How far glyphs reach past their advances: whether a slanted or upright
// face's text reaches past them, and that the drawing puts every column
// of its ink inside the run's advances widened by that much, a text cut
// short by its count too; nothing without a usable font.
TEST(Fonts, InkOverhangIsHowFarTheDrawnGlyphsReachPastTheirAdvances)
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    fonts.free_font(-1);
    const char* const OBLIQUE = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";
    struct CASE
    {
        const char* path;
        const char* text;
        int32_t count;
        bool left, right;  // whether ink reaches past that side
        const char* why;
    } const cases[] = {
        {OBLIQUE, "tell", -1, false, true, "a slanted last letter passes the advance on the right"},
        {OBLIQUE, "jet", -1, true, true, "a slanted \"j\" reaches left of its pen"},
        {OBLIQUE, "jet", 1, true, true, "the \"j\" alone"},
        {OBLIQUE, "   ", -1, false, false, "blanks have no ink"},
        {FREEMONO, "MMMM", -1, false, false, "a fixed-width face inside its cells"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const int8_t slot = load_font_file(fonts, c.path, -1);
        ASSERT_GE(slot, 0) << c.path;
        const INK_OVERHANG ink = fonts.get_ink_overhang(slot, 16, 16, c.text, c.count, 0);
        EXPECT_EQ(ink.left > 0, c.left) << ink.left;
        EXPECT_EQ(ink.right > 0, c.right) << ink.right;

        // Where the text's ink is drawn, from x = 50.
        auto image = make_filled(400, 60, 0xFF000000);
        TEXT_BOUNDS drawn;
        image->measured_text = &drawn;
        image->render_string(50, 20, COLOUR(0xFFFFFFFF), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, slot, 16, 16,
                             c.text, c.count, 0);
        image->measured_text = nullptr;
        const int width = fonts.get_string_width(slot, 16, 16, c.text, c.count, 0);
        if (!drawn.empty())
        {
            EXPECT_GE(drawn.x1, 50 - ink.left) << "the ink's left edge";
            EXPECT_LE(drawn.x2, 50 + width - 1 + ink.right) << "the ink's right edge";
            EXPECT_EQ(drawn.x2 > 50 + width - 1, c.right) << "ink drawn right of the advances";
        }
        fonts.free_font(slot);
    }

    // Nothing to measure.
    EXPECT_EQ(fonts.get_ink_overhang(40, 16, 16, "tell", -1, 0).right, 0) << "no font in the slot";
    const int8_t slot = load_font_file(fonts, OBLIQUE, -1);
    EXPECT_EQ(fonts.get_ink_overhang(slot, 0, 16, "tell", -1, 0).right, 0) << "a size text cannot have";
    EXPECT_EQ(fonts.get_ink_overhang(slot, 16, 16, nullptr, -1, 0).right, 0);
    EXPECT_EQ(fonts.get_ink_overhang(slot, 16, 16, "tell", 0, 0).right, 0) << "no glyph counted";
    fonts.free_font(-1);
}

// A text's own reach: the columns its drawn ink covers, pixel for pixel
// (dark on white, where a glyph's faintest coverage changes a pixel),
// blanks by their advances; a bitmap's blank columns and a glyph whose
// ink another's covers take nothing. The text box fills its lines to it.
TEST(Fonts, TextReachIsWhereTheDrawnTextEnds)
{
    FONT_MANAGER& fonts = *FONT_MANAGER::get_instance();
    fonts.free_font(-1);
    const char* const OBLIQUE = "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf";
    struct CASE
    {
        const char* path;
        int16_t size;
        const char* text;
        int32_t count;
        const char* why;
    } const cases[] = {
        {OBLIQUE, 11, "tell", -1, "a slanted last letter past its advance"},
        {OBLIQUE, 11, "tell", 2, "the first two letters"},
        {OBLIQUE, 16, "jet", -1, "a slanted \"j\" left of its pen"},
        {FREESANS, 11, "cannot take", -1, "upright letters with blank columns in their bitmaps (\"k\", \"e\")"},
        {FREESANS, 11, "fill ", -1, "a blank at the end takes its advance"},
        {FREESANS, 11, "   ", -1, "blanks alone: no ink, their advances"},
        {FREEMONO, 16, "MMMM", -1, "a fixed-width face inside its cells"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const int8_t slot = load_font_file(fonts, c.path, -1);
        ASSERT_GE(slot, 0) << c.path;
        const TEXT_REACH reach = fonts.get_text_reach(slot, c.size, c.size, c.text, c.count, 0);
        // Where the text's pixels are, drawn from x = 50.
        constexpr uint32_t PAPER = 0xFFFFFFFF;
        auto image = make_filled(400, 60, PAPER);
        image->render_string(50, 20, COLOUR(0xFF000000), COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, slot, c.size,
                             c.size, c.text, c.count, 0);
        int first = 400, last = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 400; ++x)
                if (image->row(y)[x].argb != PAPER)
                {
                    first = std::min(first, x - 50);
                    last = std::max(last, x - 50);
                }
        const std::string counted = c.count < 0 ? c.text : std::string(c.text, static_cast<size_t>(c.count));
        const bool blank_at_end = counted.back() == ' ';
        EXPECT_EQ(reach.ink, last + 1) << "one past the rightmost ink";
        EXPECT_EQ(reach.left, last < 0 ? 0 : std::max(0, -first)) << "the ink left of the pen";
        EXPECT_EQ(reach.end, blank_at_end ? fonts.get_string_width(slot, c.size, c.size, counted.c_str(), -1, 0)
                                          : last + 1);
        fonts.free_font(slot);
    }

    // Nothing to measure: no text; without a usable font, its bytes.
    const int8_t slot = load_font_file(fonts, FREESANS, -1);
    EXPECT_EQ(fonts.get_text_reach(slot, 11, 11, "", -1, 0).end, 0);
    EXPECT_EQ(fonts.get_text_reach(slot, 11, 11, nullptr, -1, 0).end, 0);
    EXPECT_EQ(fonts.get_text_reach(slot, 11, 11, "tell", 0, 0).end, 0) << "no glyph counted";
    EXPECT_EQ(fonts.get_text_reach(40, 11, 11, "tell", -1, 0).end, 4) << "no font in the slot";
    EXPECT_EQ(fonts.get_text_reach(40, 11, 11, "tell", 2, 0).end, 2) << "its count of them";
    fonts.free_font(-1);
}
