// Settings files: reading literal files in both modes, the uncached
// rewrite that keeps comments and duplicates, the cached sorted rewrite,
// deferred batches, numbers, and writes that must not corrupt the file.
#include "tarn_libs/platform/code/config_file.h"

#include "tarn_libs/platform/code/debug_tools.h"
#include "testing/ordinary_user.h"
#include "testing/test_support.h"
#include "testing/told_refusals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using hx_testing::make_temp_dir;
using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;

namespace
{
    class ConfigFile : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const std::string made = make_temp_dir("cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
            base = realpath(made.c_str(), resolved);
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            folder.goto_path(FOLDER_BASE);
        }
        void TearDown() override { DISK_MANAGER::set_base_folder_for_tests(nullptr); }

        std::string path(const char* name) const { return base + "/" + name; }

        std::string base;
        DISK_MANAGER folder;
    };

    std::vector<std::string> collected;

    void collect(char* id, char* value, void*)
    {
        collected.push_back(std::string(id) + "=" + value);
    }
}

TEST_F(ConfigFile, ReadsLiteralFilesInBothModes)
{
    const std::string long_id(90, 'L');
    struct CASE
    {
        const char* why;
        std::string file;
        std::string id;
        bool found;
        const char* value;
    } cases[] = {
        {"tab-indented value", "A\n\tx\nB\n\n", "A", true, "x"},
        {"empty value line", "A\n\tx\nB\n\n", "B", true, ""},
        {"blanks around a value", "ID\n   hello world   \n", "ID", true, "hello world"},
        {"blanks around an id", "  ID  \n\tv\n", "ID", true, "v"},
        {"an id is cut to 79", long_id + "\n\tlong\n", long_id.substr(0, 79), true, "long"},
        {"a value line is never a comment", "A\n#not a comment\n", "A", true, "#not a comment"},
        {"comments and empty lines", "# top\n\nA\n\tx\n", "A", true, "x"},
        {"CR LF line ends", "A\r\n\tx\r\nB\r\n\ty\r\n", "B", true, "y"},
        {"CR line ends", "A\r\tx\rB\r\ty\r", "B", true, "y"},
        {"a value without a final line end", "A\n\tx", "A", true, "x"},
        {"a last id without value is ignored", "A\n\tx\nB", "B", false, ""},
        {"missing id", "A\n\tx\n", "Z", false, ""},
        {"ids are case-sensitive", "A\n\tx\n", "a", false, ""},
        // UTF-16: a value's first character above 0xFF comes whole, as an
        // escape run like any other (the euro sign, not the byte 0xAC).
        {"a wide first character", hx_testing::hex_bytes("fffe 4100 0a00 0900 ac20 3500 0a00"), "A", true,
         "\x01,20AC\x01" "5"},
        {"a wide character after blanks", hx_testing::hex_bytes("fffe 4100 0a00 2000 ac20 ac20 0a00"), "A", true,
         "\x01,20AC,20AC"},
        // A UTF-8 byte-order mark, as editors save it, is no part of the
        // first id, nor of a first comment; elsewhere it is text.
        {"a UTF-8 mark before the first id", "\xEF\xBB\xBF" "A\n\tx\nB\n\ty\n", "A", true, "x"},
        {"a UTF-8 mark before a comment", "\xEF\xBB\xBF# top\nA\n\tx\n", "A", true, "x"},
        {"a UTF-8 mark on a file's second line", "A\n\tx\n\xEF\xBB\xBF" "B\n\ty\n", "\xEF\xBB\xBF" "B", true, "y"},
        {"two bytes of a mark", "\xEF\xBB" "A\n\tx\n", "\xEF\xBB" "A", true, "x"},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            write_file(path("case.cfg"), c.file);
            CONFIG_FILE config("case.cfg", cached, FOLDER_BASE, 0);
            char value[256] = "untouched";
            EXPECT_EQ(config.read(folder, c.id.c_str(), value), c.found) << c.why << " cached " << int(cached);
            EXPECT_STREQ(value, c.value) << c.why << " cached " << int(cached);
        }

    CONFIG_FILE config("case.cfg", 0, FOLDER_BASE, 0);
    char value[256] = "untouched";
    EXPECT_FALSE(config.read(folder, "", value));
    EXPECT_STREQ(value, "untouched");
    EXPECT_FALSE(config.read(folder, nullptr, value));
}

// A NUL in a value: a reader of text takes the value up to it, the blanks
// before it dropped as at the end, so that what is written back reads the
// same; a version is checked on the whole bytes, the NUL among them.
TEST_F(ConfigFile, ANulEndsTheValueAsTextAndStaysInItsWholeBytes)
{
    using namespace std::string_literals;
    struct CASE
    {
        const char* why;
        std::string file;
        const char* id;
        const char* text;
        std::string whole;
    } cases[] = {
        {"blanks before a NUL", "A\n\t 127\x1a    \0\0\0  \n"s, "A", "127\x1a", "127\x1a    \0\0\0"s},
        {"a NUL after the number", "A\n\t9\0\n"s, "A", "9", "9\0"s},
        {"text behind a NUL", "A\n\t9  \0x\n"s, "A", "9", "9  \0x"s},
        {"an empty value after one with a NUL", "A\n\t9\0\0\nB\n\n"s, "B", "", ""s},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            write_file(path("nul.cfg"), c.file);
            CONFIG_FILE config("nul.cfg", cached, FOLDER_BASE, 0);
            CONFIG_FILE::CONFIG_KEY entry;
            ASSERT_TRUE(config.read(folder, c.id, entry)) << c.why;
            EXPECT_STREQ(entry.value, c.text) << c.why << " cached " << int(cached);
            EXPECT_EQ(entry.whole, c.whole) << c.why << " cached " << int(cached);
            char value[256] = "untouched";
            ASSERT_TRUE(config.read(folder, c.id, value)) << c.why;
            EXPECT_STREQ(value, c.text) << c.why << " cached " << int(cached);

            // Written back (another key set), read again: the same text.
            ASSERT_TRUE(config.write(folder, "OTHER", "1")) << c.why;
            CONFIG_FILE again("nul.cfg", cached, FOLDER_BASE, 0);
            char reread[256] = "untouched";
            ASSERT_TRUE(again.read(folder, c.id, reread)) << c.why;
            EXPECT_STREQ(reread, c.text) << c.why << " cached " << int(cached);
        }
}

TEST_F(ConfigFile, UncachedWriteKeepsCommentsAndSetsEveryDuplicate)
{
    write_file(path("u.cfg"), "# top\nK\n\t1\n# mid\n\nK\n\t2\nL\n\t3\n");
    CONFIG_FILE config("u.cfg", 0, FOLDER_BASE, 0);
    EXPECT_TRUE(config.write(folder, "K", "9"));
    EXPECT_EQ(read_file(path("u.cfg")), "# top\nK\n\t9\n# mid\n\nK\n\t9\nL\n\t3\n");
    EXPECT_TRUE(config.write(folder, "M", nullptr));
    EXPECT_EQ(read_file(path("u.cfg")), "# top\nK\n\t9\n# mid\n\nK\n\t9\nL\n\t3\nM\n\t\n");
    EXPECT_FALSE(path_exists(path("u.cfg.tmp")));

    collected.clear();
    config.read_all(folder, collect, nullptr);
    EXPECT_EQ(collected, (std::vector<std::string>{"K=9", "K=9", "L=3", "M="}));
}

