// Path splitting, path operations and whole-file helpers.
#include "hxlibs/hxmigration/generic/files.h"
#include "hxlibs/hxmigration/generic/streams.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

using HXMIGRATION::STRING;

// Each path is split twice, once with a drive buffer and once with a null one. All buffers start
// as "junk", so an empty part has to be written as an empty string; a part that was merely skipped
// would still read "junk".
TEST(SplitPath, EveryPartWithAndWithoutADriveBuffer)
{
    struct CASE
    {
        // The rows fix how the splitter decides. A colon makes a drive only as the second
        // character, so "a:" has one and ":abc" has none. The folder runs through the last slash
        // of either kind. In what is left, a further colon also ends the name: "C:dir:file.txt"
        // gives drive "C:", name "dir" and extension ":file.txt". A leading dot starts an
        // extension, which leaves ".hidden" with an empty name.
        const char* path;
        const char *drive, *folder, *name, *extension;
    } cases[] = {
        {"", "", "", "", ""},
        {"C:", "C:", "", "", ""},
        {"C", "", "", "C", ""},
        {"C:\\dir\\file.ext", "C:", "\\dir\\", "file", ".ext"},
        {"data/walk.anm", "", "data/", "walk", ".anm"},
        {"name.tar.gz", "", "", "name.tar", ".gz"},
        {"file.", "", "", "file", "."},
        {".hidden", "", "", "", ".hidden"},
        {"dir/.hidden", "", "dir/", "", ".hidden"},
        {"..", "", "", ".", "."},
        {"a.b/c", "", "a.b/", "c", ""},
        {"dir/sub/", "", "dir/sub/", "", ""},
        {"/", "", "/", "", ""},
        {"a/b\\c.d", "", "a/b\\", "c", ".d"},
        {"a:", "a:", "", "", ""},
        {":abc", "", "", "", ":abc"},
        {"dir/a:b.txt", "", "dir/", "a", ":b.txt"},
        {"C:dir:file.txt", "C:", "", "dir", ":file.txt"},
        {"C:/", "C:", "/", "", ""},
        {"x.y:z.w", "", "", "x", ".y:z.w"},  // the last '.' before the ':' starts the extension
    };
    for (const CASE& c : cases)
    {
        for (bool with_drive : {true, false})
        {
            char drive[8] = "junk", folder[64] = "junk", name[64] = "junk", extension[64] = "junk";
            // The drive capacity stays 8 even when the drive pointer is null, so the null pointer
            // alone must keep the splitter from writing there.
            HXMIGRATION::_splitpath_s(c.path, with_drive ? drive : nullptr, sizeof drive, folder, sizeof folder, name,
                                      sizeof name, extension, sizeof extension);
            if (with_drive)
                EXPECT_STREQ(drive, c.drive) << c.path;
            else
                EXPECT_STREQ(drive, "junk") << c.path;
            EXPECT_STREQ(folder, c.folder) << c.path;
            EXPECT_STREQ(name, c.name) << c.path;
            EXPECT_STREQ(extension, c.extension) << c.path;
            // The drive comes from the table and not from the buffer, which still holds "junk" in
            // the pass without one. Joining "C:", "\dir\", "file" and ".ext" must give the input
            // again, so no character is lost or counted twice.
            EXPECT_EQ(std::string(c.drive) + folder + name + extension, c.path) << "the parts give back the path";
        }
    }
}

TEST(SplitPath, SmallBuffersAreCutAndTerminated)
{
    // Each capacity includes the terminating NUL: 2 bytes hold "C", 4 hold "\di", 3 hold ".e", and
    // 1 holds the terminator alone. The one-byte name is initialised by element because the
    // literal "x" would need two bytes.
    char drive[2] = "x", folder[4] = "xxx", name[1] = {'x'}, extension[3] = "xx";
    HXMIGRATION::_splitpath_s("C:\\dir\\file.ext", drive, sizeof drive, folder, sizeof folder, name, sizeof name,
                              extension, sizeof extension);
    EXPECT_STREQ(drive, "C");
    EXPECT_STREQ(folder, "\\di");
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(extension, ".e");

    // A capacity of 0 leaves the buffer alone; a null path splits as empty.
    char untouched[4] = "abc";
    HXMIGRATION::_splitpath_s("a/b.c", nullptr, 0, untouched, 0, nullptr, 0, nullptr, 0);
    EXPECT_STREQ(untouched, "abc");
    // The same buffer now has room, so the empty folder of a null path is written as a lone
    // terminator over "abc".
    HXMIGRATION::_splitpath_s(nullptr, nullptr, 0, untouched, sizeof untouched, nullptr, 0, nullptr, 0);
    EXPECT_STREQ(untouched, "");
}

