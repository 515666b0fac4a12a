// TEXT_FILE reading and writing over real files: line ends, UTF-16 in both
// orders, escape runs, and long lines that continue on the next line.
#include "tarn_libs/platform/code/text_file.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // A text file over the given bytes, set up as opening finds it.
    struct READER
    {
        // Sets the TEXT_FILE members by hand instead of opening through the class, so the flags
        // passed in must match the bytes: unicode skips a two-byte mark, and swap is for units
        // stored in the other byte order than the machine's.
        READER(const std::string& bytes, bool unicode = false, bool swap = false, int16_t max_line = 256)
        {
            path = hx_testing::make_temp_dir("text") + "/file.txt";
            hx_testing::write_file(path, bytes);
            text.file = std::fopen(path.c_str(), "rb");
            text.mode = FILE_MODE_READ;
            text.unicode = unicode;
            text.swap_bytes = swap;
            text.max_line = max_line;
            if (unicode)
                std::fseek(text.file, 2, SEEK_SET);  // behind the mark
        }

        // Reads until the extraction fails, so an empty file gives no line at all. line_was_cut
        // speaks of the line just read and is therefore asked after each one. The flags in cut
        // only pile up, so a second call on the same READER would add to those of the first.
        std::vector<std::string> lines()
        {
            std::vector<std::string> all;
            std::vector<char> line(static_cast<size_t>(text.max_line));
            while (text >> line.data())
            {
                all.emplace_back(line.data());
                cut.push_back(text.line_was_cut());
            }
            return all;
        }

        std::string path;
        std::vector<bool> cut;  // of each line read, whether it goes on
        TEXT_FILE text;
    };

    // Puts the FF FE mark first and then each unit low byte first, so U+20AC becomes AC 20. The
    // tests read these bytes without swapping, which counts on a little-endian machine.
    std::string utf16le(std::u16string_view units)
    {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : units)
        {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }

    std::string utf16be(std::u16string_view units)
    {
        std::string bytes = "\xFE\xFF";
        for (char16_t unit : units)
        {
            bytes.push_back(static_cast<char>(unit >> 8));
            bytes.push_back(static_cast<char>(unit & 0xFF));
        }
        return bytes;
    }
}

TEST(TextFile, LinesOfEachForm)
{
    using LINES = std::vector<std::string>;
    struct CASE
    {
        const char* why;
        std::string bytes;
        bool unicode, swap;
        // In the ETX case only 03 and LF split the text, and the CR between b and c vanishes,
        // which gives a, bc, d. In UTF-16, E9 fits in one byte and stays a plain character, while
        // 20AC becomes 01, a comma, four hex digits and a closing 01. Literals are broken after an
        // escape where the next letter would be read as one more hex digit.
        LINES lines;
    } cases[] = {
        {"CR only", "a\rb\r", false, false, {"a", "b"}},
        {"CR LF: the LF ends an empty line", "a\r\nb\r\n", false, false, {"a", "", "b", ""}},
        {"LF always ends a line", "a\rb\nc", false, false, {"a", "b", "c"}},
        {"ETX as the line end; a stray CR is dropped", "a\x03" "b\rc\nd", false, false, {"a", "bc", "d"}},
        {"no line end at all", "x", false, false, {"x"}},
        {"empty file", "", false, false, {}},
        {"UTF-16 in host order", utf16le(u"A\u00E9\rB\r"), true, false, {"A\xE9", "B"}},
        {"UTF-16 in the other order", utf16be(u"A\rB"), true, true, {"A", "B"}},
        {"UTF-16 with an odd last byte", utf16le(u"AB") + "C", true, false, {"AB"}},
        {"wide units become escape runs", utf16le(u"\u0041\u20AC\u0042"), true, false, {"A\x01,20AC\x01" "B"}},
        {"a run open at the line end stays open", utf16le(u"\u03A9\u03A9\nz"), true, false,
         {"\x01,03A9,03A9", "z"}},
    };
    for (CASE& c : cases)
    {
        READER reader(c.bytes, c.unicode, c.swap);
        EXPECT_EQ(reader.lines(), c.lines) << c.why;
    }
}