TEST_F(ConfigFile, CachedWriteKeepsIdsSorted)
{
    write_file(path("c.cfg"), "C\n\tc\n# dropped by a cached write\nB\n\tb\n");
    CONFIG_FILE config("c.cfg", 1, FOLDER_BASE, 0);
    EXPECT_TRUE(config.write(folder, "A", "a"));
    EXPECT_TRUE(config.write(folder, "C", "new"));
    char value[256];
    EXPECT_TRUE(config.read(folder, "C", value));
    EXPECT_STREQ(value, "new");
    EXPECT_EQ(read_file(path("c.cfg")), "A\n\ta\nB\n\tb\nC\n\tnew\n");

    collected.clear();
    config.read_all(folder, collect, nullptr);
    EXPECT_EQ(collected, (std::vector<std::string>{"A=a", "B=b", "C=new"}));

    // A deferred batch keeps the order of the calls.
    CONFIG_FILE batch("batch.cfg", 1, FOLDER_BASE, 0);
    batch.defer_write = 1;
    EXPECT_TRUE(batch.write(folder, "zeta", "1"));
    EXPECT_TRUE(batch.write(folder, "alpha", "2"));
    EXPECT_TRUE(batch.write(folder, "zeta", "3"));
    EXPECT_FALSE(path_exists(path("batch.cfg")));
    EXPECT_TRUE(batch.write_all_keys(folder));
    EXPECT_EQ(read_file(path("batch.cfg")), "zeta\n\t1\nalpha\n\t2\nzeta\n\t3\n");
}

// A hand-edited file may name an id twice. Both modes then see the first
// entry, and a cached write changes that one, so that what a program
// writes back is what it reads at its next start.
TEST_F(ConfigFile, RepeatedIdsReadAndWriteTheFirstEntryInBothModes)
{
    struct CASE
    {
        const char* why;
        const char* file;
        const char* first;
        const char* written;  // the file after a cached write of "new"
    } cases[] = {
        {"two in a row", "A\n\tone\nA\n\ttwo\n", "one", "A\n\tnew\nA\n\ttwo\n"},
        {"three among others: the search lands on a later one", "B\n\tb\nA\n\t1\nC\n\tc\nA\n\t2\nA\n\t3\n", "1",
         "A\n\tnew\nA\n\t2\nA\n\t3\nB\n\tb\nC\n\tc\n"},
        {"four, the first last but one in the file", "A\n\tw\nZ\n\tz\nA\n\tx\nA\n\ty\nA\n\tv\nM\n\tm\n", "w",
         "A\n\tnew\nA\n\tx\nA\n\ty\nA\n\tv\nM\n\tm\nZ\n\tz\n"},
    };
    for (const CASE& c : cases)
    {
        write_file(path("r.cfg"), c.file);
        char value[256];
        CONFIG_FILE uncached("r.cfg", 0, FOLDER_BASE, 0);
        EXPECT_TRUE(uncached.read(folder, "A", value));
        EXPECT_STREQ(value, c.first) << c.why << " (uncached)";
        {
            CONFIG_FILE cached("r.cfg", 1, FOLDER_BASE, 0);
            EXPECT_TRUE(cached.read(folder, "A", value));
            EXPECT_STREQ(value, c.first) << c.why << " (cached)";
            EXPECT_TRUE(cached.write(folder, "A", "new"));
        }
        EXPECT_EQ(read_file(path("r.cfg")), c.written) << c.why;
        // Ids added later (as a program adds keys when it writes back)
        // change where a search lands, never which entry it finds.
        CONFIG_FILE next_start("r.cfg", 1, FOLDER_BASE, 0);
        EXPECT_TRUE(next_start.write(folder, "AB", "added"));
        EXPECT_TRUE(next_start.write(folder, "0", "added"));
        EXPECT_TRUE(next_start.read(folder, "A", value));
        EXPECT_STREQ(value, "new") << c.why << " (read back)";
    }
}

TEST_F(ConfigFile, RewritesKeepEveryEntry)
{
    using hx_testing::hex_bytes;
    const std::string wide_id = "I\x01,200A\x01" "D";
    struct CASE
    {
        const char* why;
        std::string file;
        std::vector<std::string> entries;  // as read after the write, in file order
    } cases[] = {
        // UTF-16 (little-endian mark): a comment, an id and a value with
        // units above 0xFF whose low bytes are line ends (U+200D, U+200A).
        {"wide characters",
         hex_bytes("fffe 2300 4100 0d20 4200 0a00"  // #A<200D>B
                   "4900 0a20 4400 0a00 0900 7600 ac20 0a00"  // I<200A>D, \tv<20AC>
                   "4b00 0a00 0900 3100 0a00"),  // K, \t1
         {wide_id + "=v\x01,20AC", "K=1"}},
        {"an id line of blanks", "  \n\tA\nK\n\t1\n", {"=A", "K=1"}},
        {"an id starting with '#' after blanks", "  #x\n\tA\nK\n\t1\n", {"#x=A", "K=1"}},
        // Written first, these two bytes would make a byte-order mark.
        {"an id starting with 0xFF 0xFE after blanks", "\t\xFF\xFEz\n\tA\nK\n\t1\n", {"\xFF\xFEz=A", "K=1"}},
        // The same for the three bytes of a UTF-8 mark.
        {"an id starting with a UTF-8 mark after blanks", "\t\xEF\xBB\xBFz\n\tA\nK\n\t1\n", {"\xEF\xBB\xBFz=A", "K=1"}},
        // A file saved with a UTF-8 mark keeps its first entry and its
        // comment; the rewrite is 8-bit text that reads back the same.
        {"a UTF-8 mark before a comment", "\xEF\xBB\xBF# c\nA\n\tx\nK\n\t1\n", {"A=x", "K=1"}},
        {"a UTF-8 mark before the first id", "\xEF\xBB\xBFHOST_NAME\n\th\xC3\xA9\n", {"HOST_NAME=h\xC3\xA9"}},
        // A value's first character above 0xFF is read whole, as the rest
        // of the value is: the unit 0x0103 is not its low byte ETX (a line
        // end in 8 bits), nor the euro sign the byte 0xAC.
        {"a value starting with U+0103", hex_bytes("fffe 4900 0a00 0900 0301 7600 0a00 4b00 0a00 0900 3100 0a00"),
         {"I=\x01,0103\x01v", "K=1"}},
        {"a value starting with the euro sign",
         hex_bytes("fffe 4900 0a00 0900 ac20 3500 0a00 4b00 0a00 0900 3100 0a00"),
         {"I=\x01,20AC\x01" "5", "K=1"}},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            write_file(path("w.cfg"), c.file);
            CONFIG_FILE config("w.cfg", cached, FOLDER_BASE, 0);
            ASSERT_TRUE(config.write(folder, "PORT_NUMBER", "7000")) << c.why;
            CONFIG_FILE again("w.cfg", 0, FOLDER_BASE, 0);
            collected.clear();
            again.read_all(folder, collect, nullptr);
            std::vector<std::string> expected = c.entries;
            expected.push_back("PORT_NUMBER=7000");
            if (cached)
                std::sort(expected.begin(), expected.end());
            EXPECT_EQ(collected, expected) << c.why << " cached " << int(cached);
        }
    write_file(path("w.cfg"), cases[0].file);
    CONFIG_FILE uncached("w.cfg", 0, FOLDER_BASE, 0);
    ASSERT_TRUE(uncached.write(folder, "PORT_NUMBER", "7000"));
    const std::string written = read_file(path("w.cfg"));
    EXPECT_EQ(written.substr(0, written.find('\n')), "#A\x01,200D\x01" "B") << "the comment is kept whole";

    // The mark goes with the rewrite; everything after it stays as it was.
    write_file(path("m.cfg"), "\xEF\xBB\xBF# c\nA\n\tx\n");
    CONFIG_FILE marked("m.cfg", 0, FOLDER_BASE, 0);
    ASSERT_TRUE(marked.write(folder, "A", "y"));
    EXPECT_EQ(read_file(path("m.cfg")), "# c\nA\n\ty\n");

    // A value spelling a line end as an escape stays one value.
    write_file(path("e.cfg"), "A\n\tx\n");
    for (uint8_t cached : {0, 1})
    {
        CONFIG_FILE config("e.cfg", cached, FOLDER_BASE, 0);
        EXPECT_TRUE(config.write(folder, "A", "\x01,000A\x01" "B"));
        char read_back[256];
        CONFIG_FILE again("e.cfg", cached, FOLDER_BASE, 0);
        EXPECT_TRUE(again.read(folder, "A", read_back));
        EXPECT_STREQ(read_back, "\x01,000A\x01" "B");
        EXPECT_FALSE(again.read(folder, "B", read_back)) << int(cached);
    }
}