TEST(PathOperations, ExtractRemovePathCompare)
{
    const STRING path("C:\\dir\\file.ext");
    struct
    {
        // The bits form a mask: 1 selects drive and folder together, 2 the name, 4 the extension,
        // and the chosen parts are joined in path order. So 6 gives "file.ext" and 7 the whole
        // path. An unknown bit adds nothing: 8 is empty and 9 equals 1.
        uint32_t bits;
        const char* expected;
    } parts[] = {{1, "C:\\dir\\"}, {2, "file"}, {4, ".ext"}, {6, "file.ext"}, {7, "C:\\dir\\file.ext"},
                 {0, ""},          {8, ""},     {9, "C:\\dir\\"}};
    for (const auto& p : parts)
        EXPECT_EQ(HXMIGRATION::extract(path, p.bits), p.expected) << p.bits;

    // No 255-character limit on a part.
    const std::string long_name(1000, 'n');
    EXPECT_EQ(HXMIGRATION::extract(STRING("dir/" + long_name + ".hxa"), 2), long_name);

    // Only drive and folder are dropped. The colon in "dir/a:b.txt" is not in drive position, so
    // it stays in the result, and a path that ends in a slash leaves nothing.
    struct
    {
        const char* path;
        const char* expected;
    } removals[] = {{"C:\\dir\\file.ext", "file.ext"}, {"data/walk.anm", "walk.anm"}, {"dir/sub/", ""},
                    {"dir/a:b.txt", "a:b.txt"}};
    for (const auto& r : removals)
        EXPECT_EQ(HXMIGRATION::remove_path(STRING(r.path)), r.expected) << r.path;

    struct
    {
        const char *a, *b;
        // The result is the offset at which the second path occurs in the first, or -1, with case
        // ignored and both slashes equal. "data\anims" starts after the three characters "C:/",
        // hence 3. An empty second path is found at 0, but an empty first path contains nothing,
        // not even another empty one.
        int32_t expected;
    } compares[] = {{"C:/Data/Anims/x", "data\\anims", 3}, {"xxy", "xy", 1}, {"abc", "abcd", -1},
                    {"abc", "", 0},                        {"", "", -1},     {"", "a", -1},
                    {"a\\B/c", "A/b\\C", 0}};
    for (const auto& c : compares)
        EXPECT_EQ(HXMIGRATION::compare_paths(STRING(c.a), STRING(c.b)), c.expected) << c.a << " / " << c.b;
}

TEST(WholeFiles, LoadSaveAndPresence)
{
    const std::string dir = hx_testing::make_temp_dir("files");
    const std::string empty = dir + "/empty", data = dir + "/data", missing = dir + "/missing";
    hx_testing::write_file(empty, "");

    // 99 is a marker that no load here would produce, so the checks can tell a size that was set
    // to 0 from one that was never written.
    size_t size = 99;
    unsigned char* bytes = HXMIGRATION::load_binary(empty.c_str(), &size);
    // An empty file still gives a buffer, which is how a caller tells it from a missing one. The
    // caller owns the buffer and frees it with delete[].
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] bytes;

    size = 99;
    EXPECT_EQ(HXMIGRATION::load_binary(missing.c_str(), &size), nullptr);
    EXPECT_EQ(size, 99u);  // untouched
    // A folder opens for reading on Linux but is no file to load.
    EXPECT_EQ(HXMIGRATION::load_binary(dir.c_str(), &size), nullptr);
    EXPECT_EQ(size, 99u);

    // The payload begins with a NUL, so its length of 5 is given explicitly; taken as C text it
    // would be empty. It also holds the byte FF, which must come back unchanged.
    const std::string payload("\x00\x01\xFF z", 5);
    HXMIGRATION::save_binary(data.c_str(), payload.data(), payload.size());
    // The size pointer may be null. The caller then has to know the length itself, as the
    // comparison below does with payload.size().
    bytes = HXMIGRATION::load_binary(data.c_str(), nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), payload.size()), payload);
    delete[] bytes;
    HXMIGRATION::save_binary(data.c_str(), "ab", 2);  // replaces, not appends
    EXPECT_EQ(hx_testing::read_file(data), "ab");

    EXPECT_TRUE(HXMIGRATION::file_exists(data.c_str()));
    EXPECT_TRUE(HXMIGRATION::file_writeable(data.c_str()));
    EXPECT_FALSE(HXMIGRATION::file_exists(missing.c_str()));
    EXPECT_FALSE(HXMIGRATION::file_writeable(missing.c_str()));
    EXPECT_FALSE(hx_testing::path_exists(missing)) << "file_writeable must create nothing";
}