TEST(TextFile, LongLinesContinueWithoutLosingCharacters)
{
    // The letters cycle, so a character lost or doubled at the cut shifts the rest and shows in
    // the comparison.
    std::string long_line;
    for (int i = 0; i < 300; ++i)
        long_line.push_back(static_cast<char>('a' + i % 26));
    READER plain(long_line + "\n" + "next\n");
    // A max_line of 256 counts the terminator, so the 300 characters come out as 255 and 45. Only
    // the first piece is marked as going on.
    EXPECT_EQ(plain.lines(), (std::vector<std::string>{long_line.substr(0, 255), long_line.substr(255), "next"}));
    EXPECT_EQ(plain.cut, (std::vector<bool>{true, false, false}));

    // Exactly 255 characters and then the line end: one line.
    READER exact(long_line.substr(0, 255) + "\nz");
    EXPECT_EQ(exact.lines(), (std::vector<std::string>{long_line.substr(0, 255), "z"}));
    EXPECT_EQ(exact.cut, (std::vector<bool>{false, false}));

    // A wide unit that no longer fits (opener + 5) starts the next line.
    READER wide(utf16le(u"ABCD\u20AC" u"E"), true, false, 10);
    // Ten places hold nine characters and the terminator. ABCD takes four and the run for 20AC
    // six, which is one too many, so the whole run moves to the next line and is never split.
    EXPECT_EQ(wide.lines(), (std::vector<std::string>{"ABCD", "\x01,20AC\x01" "E"}));
    EXPECT_EQ(wide.cut, (std::vector<bool>{true, false}));
    // A run that must be closed before a plain character needs two places.
    READER closing(utf16le(u"AB\u20ACCD"), true, false, 10);
    // AB and the open run fill eight of the nine places. Closing the run and adding C would need
    // two more, so the line ends with its run open, and C starts the next line as plain text.
    EXPECT_EQ(closing.lines(), (std::vector<std::string>{"AB\x01,20AC", "CD"}));
}

// Read by character, CR LF comes out as a single newline, whereas the line reader gives an extra
// empty line for the same bytes. The line end found is remembered as 13, the CR.
TEST(TextFile, CharacterReaderFoldsTheLineEnd)
{
    READER reader("a\r\nb");
    std::string seen;
    char c = 0;
    while (reader.text >> c)
        seen.push_back(c);
    EXPECT_EQ(seen, "a\nb");
    EXPECT_EQ(reader.text.line_end, 13);
}

TEST(TextFile, WritesUnitsFromEscapeRuns)
{
    const std::string folder = hx_testing::make_temp_dir("text_write");
    struct CASE
    {
        bool unicode;
        const char* text;
        // With unicode set, the newline goes out as the unit 000D, and no mark is written before
        // the text. Hex digits may be in either case. In the last case the malformed group 12x is
        // dropped, and 0041 after it still gives A.
        std::string bytes;
    } cases[] = {
        {true, "A\x01,20AC\x01" "B\n", hex_bytes("4100 ac20 4200 0d00")},
        {true, "\x01" "20ac,00E9\x01", hex_bytes("ac20 e900")},
        {false, "A\x01,20AC\x01" "B\n", "A\xAC" "B\n"},  // 8-bit keeps the low byte
        {false, "\x01,12x,0041\x01" "z", "Az"},
    };
    for (const CASE& c : cases)
    {
        const std::string path = folder + "/out.txt";
        TEXT_FILE text;
        text.file = std::fopen(path.c_str(), "wb");
        text.mode = FILE_MODE_WRITE;
        text.unicode = c.unicode;
        EXPECT_TRUE(text << c.text);
        // The file is closed before it is read back, because buffered output may not reach the
        // disk until then. The exchange leaves no closed handle behind in text.
        std::fclose(std::exchange(text.file, nullptr));
        EXPECT_EQ(to_hex(hx_testing::read_file(path)), to_hex(c.bytes)) << c.text;
    }

    // What the reader made of wide units, written back, gives the same units.
    READER reader(utf16le(u"\u0041\u20AC\u0042"), true);
    // Has to hold max_line characters, which is 256 by default in READER.
    char line[256];
    ASSERT_TRUE(reader.text >> line);
    const std::string path = folder + "/again.txt";
    TEXT_FILE text;
    text.file = std::fopen(path.c_str(), "wb");
    text.mode = FILE_MODE_WRITE;
    text.unicode = 1;
    text << '\n';
    text << line;
    text.printf("%d", 7);
    std::fclose(std::exchange(text.file, nullptr));
    // The single newline gives 0d00, the line read gives 4100 ac20 4200, and printf adds 3700 for
    // the digit 7.
    EXPECT_EQ(to_hex(hx_testing::read_file(path)), to_hex(hex_bytes("0d00 4100 ac20 4200 3700")));
}

TEST(TextFile, OperationsOfTheWrongModeFail)
{
    READER reader("abc");
    EXPECT_FALSE(reader.text << "x");
    EXPECT_FALSE(reader.text << 'x');
    TEXT_FILE writer;
    const std::string path = hx_testing::make_temp_dir("text_modes") + "/w.txt";
    // The C stream is opened for reading as well as writing, so the reads below can only be
    // refused because of the mode.
    writer.file = std::fopen(path.c_str(), "w+");
    writer.mode = FILE_MODE_APPEND;
    char line[256];
    char c;
    EXPECT_FALSE(writer >> line);
    EXPECT_FALSE(writer >> c);
    EXPECT_FALSE(writer << static_cast<const char*>(nullptr));
    TEXT_FILE closed;
    EXPECT_FALSE(closed >> line);
    EXPECT_FALSE(closed << "x");
}