TEST_F(ConfigFile, MissingFiles)
{
    CONFIG_FILE uncached("new_u.cfg", 0, FOLDER_BASE, 0);
    CONFIG_FILE cached("new_c.cfg", 1, FOLDER_BASE, 0);
    char value[256];
    EXPECT_FALSE(uncached.exists(folder));
    EXPECT_FALSE(uncached.read(folder, "A", value));
    EXPECT_TRUE(cached.read_all_keys(folder, 0));
    EXPECT_FALSE(cached.read_all_keys(folder, 1));
    EXPECT_TRUE(uncached.write(folder, "A", "1"));
    EXPECT_TRUE(cached.write(folder, "A", "1"));
    EXPECT_EQ(read_file(path("new_u.cfg")), "A\n\t1\n");
    EXPECT_EQ(read_file(path("new_c.cfg")), "A\n\t1\n");
    EXPECT_TRUE(uncached.exists(folder));

    // In the "config" folder of a root, made by the first write.
    CONFIG_FILE in_config("launcher.cfg", 1, FOLDER_BASE, 1);
    EXPECT_TRUE(in_config.write(in_config.folder, "PORT_NUMBER", 7777u, 0));
    EXPECT_EQ(read_file(base + "/config/launcher.cfg"), "PORT_NUMBER\n\t7777\n");
    CONFIG_FILE unnamed(0, FOLDER_BASE, 0);
    EXPECT_STREQ(unnamed.filename, "settings");
}

TEST_F(ConfigFile, NumbersAre32Bit)
{
    CONFIG_FILE config("n.cfg", 0, FOLDER_BASE, 0);
    EXPECT_TRUE(config.write(folder, "DEC", 4294967295u, 0));
    EXPECT_TRUE(config.write(folder, "HEX", 0xABCDEF01u, 1));
    EXPECT_TRUE(config.write(folder, "NEG", static_cast<uint32_t>(-5), 0));
    EXPECT_EQ(read_file(path("n.cfg")), "DEC\n\t-1\nHEX\n\tABCDEF01\nNEG\n\t-5\n");

    write_file(path("n.cfg"), "DEC\n\t-1\nBIG\n\t4294967295\nHEX\n\tff\nTEXT\n\t12abc\nBAD\n\tabc\nEMPTY\n\t\n");
    struct CASE
    {
        const char* id;
        uint8_t hex;
        bool found;
        uint32_t number;
    } cases[] = {{"DEC", 0, true, 0xFFFFFFFFu}, {"BIG", 0, true, 0xFFFFFFFFu}, {"HEX", 1, true, 255},
                 {"TEXT", 0, true, 12},         {"BAD", 0, true, 77},           {"EMPTY", 0, true, 77},
                 {"NONE", 0, false, 77}};
    for (const CASE& c : cases)
    {
        uint32_t number = 77;
        EXPECT_EQ(config.read(folder, c.id, number, c.hex), c.found) << c.id;
        EXPECT_EQ(number, c.number) << c.id;
    }
}

TEST_F(ConfigFile, WritesThatCouldCorruptTheFileAreRefused)
{
    const std::string original = "HOST_NAME\n\tpatch.example\n";
    for (uint8_t cached : {0, 1})
    {
        write_file(path("k.cfg"), original);
        CONFIG_FILE config("k.cfg", cached, FOLDER_BASE, 0);
        // A value with a line end would plant a key of its own.
        EXPECT_FALSE(config.write(folder, "HOST_NAME", "x\nPORT_NUMBER\n\t1"));
        EXPECT_FALSE(config.write(folder, "A\rB", "x"));
        EXPECT_FALSE(config.write(folder, "", "x"));
        EXPECT_EQ(read_file(path("k.cfg")), original);
    }

    // A stale staging file from an earlier crash is simply replaced.
    write_file(path("k.cfg.tmp"), "garbage");
    CONFIG_FILE config("k.cfg", 0, FOLDER_BASE, 0);
    EXPECT_TRUE(config.write(folder, "PORT_NUMBER", "1"));
    EXPECT_EQ(read_file(path("k.cfg")), original + "PORT_NUMBER\n\t1\n");
    EXPECT_FALSE(path_exists(path("k.cfg.tmp")));

    // A folder in the way of the staging name (a person's, another
    // program's) failed every write: the name is the file's own, so the
    // folder goes, moved aside with what it holds.
    for (uint8_t cached : {0, 1})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        std::filesystem::remove_all(path("k.cfg.tmp.moved-aside"));
        ASSERT_EQ(mkdir(path("k.cfg.tmp").c_str(), 0755), 0);
        write_file(path("k.cfg.tmp/notes"), "mine");
        CONFIG_FILE unblocked("k.cfg", cached, FOLDER_BASE, 0);
        EXPECT_TRUE(unblocked.write(folder, "PORT_NUMBER", cached ? "3" : "2"));
        EXPECT_EQ(read_file(path("k.cfg")), original + "PORT_NUMBER\n\t" + (cached ? "3" : "2") + "\n");
        EXPECT_EQ(read_file(path("k.cfg.tmp.moved-aside/notes")), "mine");
        EXPECT_FALSE(path_exists(path("k.cfg.tmp")));
    }

    // Where the new file cannot be made (here its name would be too long:
    // the staging name is 4 bytes longer), the old one stays whole.
    const std::string longest(253, 'k');
    write_file(path(longest.c_str()), original);
    for (uint8_t cached : {0, 1})
    {
        CONFIG_FILE blocked(longest.c_str(), cached, FOLDER_BASE, 0);
        EXPECT_FALSE(blocked.write(folder, "PORT_NUMBER", "2"));
        EXPECT_EQ(read_file(path(longest.c_str())), original);
        EXPECT_EQ(blocked.problem, "\"" + longest + ".tmp\" is no plain file name of " + std::string(folder.location));
    }
}