// Every open of the porting layer (whole files, presence tests, the
// binary streams, a string's file) takes only a regular file, and meets
// anything else as a file that is not there without waiting: a pipe at the
// path held the open until someone wrote to it, and a write into it
// reached whoever read it.
TEST(WholeFiles, AnythingButARegularFileIsAFileThatIsNotThere)
{
    using hx_testing::SPECIAL;
    const std::string dir = hx_testing::make_temp_dir("files_special");
    for (const SPECIAL kind : hx_testing::special_kinds())
        hx_testing::plant_special(kind, dir + "/" + hx_testing::special_name(kind));
    struct CALL
    {
        const char* name;
        // True means that the caller believes it got a file. Each entry reduces its function to
        // that one answer, so that a single loop can try every call on every kind.
        std::function<bool(const char*)> opened;  // what the caller sees of the open
    } const calls[] = {
        {"file_exists", [](const char* path) { return HXMIGRATION::file_exists(path); }},
        {"file_writeable", [](const char* path) { return HXMIGRATION::file_writeable(path); }},
        {"load_binary",
         [](const char* path) {
             size_t size = 0;
             unsigned char* bytes = HXMIGRATION::load_binary(path, &size);
             delete[] bytes;
             return bytes != nullptr;
         }},
        {"STRING::load", [](const char* path) { return STRING().load(path); }},
        {"INPUT_STREAM", [](const char* path) { return HXMIGRATION::INPUT_STREAM(path).is_open(); }},
        {"OUTPUT_STREAM", [](const char* path) { return HXMIGRATION::OUTPUT_STREAM(path).is_open(); }},
        {"STRING::write", [](const char* path) { return STRING("bytes").write(STRING(path)); }},
        {"save_binary",
         [](const char* path) {
             HXMIGRATION::save_binary(path, "bytes", 5);
             // With no result to inspect, this call is judged by what it does to the path: the
             // checks on entry types and on the folder's content further down would show a
             // replaced entry or a changed file.
             return false;  // it reports nothing
         }},
    };
    // The calls run under run_bounded because an open that waits would otherwise hang the whole
    // test. Such a wait comes back as HELD_STATUS, together with the output printed up to then.
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        for (const SPECIAL kind : hx_testing::special_kinds())
            for (const CALL& call : calls)
            {
                const std::string path = dir + "/" + hx_testing::special_name(kind);
                if (call.opened(path.c_str()))
                    std::printf("%s opened the %s\n", call.name, hx_testing::special_name(kind));
                // Flushing after each call gets earlier lines out of the stdio buffer, so they are
                // not lost if a later call never returns.
                std::fflush(stdout);
            }
        std::printf("done\n");
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "an open waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    // Exactly this text means two things: no call printed an "opened" line, and the loops ran to
    // their end.
    EXPECT_EQ(run.output, "done\n");
    for (const SPECIAL kind : hx_testing::special_kinds())
        EXPECT_EQ(hx_testing::entry_type(dir + "/" + hx_testing::special_name(kind)), hx_testing::planted_type(kind))
            << hx_testing::special_name(kind) << " was replaced";
    // The folder kind has a file inside, and the writing calls aimed at the folder must leave its
    // content as it was.
    EXPECT_EQ(hx_testing::read_file(dir + "/folder/inside"), "kept");

    // A link to a regular file is followed, as before.
    hx_testing::write_file(dir + "/target", "abc");
    // The link text is relative, so it is resolved from the folder that holds the link and not
    // from the working directory of the test.
    ASSERT_EQ(symlink("target", (dir + "/link").c_str()), 0);
    EXPECT_TRUE(HXMIGRATION::file_exists((dir + "/link").c_str()));
    STRING text;
    EXPECT_TRUE(text.load((dir + "/link").c_str()));
    // load appends a NUL to the text, so the string holds four bytes here. Going through c_str()
    // stops at that NUL and compares only "abc".
    EXPECT_EQ(std::string(text.c_str()), "abc");
}