TEST_F(ConfigFile, OverlongIdsAndValuesAreCutAsTheReaderCutsThem)
{
    // The reader keeps 79 bytes of an id and 255 of a value; what a write
    // stores must read back as one entry and leave the next one alone.
    const std::string long_a(300, 'a'), long_b(300, 'b'), long_id(80, 'I');
    for (uint8_t cached : {0, 1})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        write_file(path("long.cfg"), "");
        CONFIG_FILE config("long.cfg", cached, FOLDER_BASE, 0);
        ASSERT_TRUE(config.write(folder, "HOST", long_a.c_str()));
        ASSERT_TRUE(config.write(folder, "PORT", "7000"));
        ASSERT_TRUE(config.write(folder, "HOST", long_b.c_str()));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(config.write(folder, long_id.c_str(), std::to_string(i).c_str()));

        CONFIG_FILE again("long.cfg", 0, FOLDER_BASE, 0);
        collected.clear();
        again.read_all(folder, collect, nullptr);
        std::vector<std::string> expected = {"HOST=" + long_b.substr(0, 255), "PORT=7000",
                                             long_id.substr(0, 79) + "=2"};
        if (cached)
            std::sort(expected.begin(), expected.end());
        EXPECT_EQ(collected, expected);
        for (uint8_t reader_cached : {0, 1})
        {
            CONFIG_FILE reader("long.cfg", reader_cached, FOLDER_BASE, 0);
            char value[256];
            EXPECT_TRUE(reader.read(folder, long_id.c_str(), value)) << "found by the id it was written with";
            EXPECT_STREQ(value, "2");
            EXPECT_TRUE(reader.read(folder, "PORT", value));
            EXPECT_STREQ(value, "7000");
        }
    }
}

// A line longer than its field is one entry whatever its length: the
// field keeps its first 79 (id) or 255 (value) bytes, the rest of the line
// is skipped and the entry is marked as cut. Before, the rest was read as
// lines of their own: a 1 MB value made thousands of junk entries, which
// every rewrite kept. Checked in both modes, for the entries read, for
// the cut marks, and for a rewrite, which holds the same ids.
TEST_F(ConfigFile, ALineLongerThanItsFieldIsOneEntryCutToItsField)
{
    const std::string mega(1 << 20, 'v'), v255(255, 'v'), id300(300, 'I');
    std::string wide_line;
    for (int i = 0; i < 300; ++i)
        wide_line += "ac20 ";
    std::string wide_value = "\x01";
    for (int i = 0; i < 50; ++i)  // as many escapes as a line holds
        wide_value += ",20AC";
    struct CASE
    {
        const char* why;
        std::string file;
        std::vector<std::string> entries;  // id=value, in file order
        std::vector<std::string> cut;      // ids of the entries marked cut
    } const cases[] = {
        {"a 1 MB value", "A\n\t" + mega + "\nB\n\tb\n", {"A=" + v255, "B=b"}, {"A"}},
        {"a value of 255 bytes is whole", "A\n\t" + v255 + "\nB\n\tb\n", {"A=" + v255, "B=b"}, {}},
        {"a value of 256 bytes loses one", "A\n\t" + v255 + "w\nB\n\tb\n", {"A=" + v255, "B=b"}, {"A"}},
        {"blanks past the field are no cut", "A\n\t" + v255 + std::string(300, ' ') + "\nB\n\tb\n",
         {"A=" + v255, "B=b"}, {}},
        {"text after blanks past the field is", "A\n\t" + v255 + std::string(300, ' ') + "x\nB\n\tb\n",
         {"A=" + v255, "B=b"}, {"A"}},
        {"a long id line", id300 + "\n\tx\nB\n\tb\n", {id300.substr(0, 79) + "=x", "B=b"}, {id300.substr(0, 79)}},
        {"an id of 80 bytes", id300.substr(0, 80) + "\n\tx\n", {id300.substr(0, 79) + "=x"}, {id300.substr(0, 79)}},
        {"a long comment", "#" + mega + "\nA\n\tx\n", {"A=x"}, {}},
        {"CR line ends", "A\r\t" + mega + "\rB\r\tb\r", {"A=" + v255, "B=b"}, {"A"}},
        {"a long last value without a line end", "B\n\tb\nA\n\t" + mega, {"B=b", "A=" + v255}, {"A"}},
        {"a long last id without a line end", "B\n\tb\n" + mega, {"B=b"}, {}},
        // A line of wide characters ends before the escape that no longer
        // fits: the rest of it is skipped as well.
        {"a long UTF-16 line",
         hx_testing::hex_bytes("fffe 4100 0a00 0900 " + wide_line + "0a00 4200 0a00 0900 6200 0a00"),
         {"A=" + wide_value, "B=b"},
         {"A"}},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", uncached"));
            write_file(path("long.cfg"), c.file);
            std::vector<std::string> entries = c.entries, cut = c.cut;
            if (cached)
            {
                std::sort(entries.begin(), entries.end());
                std::sort(cut.begin(), cut.end());
            }
            CONFIG_FILE config("long.cfg", cached, FOLDER_BASE, 0);
            collected.clear();
            config.read_all(folder, collect, nullptr);
            EXPECT_EQ(collected, entries);
            std::vector<std::string> marked;
            for (const CONFIG_FILE::CONFIG_KEY& key : config.cut_entries(folder))
                marked.push_back(key.id);
            EXPECT_EQ(marked, cut);

            char value[256];
            bool value_cut = true;
            const std::string first = entries[0].substr(0, entries[0].find('='));
            EXPECT_TRUE(config.read(folder, first.c_str(), value, value_cut));
            bool first_value_cut = false;
            for (const CONFIG_FILE::CONFIG_KEY& key : config.cut_entries(folder))
                first_value_cut = first_value_cut || (key.id == first && key.value_cut);
            EXPECT_EQ(value_cut, first_value_cut);

            // A rewrite keeps the entries as read: no more, no other.
            ASSERT_TRUE(config.write(folder, "Z", "z"));
            CONFIG_FILE again("long.cfg", 0, FOLDER_BASE, 0);
            collected.clear();
            again.read_all(folder, collect, nullptr);
            entries.push_back("Z=z");
            EXPECT_EQ(collected, entries);
            EXPECT_LT(read_file(path("long.cfg")).size(), 2048u);
        }
}

// A name is read whole or not at all: one that fits its field exactly is
// given, one a byte too long or far too long (the reader cut it, or it is
// longer than a smaller field) is refused with a line that names the key,
// the file and the length, and nothing of it is given. Before, a reader
// got the first 255 bytes and used them as the name. An entry read whole
// is no longer among the cut ones: its reader has said what it made of it.
TEST_F(ConfigFile, ANameIsReadWholeOrRefused)
{
    using READ = CONFIG_FILE::NAME_READ;
    struct CASE
    {
        const char* why;
        std::string value;  // null-free; "(missing)" writes no entry
        size_t field;
        READ result;
        std::string refusal;
    } const cases[] = {
        {"fits exactly", std::string(255, 'n'), 256, READ::FOUND, ""},
        {"one byte too long", std::string(256, 'n'), 256, READ::TOO_LONG,
         "NAME in names.cfg is longer than 255 bytes"},
        {"far too long", std::string(1 << 20, 'n'), 256, READ::TOO_LONG,
         "NAME in names.cfg is longer than 255 bytes"},
        {"a smaller field, fits", "abcdefg", 8, READ::FOUND, ""},
        {"a smaller field, one byte too long", "abcdefgh", 8, READ::TOO_LONG,
         "NAME in names.cfg is longer than 7 bytes"},
        {"a field larger than the reader's", std::string(256, 'n'), 4096, READ::TOO_LONG,
         "NAME in names.cfg is longer than 255 bytes"},
        {"empty", "", 256, READ::FOUND, ""},
        {"missing", "(missing)", 256, READ::MISSING, ""},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", uncached"));
            write_file(path("names.cfg"),
                       "OTHER\n\tx\n" + (c.value == "(missing)" ? std::string() : "NAME\n\t" + c.value + "\n"));
            CONFIG_FILE config("names.cfg", cached, FOLDER_BASE, 0);
            std::vector<char> name(c.field, 'u');
            std::string refusal = "stale";
            EXPECT_EQ(config.read_name(folder, "NAME", name.data(), name.size(), refusal), c.result);
            EXPECT_EQ(refusal, c.refusal);
            EXPECT_EQ(std::string(name.data()), c.result == READ::FOUND ? c.value : std::string());
            EXPECT_TRUE(config.cut_entries(folder).empty());
        }

    // The cut entries that no reader asked for are still told.
    write_file(path("names.cfg"), "NAME\n\t" + std::string(300, 'n') + "\nNOTE\n\t" + std::string(300, 'o') + "\n");
    CONFIG_FILE config("names.cfg", 1, FOLDER_BASE, 0);
    char name[256];
    std::string refusal;
    EXPECT_EQ(config.read_name(folder, "NAME", name, sizeof name, refusal), READ::TOO_LONG);
    std::vector<std::string> cut;
    for (const CONFIG_FILE::CONFIG_KEY& key : config.cut_entries(folder))
        cut.push_back(key.id);
    EXPECT_EQ(cut, std::vector<std::string>{"NOTE"});
}

// A number is read 64-bit from the start of its text; what is not wholly
// a number is named with its text as written. The largest and smallest
// 64-bit numbers are read; one past them, and a value longer than its
// field, count as missing, as text without a number at its start does.
TEST_F(ConfigFile, ANumberIsNamedByItsText)
{
    const std::string long_number = "1" + std::string(300, '0');
    struct CASE
    {
        const char* why;
        std::string value;
        bool found;
        int64_t number;  // 7 when left as it was
        std::string note;
    } const cases[] = {
        {"a number", "16384", true, 16384, ""},
        {"blanks before it", "  -12", true, -12, ""},
        {"the largest", "9223372036854775807", true, INT64_MAX, ""},
        {"the smallest", "-9223372036854775808", true, INT64_MIN, ""},
        {"one past the largest", "9223372036854775808", false, 7,
         "N \"9223372036854775808\" in numbers.cfg is a number past 64 bits; it counts as missing"},
        {"one past the smallest", "-9223372036854775809", false, 7,
         "N \"-9223372036854775809\" in numbers.cfg is a number past 64 bits; it counts as missing"},
        {"not a number", "big", false, 7, "N \"big\" in numbers.cfg is not a number; it counts as missing"},
        {"empty", "", false, 7, "N \"\" in numbers.cfg is not a number; it counts as missing"},
        {"letters after digits", "2048k", true, 2048,
         "N \"2048k\" in numbers.cfg is not a number; 2048, from its start, is used"},
        {"hexadecimal", "0x10", true, 0, "N \"0x10\" in numbers.cfg is not a number; 0, from its start, is used"},
        {"longer than its field", long_number, false, 7,
         "N in numbers.cfg is longer than 255 bytes; it counts as missing"},
        {"digits past the field behind blanks", "5" + std::string(300, ' ') + "5", false, 7,
         "N in numbers.cfg is longer than 255 bytes; it counts as missing"},
    };
    for (uint8_t cached : {0, 1})
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", uncached"));
            write_file(path("numbers.cfg"), "N\n\t" + c.value + "\n");
            CONFIG_FILE config("numbers.cfg", cached, FOLDER_BASE, 0);
            int64_t number = 7;
            std::string note = "stale";
            EXPECT_EQ(config.read_number(folder, "N", number, note), c.found);
            EXPECT_EQ(number, c.number);
            EXPECT_EQ(note, c.note);
            EXPECT_TRUE(config.cut_entries(folder).empty());
        }
    CONFIG_FILE config("numbers.cfg", 0, FOLDER_BASE, 0);
    int64_t number = 7;
    std::string note = "stale";
    EXPECT_FALSE(config.read_number(folder, "MISSING", number, note));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(note, "");
}

// A key of the owner's with its value typed on its line is no key: a line
// of its own, kept and written back as it stands, in both modes, the last
// line of a file without its line end too. Read as an id, it took the next
// line, often the next key, for its value: the cached rewrite wrote that
// key as the value of a key "PORT_NUMBER = 46643", and the key's value as
// an id.
TEST_F(ConfigFile, AKeyWithItsValueOnItsLineIsALineOfItsOwn)
{
    const char* const owner[] = {"HOST_NAME", "PORT_NUMBER", "THREAD_STACK_SIZE"};
    struct CASE
    {
        const char* why;
        std::string file;
        std::vector<std::string> entries;  // read_all's, sorted
        std::vector<std::string> forms;    // other_forms' of PORT_NUMBER
        std::string rewritten;             // by the cached rewrite
    } const cases[] = {
        {"before the next key", "HOST_NAME\n\th\nPORT_NUMBER = 46643\nTHREAD_STACK_SIZE\n\t4096\n",
         {"HOST_NAME=h", "THREAD_STACK_SIZE=4096"}, {"line PORT_NUMBER = 46643"},
         "HOST_NAME\n\th\nPORT_NUMBER = 46643\nTHREAD_STACK_SIZE\n\t4096\n"},
        {"'=' without blanks, in lower case", "port_number=46643\nHOST_NAME\n\th\n", {"HOST_NAME=h"},
         {"line port_number=46643"}, "HOST_NAME\n\th\nport_number=46643\n"},
        {"':' and a tab", "PORT_NUMBER:\t46643\nHOST_NAME\n\th\n", {"HOST_NAME=h"}, {"line PORT_NUMBER:\t46643"},
         "HOST_NAME\n\th\nPORT_NUMBER:\t46643\n"},
        {"after blanks, the last line without a line end", "HOST_NAME\n\th\n  PORT_NUMBER 46643 ", {"HOST_NAME=h"},
         {"line   PORT_NUMBER 46643 "}, "HOST_NAME\n\th\n  PORT_NUMBER 46643 \n"},
        {"the key in another case is an entry", "Port_Number\n\t46643\nHOST_NAME\n\th\n",
         {"HOST_NAME=h", "Port_Number=46643"}, {"key Port_Number"}, "HOST_NAME\n\th\nPort_Number\n\t46643\n"},
        {"nothing after the '=': an id", "PORT_NUMBER =\n\t46643\n", {"PORT_NUMBER ==46643"}, {},
         "PORT_NUMBER =\n\t46643\n"},
        {"a longer key is another key", "PORT_NUMBERS 1\n\tx\n", {"PORT_NUMBERS 1=x"}, {}, "PORT_NUMBERS 1\n\tx\n"},
        {"a value line is a value", "HOST_NAME\n\tPORT_NUMBER = 1\n", {"HOST_NAME=PORT_NUMBER = 1"}, {},
         "HOST_NAME\n\tPORT_NUMBER = 1\n"},
    };
    for (const CASE& c : cases)
        for (const uint8_t cached : {uint8_t{1}, uint8_t{0}})
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", uncached"));
            write_file(path("typed.cfg"), c.file);
            CONFIG_FILE config("typed.cfg", cached, FOLDER_BASE, 0);
            config.set_owner_keys(owner);
            collected.clear();
            config.read_all(folder, collect, nullptr);
            std::sort(collected.begin(), collected.end());
            EXPECT_EQ(collected, c.entries);
            std::vector<std::string> forms;
            for (const CONFIG_FILE::CONFIG_KEY& form : config.other_forms(folder, "PORT_NUMBER"))
                forms.push_back((form.no_key ? "line " + form.whole : "key " + std::string(form.id)));
            EXPECT_EQ(forms, c.forms);
            char value[CONFIG_FILE::VALUE_SIZE];
            EXPECT_FALSE(config.read(folder, "PORT_NUMBER", value));
            // The cached rewrite puts each in its order; the uncached one
            // keeps it in its place, as a comment.
            if (cached)
                EXPECT_TRUE(config.write_all_keys(folder));
            else
                EXPECT_TRUE(config.write(folder, "Z", "z"));
            const std::string ended = c.file.back() == '\n' ? c.file : c.file + "\n";
            EXPECT_EQ(read_file(path("typed.cfg")), cached ? c.rewritten : ended + "Z\n\tz\n");
        }

    // Without the owner's keys every line but a comment is an id.
    write_file(path("typed.cfg"), cases[0].file);
    CONFIG_FILE plain("typed.cfg", 1, FOLDER_BASE, 0);
    collected.clear();
    plain.read_all(folder, collect, nullptr);
    EXPECT_EQ(collected, (std::vector<std::string>{"HOST_NAME=h", "PORT_NUMBER = 46643=THREAD_STACK_SIZE"}));
}

// What the program could not read stays as the player wrote it when the
// program writes back what it took in its place: a value that is no
// number, or a key in another form, gets no default over it or beside it.
// A value the program read, one it holds only the start of, and a key the
// file holds nothing of are written as always. Before, each got the
// default: "seven" became 0, and "port_number" had a PORT_NUMBER 0 added.
TEST_F(ConfigFile, AValueTheProgramCouldNotReadIsWrittenBackAsWritten)
{
    using namespace std::string_literals;
    const char* const owner[] = {"PORT_NUMBER"};
    struct CASE
    {
        const char* why;
        std::string file;
        std::string written;  // "": the file as it was
    } const cases[] = {
        {"a value in words", "PORT_NUMBER\n\tseven\n", ""},
        {"a number past 64 bits", "PORT_NUMBER\n\t99999999999999999999\n", ""},
        {"an empty value", "PORT_NUMBER\n\t\n", ""},
        {"the key in another case", "port_number\n\t46643\n", ""},
        {"the key with its value on its line", "PORT_NUMBER = 46643\n", ""},
        {"a number with text after it: the number read", "PORT_NUMBER\n\t7000x\n", "PORT_NUMBER\n\t7000\n"},
        {"nothing of the key: the default added", "HOST_NAME\n\th\n", "HOST_NAME\n\th\nPORT_NUMBER\n\t0\n"},
        {"longer than its field: only its start is held", "PORT_NUMBER\n\t" + std::string(300, 'p') + "\n",
         "PORT_NUMBER\n\t0\n"},
        {"a NUL in the value, which a line cannot hold", "PORT_NUMBER\n\tx\0y\n"s, "PORT_NUMBER\n\t0\n"},
    };
    for (const CASE& c : cases)
        for (const uint8_t cached : {uint8_t{1}, uint8_t{0}})
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", uncached"));
            write_file(path("kept.cfg"), c.file);
            CONFIG_FILE config("kept.cfg", cached, FOLDER_BASE, 0);
            config.set_owner_keys(owner);
            // As a program reads and writes back its port.
            int64_t port = 0;
            std::string note;
            if (!config.read_number(folder, "PORT_NUMBER", port, note))
                config.took_in_place(folder, "PORT_NUMBER", uint32_t{0});
            EXPECT_TRUE(config.write(folder, "PORT_NUMBER", static_cast<uint32_t>(port), 0));
            EXPECT_EQ(read_file(path("kept.cfg")), c.written.empty() ? c.file : c.written);
            // And again, as the launcher writes back twice.
            EXPECT_TRUE(config.write(folder, "PORT_NUMBER", static_cast<uint32_t>(port), 0));
            EXPECT_EQ(read_file(path("kept.cfg")), c.written.empty() ? c.file : c.written);
        }

    // A value of the program's own replaces the player's text; from then on
    // the one it took is its own too.
    for (const uint8_t cached : {uint8_t{1}, uint8_t{0}})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        write_file(path("kept.cfg"), "PORT_NUMBER\n\tseven\n");
        CONFIG_FILE config("kept.cfg", cached, FOLDER_BASE, 0);
        int64_t port = 0;
        std::string note;
        EXPECT_FALSE(config.read_number(folder, "PORT_NUMBER", port, note));
        config.took_in_place(folder, "PORT_NUMBER", "0");
        EXPECT_TRUE(config.write(folder, "PORT_NUMBER", "5"));
        EXPECT_EQ(read_file(path("kept.cfg")), "PORT_NUMBER\n\t5\n");
        EXPECT_TRUE(config.write(folder, "PORT_NUMBER", "0"));
        EXPECT_EQ(read_file(path("kept.cfg")), "PORT_NUMBER\n\t0\n");
    }
}

// Something of the file's name that is not a file (a folder) reads as a
// missing file and cannot be replaced; both are kept in problem, with the
// path, for the owner's log. A missing file is no problem, and a load or
// rewrite that works clears it.
TEST_F(ConfigFile, AFolderInPlaceOfTheFileIsAProblemNamedWithItsPath)
{
    const std::string expected = path("folder.cfg") + " is a folder holding 1 item, not a regular file";
    for (uint8_t cached : {0, 1})
    {
        SCOPED_TRACE(cached ? "cached" : "uncached");
        ASSERT_EQ(mkdir(path("folder.cfg").c_str(), 0755), 0);
        write_file(path("folder.cfg/inside"), "kept");
        CONFIG_FILE config("folder.cfg", cached, FOLDER_BASE, 0);
        if (cached)
        {
            char value[256];
            EXPECT_FALSE(config.read(folder, "A", value));
            EXPECT_EQ(config.problem, expected);
        }
        EXPECT_FALSE(config.write(folder, "A", "x"));
        EXPECT_EQ(config.problem, expected);
        EXPECT_EQ(read_file(path("folder.cfg/inside")), "kept");
        EXPECT_FALSE(path_exists(path("folder.cfg.tmp"))) << "the staging file is left";

        std::filesystem::remove_all(path("folder.cfg"));
        CONFIG_FILE missing("folder.cfg", cached, FOLDER_BASE, 0);
        EXPECT_TRUE(missing.read_all_keys(folder, 0));
        EXPECT_EQ(missing.problem, "");
        EXPECT_TRUE(config.write(folder, "A", "x"));
        EXPECT_EQ(config.problem, "");
        EXPECT_EQ(read_file(path("folder.cfg")), "A\n\tx\n");
        std::remove(path("folder.cfg").c_str());
    }
}

namespace
{
    // What holds_settings counted, for a table: what is not zero, the
    // mark first.
    std::string counted(const CONFIG_FILE::CONTENTS& contents)
    {
        using MARK = CONFIG_FILE::MARK;
        std::string said;
        const auto add = [&](const std::string& part) { said += (said.empty() ? "" : ", ") + part; };
        if (contents.mark != MARK::NONE)
            add(contents.mark == MARK::UTF8                  ? "UTF-8 mark"
                : contents.mark == MARK::UTF16_LITTLE_ENDIAN ? "UTF-16 LE mark"
                                                             : "UTF-16 BE mark");
        const std::pair<const char*, uint64_t> counts[] = {
            {"line ends", contents.line_ends}, {"spaces", contents.spaces},
            {"tabs", contents.tabs},           {"NULs", contents.nuls},
            {"form feeds", contents.form_feeds}, {"vertical tabs", contents.vertical_tabs}};
        for (const auto& [what, count] : counts)
            if (count)
                add(what + (" " + std::to_string(count)));
        if (contents.other)
            add("other");
        return said;
    }
}

// A file holds settings where an entry of a key asked about is read, as
// every read of the reader finds it; otherwise what it holds is counted,
// blanks apart from what a person may have written. Keys written as in
// other programs' files ("HOST_NAME=x") hold none: on two lines the second
// is read as the first one's value, an entry of an id nobody reads. Before,
// any id was a setting, and the count of blanks was the caller's own
// second reading of the bytes.
TEST_F(ConfigFile, HoldsSettingsOnlyWhereAKeyAskedAboutIsRead)
{
    using namespace std::string_literals;
    using HELD = CONFIG_FILE::HELD;
    const char* const keys[] = {"HOST_NAME", "PORT_NUMBER"};
    struct CASE
    {
        const char* why;
        std::string file;
        HELD held;
        const char* counted;
    } const cases[] = {
        {"a key", "HOST_NAME\n\tpatch.example\n", HELD::SETTINGS, "other"},
        {"blanks around its id, CR LF", "  HOST_NAME\t\r\n\tx\r\n", HELD::SETTINGS, "spaces 2, other"},
        {"the second key, after a comment", "# mine\n\nPORT_NUMBER\n\t7000\n", HELD::SETTINGS, "other"},
        {"a key among keys in another form", "PORT_NUMBER=4000\n# mine\nHOST_NAME\n\tx\nAUTO=1\n",
         HELD::SETTINGS, "other"},
        {"a key after a UTF-8 mark", "\xEF\xBB\xBFHOST_NAME\n\tx\n", HELD::SETTINGS, "UTF-8 mark, other"},
        {"a key in UTF-16",
         hx_testing::hex_bytes("fffe 4800 4f00 5300 5400 5f00 4e00 4100 4d00 4500 0a00 0900 7800 0a00"),
         HELD::SETTINGS, "UTF-16 LE mark, other"},
        {"keys in another form on one line", "HOST_NAME=127.0.0.1\n", HELD::NO_SETTING, "other"},
        {"keys in another form on two lines", "HOST_NAME=127.0.0.1\nPORT_NUMBER=4000\n", HELD::NO_SETTING, "other"},
        {"keys in another form on two lines, CR LF", "HOST_NAME=127.0.0.1\r\nPORT_NUMBER=4000\r\n", HELD::NO_SETTING,
         "other"},
        {"an entry of another id", "CLUSTER_ID\n\tlive\n", HELD::NO_SETTING, "other"},
        {"ids are case-sensitive", "host_name\n\tx\n", HELD::NO_SETTING, "other"},
        {"a key without its value line", "HOST_NAME\n", HELD::NO_SETTING, "other"},
        {"text after blanks: the count stops there", "\n\n x\n", HELD::NO_SETTING, "line ends 2, spaces 1, other"},
        {"half a UTF-16 unit", hx_testing::hex_bytes("fffe 20"), HELD::NO_SETTING, "UTF-16 LE mark, other"},
        {"a form feed", "\f\n", HELD::NO_SETTING, "line ends 1, form feeds 1"},
        {"a vertical tab", "\v", HELD::NO_SETTING, "vertical tabs 1"},
        {"nothing", "", HELD::BLANK, ""},
        {"blanks and a NUL", " \r\n\t\n\r\0"s, HELD::BLANK, "line ends 3, spaces 1, tabs 1, NULs 1"},
        {"CR LF across two pieces of the read", std::string(65535, ' ') + "\r\n", HELD::BLANK,
         "line ends 1, spaces 65535"},
        {"a UTF-8 mark and a line end", "\xEF\xBB\xBF\n", HELD::BLANK, "UTF-8 mark, line ends 1"},
        {"a UTF-16 mark and CR LF", hx_testing::hex_bytes("fffe 0d00 0a00"), HELD::BLANK,
         "UTF-16 LE mark, line ends 1"},
        {"a big-endian UTF-16 mark and a space", hx_testing::hex_bytes("feff 0020"), HELD::BLANK,
         "UTF-16 BE mark, spaces 1"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        write_file(path("held.cfg"), c.file);
        CONFIG_FILE config("held.cfg", 0, FOLDER_BASE, 0);
        CONFIG_FILE::CONTENTS contents;
        EXPECT_EQ(static_cast<int>(config.holds_settings(folder, keys, &contents)), static_cast<int>(c.held));
        EXPECT_EQ(counted(contents), c.counted);
        EXPECT_EQ(read_file(path("held.cfg")), c.file) << "only read";
    }
    CONFIG_FILE missing("missing.cfg", 0, FOLDER_BASE, 0);
    EXPECT_EQ(static_cast<int>(missing.holds_settings(folder, keys)), static_cast<int>(HELD::UNREAD));
}

namespace
{
    // What a folder holds: each entry's path below it, "/" after a folder
    // and " (link)" after a link (never followed), sorted.
    std::vector<std::string> list_tree(const std::string& root)
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            found.push_back(entry.path().string().substr(root.size() + 1) +
                            (entry.is_symlink() ? " (link)" : entry.is_directory() ? "/" : ""));
        std::sort(found.begin(), found.end());
        return found;
    }

}

// A file in the "config" folder of its root: the folder is named, not
// made, by the file's construction and by every read, so a "data" folder
// found above the program's own is left as it was. The first write makes
// it. What stands at its name is said by the load, and cleared by that
// write and told: a file (someone's settings, copied to the folder's name)
// is moved aside, a link goes and what it names is left as it is. The
// file read through such a link is what the write puts in the new folder.
// Before, the construction made the folder, a file at its name had the
// settings read from and written beside it, and a link had them written
// into the folder it named.
TEST_F(ConfigFile, TheConfigFolderIsMadeByTheFirstWriteNeverByReading)
{
    const std::string config = base + "/config";
    const std::string theirs = base + "/theirs";
    struct CASE
    {
        const char* why;
        std::function<void()> plant;
        std::string problem;  // of the load
        std::string read;     // HOST_NAME as read
        std::string told;     // by the write
    } const cases[] = {
        {"nothing", [] {}, "", "", ""},
        {"a file",
         [&] { write_file(config, "HOST_NAME\n\tcopied\n"); },
         config + " is a file, not a folder",
         "",
         "moved " + config + " aside to " + config + ".moved-aside: a file stood where the settings folder goes"},
        {"a link to someone's folder",
         [&] {
             std::filesystem::create_directories(theirs);
             write_file(theirs + "/launcher.cfg", "HOST_NAME\n\ttheirs\n");
             ASSERT_EQ(symlink(theirs.c_str(), config.c_str()), 0);
         },
         "",
         "theirs",
         "deleted " + config + ": a link to " + theirs + " stood where the settings folder goes"},
        {"a link to nothing",
         [&] { ASSERT_EQ(symlink((base + "/none").c_str(), config.c_str()), 0); },
         config + " is a link to " + base + "/none, which does not exist, not a folder",
         "",
         "deleted " + config + ": a link to " + base + "/none, which does not exist, stood where the settings folder goes"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        c.plant();
        const std::vector<std::string> before = list_tree(base);
        hx_testing::TOLD_REFUSALS told;
        CONFIG_FILE settings("launcher.cfg", 1, FOLDER_BASE, 1);
        EXPECT_TRUE(settings.read_all_keys(settings.folder, 0));
        EXPECT_EQ(settings.problem, c.problem);
        char host[256];
        settings.read(settings.folder, "HOST_NAME", host);
        EXPECT_EQ(host, c.read);
        EXPECT_EQ(list_tree(base), before) << "made by reading";
        EXPECT_TRUE(told.take().empty());

        EXPECT_TRUE(settings.write(settings.folder, "PORT_NUMBER", 7000u, 0)) << settings.problem;
        EXPECT_EQ(settings.problem, "");
        struct stat made{};
        ASSERT_EQ(lstat(config.c_str(), &made), 0);
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(read_file(config + "/launcher.cfg"),
                  c.read.empty() ? "PORT_NUMBER\n\t7000\n" : "HOST_NAME\n\t" + c.read + "\nPORT_NUMBER\n\t7000\n");
        EXPECT_FALSE(path_exists(base + "/launcher.cfg")) << "written beside the folder";
        const std::vector<std::string> lines = told.take();
        EXPECT_EQ(lines, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
        if (c.read == "theirs")
        {
            EXPECT_EQ(list_tree(theirs), std::vector<std::string>{"launcher.cfg"});
            EXPECT_EQ(read_file(theirs + "/launcher.cfg"), "HOST_NAME\n\ttheirs\n");
        }
        if (std::string(c.why) == "a file")
        {
            EXPECT_EQ(read_file(config + ".moved-aside"), "HOST_NAME\n\tcopied\n");
        }
    }
}

// A file that is there but cannot be read (mode 000, as the ordinary user
// who runs the program: root reads it whatever its mode) is never written
// over: a rewrite would replace the entries it holds with the few the
// program wrote, the defaults. The load reads it as empty and says why;
// each write is refused and says that the file is kept. Before, the
// write-back replaced it (mode 644, its keys gone).
TEST_F(ConfigFile, AFileThatCannotBeReadIsNeverWrittenOver)
{
    const std::string kept = "HOST_NAME\n\tpatch.example\nPORT_NUMBER\n\t7000\nCLUSTER_ID\n\tlive\n";
    write_file(path("locked.cfg"), kept);
    ASSERT_EQ(chmod(path("locked.cfg").c_str(), 0), 0);
    ASSERT_TRUE(hx_testing::hand_to_ordinary_user(base));
    const auto child = hx_testing::run_in_child([&] {
        if (!hx_testing::become_ordinary_user())
        {
            std::printf("cannot become the ordinary user\n");
            return;
        }
        for (uint8_t cached : {1, 0})
        {
            CONFIG_FILE config("locked.cfg", cached, FOLDER_BASE, 0);
            if (cached)
            {
                config.read_all_keys(folder, 0);
                std::printf("load: %s\n", config.problem.c_str());
            }
            const bool written = config.write(folder, "PORT_NUMBER", 8000u, 0);
            std::printf("%s write: %d, %d, %s\n", cached ? "cached" : "uncached", written ? 1 : 0,
                        config.kept_unread() ? 1 : 0, config.problem.c_str());
        }
    });
    const std::string file = path("locked.cfg");
    EXPECT_EQ(child.output, "load: " + file + ": Permission denied\n"
                            "cached write: 0, 1, " + file + " could not be read (Permission denied), and is kept as it stands\n"
                            "uncached write: 0, 1, " + file + " could not be read (Permission denied), and is kept as it stands\n");
    struct stat status{};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0u);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(read_file(file), kept);
    EXPECT_FALSE(path_exists(file + ".tmp"));
}

TEST_F(ConfigFile, ProblemsGoToThePlatformStream)
{
    const auto child = hx_testing::run_in_child([&] {
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        CONFIG_FILE config("none.cfg", 0, FOLDER_BASE, 0);
        char value[256];
        config.exists(folder);
        config.read(folder, "A", value);
        config.read(folder, nullptr, value);
        config.write(folder, nullptr, "x");
        config.read_all(folder, nullptr, nullptr);
        write_file(path("one.cfg"), "A\n\tx\n");
        CONFIG_FILE one("one.cfg", 0, FOLDER_BASE, 0);
        one.read(folder, "B", value);
    });
    EXPECT_EQ(child.output,
              "CONFIG_FILE::exists() - open failed\n"
              "CONFIG_FILE::read() - file open failed\n"
              "CONFIG_FILE::read() - invalid ID argument\n"
              "CONFIG_FILE::write() - invalid ID arguments\n"
              "CONFIG_FILE::read_all() - invalid function pointer\n"
              "CONFIG_FILE::read_key() - unexpected end of file\n"
              "CONFIG_FILE::read() - config file entry not found\n");

    // Without options the stream says nothing.
    const auto silent = hx_testing::run_in_child([&] {
        CONFIG_FILE config("none.cfg", 0, FOLDER_BASE, 0);
        config.exists(folder);
    });
    EXPECT_EQ(silent.output, "");
}

// read_all of a file that is not there: uncached it says so and calls back
// for nothing; cached an absent file holds no entries either.
TEST_F(ConfigFile, ReadAllOfAMissingFileCallsBackForNothing)
{
    const auto child = hx_testing::run_in_child([&] {
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        collected.clear();
        CONFIG_FILE uncached("absent_u.cfg", 0, FOLDER_BASE, 0);
        uncached.read_all(folder, collect, nullptr);
        CONFIG_FILE cached("absent_c.cfg", 1, FOLDER_BASE, 0);
        cached.read_all(folder, collect, nullptr);
        std::fflush(stdout);
        std::_Exit(collected.empty() && !path_exists(path("absent_u.cfg")) && !path_exists(path("absent_c.cfg"))
                       ? 0
                       : 1);
    });
    EXPECT_EQ(child.status, 0) << "no call back, and no file made";
    EXPECT_EQ(child.output,
              "CONFIG_FILE::read_all() - file open failed\n"
              "CONFIG_FILE::read_all_keys() - file open failed\n");
}
