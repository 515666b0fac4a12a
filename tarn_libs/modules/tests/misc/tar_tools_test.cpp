// Unpacking tar and gzip archives: the system's own cases, every hostile
// archive we know of refused without a byte written outside the target,
// the same trees GNU tar makes from its own archives, the writer, and the
// path helpers.
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include "tarn_libs/platform/code/data_file.h"
#include "host/log_file.h"
#include "testing/special_files.h"
#include "testing/tar_builder.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;
using tar_builder::ENTRY;

namespace
{
    // The process umask can only be read by setting it, so it is set to 0 and put back at once.
    // For that moment the whole process has no mask, so no other thread should be creating files
    // meanwhile.
    mode_t current_umask()
    {
        const mode_t mask = umask(0);
        umask(mask);
        return mask;
    }

    // Every item below root, as "name/" for folders, "name -> target" for
    // links and "name [mode] = bytes" for files (mode only when it is not
    // what new files get), in name order.
    std::vector<std::string> tree(const std::string& root)
    {
        // The mode a new file gets under the current mask: with umask 022 it is 0666 & ~022 =
        // 0644. It is worked out on each call because SameTreesAsGnuTar changes the mask while it
        // runs.
        const mode_t plain = 0666 & ~current_umask();
        std::vector<std::string> items;
        // A missing root gives an empty list rather than an error from the iterator, so it looks
        // the same as an empty folder here.
        if (!fs::exists(root))
            return items;
        // The iterator does not descend through links to folders by default, so such a link is one
        // item and what lies behind it is not listed.
        for (const fs::directory_entry& item : fs::recursive_directory_iterator(root))
        {
            const std::string name = item.path().lexically_relative(root).string();
            struct stat status;
            // With stat a link would be described as the file or folder it points at; lstat keeps
            // it a link, which the tests on planted links rely on.
            lstat(item.path().c_str(), &status);
            if (S_ISLNK(status.st_mode))
                items.push_back(name + " -> " + fs::read_symlink(item.path()).string());
            else if (S_ISDIR(status.st_mode))
                items.push_back(name + "/");
            else
            {
                std::string line = name;
                // The mask 07777 takes in the set-id and sticky bits as well as the permissions,
                // so a set-id bit that survived an unpack would show in the line.
                if ((status.st_mode & 07777) != plain)
                {
                    char mode[16];
                    std::snprintf(mode, sizeof mode, " [%04o]", status.st_mode & 07777);
                    line += mode;
                }
                const std::string bytes = read_file(item.path());
                // Content of up to 40 bytes is shown as it is, anything longer only by its length:
                // 1000 bytes become "big = 1000 bytes". Two long files of the same size look equal
                // here, so tests that care about their content also compare it with read_file.
                line += " = " + (bytes.size() <= 40 ? bytes : std::to_string(bytes.size()) + " bytes");
                items.push_back(line);
            }
        }
        // Directory order is not defined, so the lines are sorted. Expected lists have to be
        // written in plain byte order of the whole lines, capitals before small letters.
        std::sort(items.begin(), items.end());
        return items;
    }

    // A path that cannot be set is reported as a test failure, but the folder is returned all the
    // same, so the caller goes on with whatever it then holds.
    DISK_MANAGER folder_at(const std::string& path)
    {
        DISK_MANAGER folder;
        EXPECT_TRUE(folder.set_path(path.c_str())) << path;
        return folder;
    }

    // A work folder for archives, a fresh target beside an "outside" folder
    // whose content must never change, and a clean limit setting.
    class TarTools : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Links in the path of the temporary folder are resolved first, because tests compare
            // base with the paths the library reports in its messages and through get_path_string.
            base = fs::canonical(hx_testing::make_temp_dir("tar")).string();
            for (const char* name : {"work", "outside", "target"})
                fs::create_directory(base + "/" + name);
            // expect_outside_untouched compares this content, so an archive that overwrites an
            // existing file outside the target is noticed as well as one that adds a new file.
            write_file(base + "/outside/victim", "untouched");
            work = folder_at(base + "/work");
            target = folder_at(base + "/target");
            // The limits are static and shared by every unpack in the process. Here 0 means that
            // no output limit is set and output_limit works one out from the compressed size.
            TAR_TOOLS_LIMITS::max_output_bytes = 0;
            TAR_TOOLS_LIMITS::max_entries = 500000;
        }
        void TearDown() override
        {
            // Tests lower these limits and do not put them back themselves, so they are reset here
            // for tests that do not use this fixture.
            TAR_TOOLS_LIMITS::max_output_bytes = 0;
            TAR_TOOLS_LIMITS::max_entries = 500000;
        }

        // Unpacks tar bytes into the target; files_unpacked goes to files.
        bool unpack(const std::string& bytes, uint32_t* files = nullptr)
        {
            write_file(base + "/work/update.tar", bytes);
            TAR_FILE tar;
            EXPECT_TRUE(tar.open_tar_file("update.tar", work));
            const bool ok = tar.unpack_all_files(target);
            // The count is passed on after a refusal too: EntryCountIsCapped reads the 4 files
            // that were written before the fifth entry failed the unpack.
            if (files)
                *files = tar.files_unpacked;
            EXPECT_TRUE(tar.close_tar_file());
            return ok;
        }

        // Checks that base holds its three folders and nothing more, that the victim file is as
        // SetUp wrote it, and that work is empty. The last part means a caller must first remove
        // the update.tar that the tar file route leaves in work.
        void expect_outside_untouched()
        {
            std::vector<std::string> top;
            for (const fs::directory_entry& item : fs::directory_iterator(base))
                top.push_back(item.path().filename().string());
            std::sort(top.begin(), top.end());
            EXPECT_EQ(top, (std::vector<std::string>{"outside", "target", "work"}));
            EXPECT_EQ(tree(base + "/outside"), std::vector<std::string>{"victim = untouched"});
            EXPECT_EQ(tree(base + "/work"), std::vector<std::string>{});
        }

        std::string base;
        DISK_MANAGER work, target;
    };

    // Builds an entry that tests then alter field by field. The type defaults to '0', a regular
    // file in the tar format, and the mode to 0644, which has no execute bit.
    ENTRY spec(const std::string& name, const std::string& data = "", char type = '0', uint32_t mode = 0644)
    {
        ENTRY entry;
        entry.name = name;
        entry.data = data;
        entry.type = type;
        entry.mode = mode;
        return entry;
    }

    // Repeats the alphabet, so byte i is 'a' + i % 26. A 512-byte block is not a multiple of 26
    // (19 * 26 = 494, 18 left over), so a block that is lost, doubled or out of place shifts the
    // letters and a comparison of the content fails.
    std::string numbered_bytes(size_t count)
    {
        std::string bytes(count, '\0');
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        return bytes;
    }

    // The ways an archive reaches the target: a tar file through TAR_FILE,
    // or TAR_STREAM fed gzip data whole or in uneven pieces (headers and
    // data split anywhere), or fed the plain tar a byte at a time. Every
    // table below must give the same trees and refusals each way.
    enum class ROUTE
    {
        TAR_FILE_ROUTE,
        STREAM_WHOLE,
        STREAM_PIECES,
        STREAM_PLAIN_BYTES,
    };

    class TarUnpack : public TarTools, public ::testing::WithParamInterface<ROUTE>
    {
    protected:
        // Hides the unpack of TarTools, which is not virtual, so the bodies of the TEST_P tests
        // take the route given by the parameter while TEST_F tests keep the plain one.
        bool unpack(const std::string& bytes, uint32_t* files = nullptr)
        {
            if (GetParam() == ROUTE::TAR_FILE_ROUTE)
                return TarTools::unpack(bytes, files);
            const std::string sent = GetParam() == ROUTE::STREAM_PLAIN_BYTES ? bytes : tar_builder::gzip(bytes);
            // The stream is told the size of what is really sent, gzip or plain, since its output
            // limit is derived from a compressed size.
            TAR_STREAM stream(target, sent.size());
            const uint8_t* at = reinterpret_cast<const uint8_t*>(sent.data());
            size_t left = sent.size();
            bool ok = true;
            // Feeding ends at the first refusal. An empty plain archive never enters the loop and
            // goes straight to finish, which has to accept it.
            for (size_t step = 0; ok && left > 0; ++step)
            {
                // The uneven pieces run from 1 to 701 bytes. Steps 0, 1 and 2 give 1, 38 and 75
                // bytes, step 18 gives 667, and step 19 wraps to 703 % 701 + 1 = 3. The cuts
                // therefore fall at changing places in the gzip header, the compressed data and
                // the trailer.
                const size_t piece = GetParam() == ROUTE::STREAM_WHOLE        ? left
                                     : GetParam() == ROUTE::STREAM_PLAIN_BYTES ? 1
                                                                               : std::min(left, 1 + step * 37 % 701);
                ok = stream.feed(at, piece);
                at += piece;
                left -= piece;
            }
            // finish is called only when every piece was taken. It is what notices data that
            // merely stops too early, as no single piece shows that.
            ok = ok && stream.finish();
            if (files)
                *files = stream.files_unpacked();
            // The boolean results and the recorded failure have to agree on every archive in the
            // tables, so a refusal without a reason, or a reason without a refusal, fails the
            // test.
            EXPECT_EQ(ok, stream.failure() == TAR_STREAM::FAILURE::NONE);
            return ok;
        }
    };

    // googletest builds test names from this text and accepts only letters, digits and underscores
    // there. The "?" is no valid name, so a route added to the enum needs its own case here.
    std::string route_name(const ::testing::TestParamInfo<ROUTE>& info)
    {
        switch (info.param)
        {
        case ROUTE::TAR_FILE_ROUTE:
            return "TarFile";
        case ROUTE::STREAM_WHOLE:
            return "StreamWhole";
        case ROUTE::STREAM_PIECES:
            return "StreamPieces";
        case ROUTE::STREAM_PLAIN_BYTES:
            return "StreamPlainBytes";
        }
        return "?";
    }
}

// Each TEST_P of TarUnpack runs once per route listed here, four times in all. A route missing
// from this list is not tested, even if unpack handles it.
INSTANTIATE_TEST_SUITE_P(Routes, TarUnpack,
                         ::testing::Values(ROUTE::TAR_FILE_ROUTE, ROUTE::STREAM_WHOLE, ROUTE::STREAM_PIECES,
                                           ROUTE::STREAM_PLAIN_BYTES),
                         route_name);

TEST_P(TarUnpack, GoodArchivesUnpackToTheirTrees)
{
    using namespace tar_builder;
    const std::string thousand = numbered_bytes(1000);
    // This path is 60 + 1 + 70 + 1 + 8 = 140 bytes long, more than the 100 bytes of a header's
    // name field, so it can only arrive through a long name record or a pax record.
    const std::string long_path = std::string(60, 'p') + "/" + std::string(70, 'q') + "/file.txt";
    ENTRY prefixed = spec("name.txt", "P");
    prefixed.prefix = "deep/under/a/prefix";
    // The header itself carries just the first 100 bytes of the path. If the record before it were
    // ignored, the file would land under this shortened name and the tree would differ.
    ENTRY truncated = spec(long_path.substr(0, 100), "L");
    struct CASE
    {
        const char* why;
        std::string archive;
        uint32_t files;
        std::vector<std::string> tree;
    };
    // The files column counts regular files written, not folders, devices or records, and a name
    // written twice counts twice. In the case of 1000 bytes the data fills two blocks, 1024 bytes
    // with 24 of padding, so the next header starts 512 + 1024 = 1536 bytes after the first one.
    const CASE cases[] = {
        {"a folder entry makes nothing that the file under it does not",
         folder("skins/") + file("skins/a/b.txt", "B") + end(), 1, {"skins/", "skins/a/", "skins/a/b.txt = B"}},
        {"backslashes separate folders", file("data\\config.cfg", "C") + end(), 1, {"data/", "data/config.cfg = C"}},
        {"'..' inside the path: the folder before it is made on the way", file("x/../z/y.txt", "Y") + end(), 1,
         {"x/", "z/", "z/y.txt = Y"}},
        {"1000 bytes: two blocks read, the next header found after the padding",
         file("big", thousand) + file("next", "N") + end(), 2, {"big = 1000 bytes", "next = N"}},
        {"an empty file in the middle does not end the archive",
         file("a", "") + file("b", "B") + end(), 2, {"a = ", "b = B"}},
        {"empty folders are made", folder("empty/") + folder("./also/") + end(), 0, {"also/", "empty/"}},
        {"GNU tar's './' entries", folder("./") + folder("./a/") + file("./a/f", "F") + end(), 1, {"a/", "a/f = F"}},
        {"old-style folder: a NUL-type name ending with '/'", entry(spec("old/", "", '\0')) + file("old/f", "F") + end(),
         1, {"old/", "old/f = F"}},
        {"a later entry of the same name replaces the file", file("f", "first") + file("f", "second") + end(), 2,
         {"f = second"}},
        {"devices and pipes are passed over", entry(spec("dev", "", '3')) + entry(spec("fifo", "", '6')) +
                                                  file("after", "A") + end(), 1, {"after = A"}},
        {"global records are passed over", entry(spec("pax_global_header", pax_record("comment", "hi"), 'g')) +
                                               file("f", "F") + end(), 1, {"f = F"}},
        {"GNU long name", long_name(long_path) + entry(truncated) + end(), 1,
         {std::string(60, 'p') + "/", std::string(60, 'p') + "/" + std::string(70, 'q') + "/", long_path + " = L"}},
        {"pax path", pax(pax_record("path", long_path)) + entry(truncated) + end(), 1,
         {std::string(60, 'p') + "/", std::string(60, 'p') + "/" + std::string(70, 'q') + "/", long_path + " = L"}},
        {"pax size beats the header's", pax(pax_record("size", "3")) + [] { ENTRY e = spec("s", "abc");
                                            e.stated_size = 0; return header(e) + padded("abc"); }() + end(), 1,
         {"s = abc"}},
        {"ustar prefix", entry(prefixed) + end(), 1,
         {"deep/", "deep/under/", "deep/under/a/", "deep/under/a/prefix/", "deep/under/a/prefix/name.txt = P"}},
        {"the first zero block ends the archive", file("a", "A") + std::string(512, '\0') + file("b", "B") + end(), 1,
         {"a = A"}},
        {"an archive may end without zero blocks", file("a", "A"), 1, {"a = A"}},
        {"nothing at all", "", 0, {}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Each case starts from an empty target, as files left by the case before would otherwise
        // appear in its tree.
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        // No case expects 99, so a count that was never written back shows up as a mismatch, also
        // where the right answer is 0.
        uint32_t files = 99;
        EXPECT_TRUE(unpack(c.archive, &files));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(tree(base + "/target"), c.tree);
    }
}

TEST_P(TarUnpack, ExecutablesStayExecutableAndNeverSetId)
{
    using namespace tar_builder;
    // The modes stored here and the modes expected below differ on purpose. The game inside
    // Contents/MacOS has no execute bit in the archive and still gets 0755. The set-id bits of
    // 06755 and the group write bit of 0775 are dropped, 0700 stays as it is, and the 0600 of
    // data.txt becomes the mode of any new file.
    const std::string archive = file("Game.app/Contents/MacOS/game", "G", 0644) + file("bin/client", "C", 0755) +
                                file("bin/owner_only", "O", 0700) + file("bin/setuid", "S", 06755) +
                                file("bin/group_write", "W", 0775) + file("data.txt", "D", 0600) + end();
    ASSERT_TRUE(unpack(archive));
    EXPECT_EQ(tree(base + "/target"),
              (std::vector<std::string>{"Game.app/", "Game.app/Contents/", "Game.app/Contents/MacOS/",
                                        "Game.app/Contents/MacOS/game [0755] = G", "bin/", "bin/client [0755] = C",
                                        "bin/group_write [0755] = W", "bin/owner_only [0700] = O",
                                        "bin/setuid [0755] = S", "data.txt = D"}));
}

TEST_P(TarUnpack, HostileArchivesAreRefusedWithoutWritingOutside)
{
    using namespace tar_builder;
    ENTRY bad_sum = spec("a", "A");
    bad_sum.bad_checksum = true;
    ENTRY letter_size = spec("a", "A");
    letter_size.size_field = "0000000001x ";
    ENTRY nine = spec("a", "A");
    // The size field is octal text, so 9 is not a digit in it. Reading on or stopping at the 9
    // would give some size and put the next header in the wrong place.
    nine.size_field = "00000000009 ";
    ENTRY base256 = spec("a", "A");
    // The length 12 is passed because the text contains NUL bytes and would otherwise end after
    // the first byte. The high bit of that first byte marks a binary size, here the value 1: a
    // harmless size, so it is the notation itself that is refused.
    base256.size_field = std::string("\x80\0\0\0\0\0\0\0\0\0\0\x01", 12);
    ENTRY beyond = spec("big", "x");
    // The header announces 1048576 bytes while a single padded block follows it, so the size has
    // to be checked against what is really there.
    beyond.stated_size = 1 << 20;
    ENTRY huge = spec("huge", "x");
    // Eleven octal sevens are 8^11 - 1 = 8589934591 bytes, the largest value the text form of the
    // field can hold, and too large for 32 bits.
    huge.size_field = "77777777777 ";
    // The header announces 2000 bytes and 700 follow, so the data ends inside the second of its
    // four blocks.
    const std::string cut_entry = header(spec("cut", numbered_bytes(2000))) + numbered_bytes(700);
    struct CASE
    {
        const char* why;
        std::string archive;
    };
    // Each archive holds one fault, and most would be valid without it. Where the size is 2^64 -
    // 1, rounding up to whole blocks in 64 bits would wrap: adding 511 gives 510, which is no
    // block at all, so the size has to be refused before such a sum. Where the header size is too
    // large and the pax size fits, the header is still refused, although the pax size is the one
    // that counts.
    const CASE cases[] = {
        {"climbs out with '..'", file("../outside/evil", "E") + end()},
        {"climbs out deeper inside", file("a/b/../../../outside/evil", "E") + end()},
        {"climbs out with backslashes", file("a\\..\\..\\outside\\evil", "E") + end()},
        {"absolute path", file(base + "/outside/evil", "E") + end()},
        {"absolute path written with a backslash", file("\\tmp\\evil", "E") + end()},
        {"symbolic link", entry(spec("link", "", '2')) + end()},
        {"hard link", entry(spec("link", "", '1')) + end()},
        {"file through a link named earlier", entry(spec("l", "", '2')) + file("l/evil", "E") + end()},
        {"empty path component", file("a//b", "B") + end()},
        {"component longer than a file name may be", long_name(std::string(256, 'c')) + file("c", "C") + end()},
        {"a file named '..'", file("a/..", "E") + end()},
        {"a file that is the target itself", file(".", "E") + end()},
        {"header checksum off by one", entry(bad_sum) + end()},
        {"a letter in the size", entry(letter_size) + end()},
        {"the digit 9 in an octal size", entry(nine) + end()},
        {"base-256 size", entry(base256) + end()},
        {"size beyond the bytes left", header(beyond) + padded("x") + end()},
        {"size of 8 GB", header(huge) + padded("x") + end()},
        {"header size beyond the bytes left, pax size within",
         pax(pax_record("size", "1")) + header(beyond) + padded("x") + end()},
        {"data cut short", cut_entry},
        {"half a header at the end", file("a", "A") + std::string(300, 'g')},
        {"long name beyond what an entry may hold", long_name(std::string(1100, 'n')) + file("n", "N") + end()},
        {"pax path beyond what an entry may hold", pax(pax_record("path", std::string(1100, 'n'))) + file("n", "N") + end()},
        {"malformed pax record", pax("99 path=x\n") + file("n", "N") + end()},
        {"pax record of length 0", pax("00 path=../outside/evil\n") + file("n", "N") + end()},
        {"pax size beyond the bytes left", pax(pax_record("size", "99999")) + file("n", "N") + end()},
        {"pax size of 2^64 - 1", pax(pax_record("size", "18446744073709551615")) + file("n", "N") + end()},
        {"sparse file", entry(spec("sparse", "S", 'S')) + end()},
        {"a file where a folder must go", file("a", "A") + file("a/b", "B") + end()},
        {"a file over a folder", folder("d/") + file("d", "D") + end()},
        {"a name with 129 levels", file([] { std::string p; for (int i = 0; i < 129; ++i) p += "d/"; return p + "f"; }(), "F") + end()},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        EXPECT_FALSE(unpack(c.archive));
        // expect_outside_untouched wants an empty work folder. On the stream routes there is no
        // such file, and removing a missing file is no error.
        fs::remove(base + "/work/update.tar");
        expect_outside_untouched();
        // Entries ahead of the fault may stay in the target, as "a" does when "a/b" follows it.
        // What must not appear, even inside the target, is an item with "evil" in its name, such
        // as a climbing path cut down to its last part.
        for (const std::string& item : tree(base + "/target"))
            EXPECT_EQ(item.find("evil"), std::string::npos) << item;
    }
}

TEST_P(TarUnpack, LinksAlreadyInTheTargetAreNeverFollowed)
{
    using namespace tar_builder;
    // The two links stand for two ways out of the target: a folder on the way to the file, and the
    // file name itself.
    fs::create_directory_symlink(base + "/outside", base + "/target/sub");
    fs::create_symlink(base + "/outside/victim", base + "/target/file.txt");

    // The folder link is refused rather than replaced. The tree at the end still lists sub as a
    // link, and the outside folder has no new file.
    EXPECT_FALSE(unpack(file("sub/evil", "E") + end()));
    // A file of the same name as a link replaces the link, not its target.
    EXPECT_TRUE(unpack(file("file.txt", "new") + end()));
    fs::remove(base + "/work/update.tar");
    expect_outside_untouched();
    EXPECT_EQ(tree(base + "/target"), (std::vector<std::string>{"file.txt = new", "sub -> " + base + "/outside"}));
}

TEST_P(TarUnpack, EntryCountIsCapped)
{
    using namespace tar_builder;
    std::string archive;
    for (int i = 0; i < 5; ++i)
        archive += file("f" + std::to_string(i), "x");
    archive += end();
    // The limit is inclusive: with 5 allowed, an archive of exactly 5 entries unpacks, and the end
    // section does not count as an entry.
    TAR_TOOLS_LIMITS::max_entries = 5;
    EXPECT_TRUE(unpack(archive));
    TAR_TOOLS_LIMITS::max_entries = 4;
    uint32_t files = 0;
    EXPECT_FALSE(unpack(archive, &files));
    // With 4 allowed, f0 to f3 are written and the fifth header fails the unpack. Files already
    // written stay counted and are not taken back.
    EXPECT_EQ(files, 4u);
}

TEST_F(TarTools, ReadHeaderStepsThroughEntries)
{
    using namespace tar_builder;
    // The first entry has its true name of 150 bytes in a long name record and 100 other letters
    // in its header, so the test can tell which of the two read_header reports. The device after
    // the folder is there to be passed over.
    write_file(base + "/work/update.tar", long_name(std::string(150, 'n')) + file(std::string(100, 't'), "1234") +
                                              folder("dir/") + entry(spec("dev", "", '4')) + file("last", "") + end());
    TAR_FILE tar;
    EXPECT_FALSE(tar.read_header());  // nothing open
    // unpack_all_files depends on an open archive just as read_header does. Without one it returns
    // false.
    EXPECT_FALSE(tar.unpack_all_files(target));
    ASSERT_TRUE(tar.open_tar_file("update.tar", work));
    ASSERT_TRUE(tar.read_header());
    // One call consumed both the long name record and the header it belongs to. The record is not
    // reported as an entry of its own.
    EXPECT_EQ(std::string(tar.entry_name), std::string(150, 'n'));
    EXPECT_EQ(tar.entry_size, 4u);
    EXPECT_EQ(tar.entry_kind, TAR_ENTRY_KIND::FILE);
    ASSERT_TRUE(tar.unpack_file(target));
    EXPECT_FALSE(tar.unpack_file(target));  // the data is read once
    ASSERT_TRUE(tar.read_header());
    EXPECT_STREQ(tar.entry_name, "dir/");
    EXPECT_EQ(tar.entry_kind, TAR_ENTRY_KIND::FOLDER);
    // This single call steps over the device entry and stops at the file after it, so a caller of
    // read_header sees only files and folders here.
    ASSERT_TRUE(tar.read_header());
    EXPECT_STREQ(tar.entry_name, "last");
    EXPECT_EQ(tar.entry_size, 0u);
    // The end of the archive gives false, the same result as a failure.
    EXPECT_FALSE(tar.read_header());
    EXPECT_EQ(read_file(base + "/target/" + std::string(150, 'n')), "1234");

    // An entry not unpacked: its data is skipped, not read as a header.
    ASSERT_TRUE(tar.open_tar_file("update.tar", work));
    ASSERT_TRUE(tar.read_header());
    EXPECT_EQ(tar.entry_size, 4u);
    // The four bytes of the first file occupy a whole block of 512, and read_header has to skip
    // all of it. Skipping just entry_size bytes would put the next header in the middle of the
    // padding.
    ASSERT_TRUE(tar.read_header());
    EXPECT_STREQ(tar.entry_name, "dir/");
}

TEST_F(TarTools, UngzipWritesTheDataOrFails)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string data = numbered_bytes(300000);
    // Every third byte is random, which leaves about 100000 bytes that cannot be compressed away.
    // The packed file is therefore large, and a cut or a changed byte at its middle falls well
    // inside the compressed data.
    for (size_t i = 0; i < data.size(); i += 3)
        data[i] = static_cast<char>(random());
    const std::string packed = tar_builder::gzip(data);
    write_file(base + "/work/good.gz", packed);
    EXPECT_TRUE(ungzip_file("good.gz", "out", work));
    EXPECT_EQ(read_file(base + "/work/out"), data);

    // Not gzip data: copied as it is.
    write_file(base + "/work/plain", "plain bytes");
    // The same output name held 300000 bytes a moment ago. Finding just these 11 bytes afterwards
    // shows that the old content is cut off and not merely overwritten at the front.
    EXPECT_TRUE(ungzip_file("plain", "out", work));
    EXPECT_EQ(read_file(base + "/work/out"), "plain bytes");

    // Two members one after the other, as gzip itself reads them.
    write_file(base + "/work/two.gz", tar_builder::gzip("first ") + tar_builder::gzip("second"));
    EXPECT_TRUE(ungzip_file("two.gz", "out", work));
    EXPECT_EQ(read_file(base + "/work/out"), "first second");

    struct CASE
    {
        const char* why;
        std::string bytes;
    };
    std::string bad_crc = packed;
    // A gzip member ends with four bytes of CRC-32 and four bytes of length. The sixth byte from
    // the end belongs to the CRC, and the last byte, changed below, to the length.
    bad_crc[bad_crc.size() - 6] ^= 0x01;
    std::string bad_length = packed;
    bad_length[bad_length.size() - 1] ^= 0x01;
    std::string bad_data = packed;
    bad_data[packed.size() / 2] ^= 0x55;
    // The cuts take away half the file, the whole trailer of 8 bytes, or 3 of those bytes so that
    // 5 are left. Ten bytes are a gzip header without any data. Each is recognised as gzip, so
    // none may fall back to being copied as plain data.
    const CASE failures[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2)},
        {"cut before the trailer", packed.substr(0, packed.size() - 8)},
        {"cut inside the trailer", packed.substr(0, packed.size() - 3)},
        {"CRC of the data wrong", bad_crc},
        {"length of the data wrong", bad_length},
        {"damaged data", bad_data},
        {"a header and nothing else", packed.substr(0, 10)},
    };
    for (const CASE& c : failures)
    {
        SCOPED_TRACE(c.why);
        write_file(base + "/work/bad.gz", c.bytes);
        EXPECT_FALSE(ungzip_file("bad.gz", "out", work));
    }
    EXPECT_FALSE(ungzip_file("missing.gz", "out", work));
    // A null source name and a null output name are both answered with false, not with a crash.
    EXPECT_FALSE(ungzip_file(nullptr, "out", work));
    EXPECT_FALSE(ungzip_file("good.gz", nullptr, work));
}

// The gzip files are opened through the one door: only a regular file,
// never waiting for a pipe's other end, and what is refused is told.
TEST_F(TarTools, GzipFilesAreOnlyRegularFiles)
{
    using hx_testing::SPECIAL;
    write_file(base + "/work/data", "data");
    for (const SPECIAL kind : hx_testing::special_kinds())
    {
        const std::string name = hx_testing::special_name(kind);
        // The special item sits at the .gz name, so both calls below meet it: ungzip_file as the
        // file to read and gzip_file as the file to write.
        hx_testing::plant_special(kind, base + "/work/" + name + ".gz");
        write_file(base + "/work/" + name, "data");  // gzip_file writes <name>.gz
    }
    // The calls run under a bound because opening a pipe can wait for its other end. A call that
    // waits is then seen as HELD_STATUS in the result, and the test itself does not hang.
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        DISK_MANAGER::set_refusal_teller([](const char* line) { std::printf("told %s\n", line); });
        for (const SPECIAL kind : hx_testing::special_kinds())
        {
            const std::string name = hx_testing::special_name(kind);
            std::printf("ungzip %s: %d\n", name.c_str(), ungzip_file((name + ".gz").c_str(), "out", work) ? 1 : 0);
            // The output is flushed after each call, so if the next one waits, the failure message
            // still shows how far the run got.
            std::fflush(stdout);
            std::printf("gzip %s: %d\n", name.c_str(), gzip_file(name.c_str(), work) ? 1 : 0);
            std::fflush(stdout);
        }
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "an open waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    std::string expected;
    for (const SPECIAL kind : hx_testing::special_kinds())
    {
        const std::string name = hx_testing::special_name(kind);
        const std::string told =
            "told refused " + base + "/work/" + name + ".gz: it is " + hx_testing::special_words(kind) + ", not a regular file\n";
        // Each kind gives one "told" line, from ungzip_file, and then two results of 0. gzip_file
        // refuses the same path without a told line, so an additional line from it would fail the
        // comparison.
        expected += told + "ungzip " + name + ": 0\n" + "gzip " + name + ": 0\n";
    }
    EXPECT_EQ(run.output, expected);
    // A refusal must leave the item in place as what it was: gzip_file may neither replace it with
    // a regular file nor write through it. The file inside the planted folder is checked for the
    // same reason.
    for (const SPECIAL kind : hx_testing::special_kinds())
        EXPECT_EQ(hx_testing::entry_type(base + "/work/" + hx_testing::special_name(kind) + ".gz"),
                  hx_testing::planted_type(kind));
    EXPECT_EQ(read_file(base + "/work/folder.gz/inside"), "kept");
}

TEST_F(TarTools, UngzipWithEqualNamesTouchesNothing)
{
    write_file(base + "/work/a.gz", tar_builder::gzip("A"));
    write_file(base + "/work/x_y", tar_builder::gzip("X"));
    // Opening the output would empty the file before it was read, so equal names have to be
    // noticed before anything is opened for writing.
    EXPECT_FALSE(ungzip_file("a.gz", "a.gz", work));
    // "x:y" would be created as "x_y": the source itself.
    EXPECT_FALSE(ungzip_file("x_y", "x:y", work));
    EXPECT_EQ(read_file(base + "/work/a.gz"), tar_builder::gzip("A"));
    EXPECT_EQ(read_file(base + "/work/x_y"), tar_builder::gzip("X"));
    // Two items mean that neither refusal left an output file or a temporary one behind.
    EXPECT_EQ(tree(base + "/work").size(), 2u);
}

TEST_F(TarTools, UngzipStopsAtTheOutputLimit)
{
    // Two megabytes of equal bytes compress to a small fraction of that, so a small source gives a
    // large output, the case the limit exists for.
    const std::string zeros(2 << 20, '\0');
    write_file(base + "/work/bomb.gz", tar_builder::gzip(zeros, 9));
    // The limit is inclusive: output of exactly this size passes, and one byte less makes the same
    // file fail.
    TAR_TOOLS_LIMITS::max_output_bytes = zeros.size();
    EXPECT_TRUE(ungzip_file("bomb.gz", "out", work));
    TAR_TOOLS_LIMITS::max_output_bytes = zeros.size() - 1;
    EXPECT_FALSE(ungzip_file("bomb.gz", "out", work));
    // The successful call before left an output of full size here. A smaller file now shows that
    // the failing call started it anew and stopped short of the whole data.
    EXPECT_LT(fs::file_size(base + "/work/out"), zeros.size());

    constexpr uint64_t MB = 1 << 20, GB = uint64_t{1} << 30;
    struct CASE
    {
        uint64_t setting, compressed, limit;
    };
    // Without a setting the limit is 64 times the compressed size, held between 256 MB and 4 GB:
    // 10 MB gives 640 MB, 1 MB gives 64 MB and is raised to 256 MB, and 100 MB gives 6400 MB and
    // is lowered to 4096 MB. A setting replaces the product and the floor, so 1000 stays 1000, but
    // not the upper bound.
    const CASE limits[] = {
        {0, 0, 256 * MB},            // the floor
        {0, 1 * MB, 256 * MB},       // 64 MB is below the floor
        {0, 10 * MB, 640 * MB},      // 64 times the source
        {0, 100 * MB, 4 * GB},       // 6.4 GB held at the hard limit
        {0, UINT64_MAX / 2, 4 * GB}, // no overflow on the way
        {1000, 100 * MB, 1000},      // the setting rules
        {8 * GB, 1, 4 * GB},         // but never above the hard limit
    };
    for (const CASE& c : limits)
    {
        TAR_TOOLS_LIMITS::max_output_bytes = c.setting;
        EXPECT_EQ(TAR_TOOLS_LIMITS::output_limit(c.compressed), c.limit) << c.setting << " " << c.compressed;
    }
}

// A stop asked for part way leaves at once: no entry and no block of data
// is handled after it, and the unpack fails.
TEST_F(TarTools, AStopIsHeededBetweenEntriesAndBlocks)
{
    struct COUNTER
    {
        int calls = 0;
        int stop_at = 0;
        int calls_after_stop = 0;
    };
    // The lambda captures nothing and gets its counter through the user pointer. With stop_at 2,
    // the first call makes calls 1 and returns false, and the second makes it 2 and returns true.
    // A third would be counted in calls_after_stop. With stop_at 0 the test before the && ends the
    // expression, so calls stays 0 and the answer is always false.
    const TAR_TOOLS_STOP stop = [](void* user) {
        COUNTER& counter = *static_cast<COUNTER*>(user);
        if (counter.stop_at != 0 && counter.calls >= counter.stop_at)
            ++counter.calls_after_stop;
        return counter.stop_at != 0 && ++counter.calls >= counter.stop_at;
    };
    // Three megabytes are 12 blocks of 256 KB, enough for the stop to be asked for several times
    // within one entry's data.
    const std::string big = numbered_bytes(3 << 20);
    const std::string bytes = tar_builder::file("a.bin", big) + tar_builder::file("b.txt", "B") +
                              tar_builder::file("c.txt", "C") + tar_builder::end();
    write_file(base + "/work/update.tar", bytes);
    // The values 1, 2 and 8 stop no later than the data of a.bin. The value 16 lies beyond it, yet
    // before c.txt is created.
    for (int stop_at : {1, 2, 8, 16})
    {
        SCOPED_TRACE(stop_at);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        COUNTER counter;
        counter.stop_at = stop_at;
        TAR_FILE tar;
        tar.stop = stop;
        tar.stop_user = &counter;
        ASSERT_TRUE(tar.open_tar_file("update.tar", work));
        EXPECT_FALSE(tar.unpack_all_files(target));
        // An exact count shows both that the question was asked often enough to reach stop_at and
        // that the first answer of true ended the unpack.
        EXPECT_EQ(counter.calls, stop_at);
        EXPECT_EQ(counter.calls_after_stop, 0);
        EXPECT_LT(tar.files_unpacked, 3u);
        EXPECT_FALSE(fs::exists(base + "/target/c.txt"));
        // Stopped inside a.bin's data (12 blocks of copying): left short.
        if (stop_at <= 13 && fs::exists(base + "/target/a.bin"))
        {
            EXPECT_LT(fs::file_size(base + "/target/a.bin"), big.size());
        }
    }

    // Decompression stops the same way, long before the end of its data.
    write_file(base + "/work/big.gz", tar_builder::gzip(big));
    for (int stop_at : {1, 3})
    {
        SCOPED_TRACE(stop_at);
        COUNTER counter;
        counter.stop_at = stop_at;
        EXPECT_FALSE(ungzip_file("big.gz", "out", work, stop, &counter));
        EXPECT_EQ(counter.calls, stop_at);
        EXPECT_EQ(counter.calls_after_stop, 0);
        // One eighth of the data is 393216 bytes, so decompression has to ask at short intervals.
        // file_size throws when the file is missing, so the output must exist already when the
        // first question is answered with a stop.
        EXPECT_LT(fs::file_size(base + "/work/out"), big.size() / 8);
    }
    // stop_at stays 0 here, so the function is passed in but never stops the work, and the output
    // has to be whole.
    COUNTER never;
    EXPECT_TRUE(ungzip_file("big.gz", "out", work, stop, &never));
    EXPECT_EQ(read_file(base + "/work/out"), big);
}

TEST_F(TarTools, WriterArchivesReadBackWhole)
{
    const std::string exact = numbered_bytes(512);
    write_file(base + "/work/empty", "");
    write_file(base + "/work/exact", exact);
    write_file(base + "/work/small", "small");
    DISK_MANAGER out = folder_at(base + "/outside");
    TAR_FILE writer;
    // An archive has to be opened for writing before add_file. Without one the call fails and
    // writes nothing.
    EXPECT_FALSE(writer.add_file("", "small", work));  // nothing open
    ASSERT_TRUE(writer.open_tar_file("made.tar", work, FILE_MODE_WRITE));
    // Entries after an empty file or a whole number of blocks must not be
    // lost behind a zero block.
    EXPECT_TRUE(writer.add_file("", "empty", work));
    EXPECT_TRUE(writer.add_file("pre", "exact", work));
    EXPECT_TRUE(writer.add_file("", "small", work));
    // The name would be 96 + 1 + 5 = 102 bytes, more than the 100 of the name field. The writer
    // refuses it rather than shortening it.
    EXPECT_FALSE(writer.add_file(std::string(96, 'p').c_str(), "small", work));  // 102 bytes
    EXPECT_FALSE(writer.add_file("", "missing", work));
    EXPECT_TRUE(writer.write_end_section());
    EXPECT_TRUE(writer.close_tar_file());
    // Seven blocks: one header for the empty file, a header and one data block each for exact and
    // small, and two blocks for the end section. The two refused files have added nothing, not
    // even a header.
    EXPECT_EQ(fs::file_size(base + "/work/made.tar"), 512u * 7);

    TAR_FILE reader;
    ASSERT_TRUE(reader.open_tar_file("made.tar", work));
    ASSERT_TRUE(reader.unpack_all_files(target));
    EXPECT_EQ(reader.files_unpacked, 3u);
    EXPECT_EQ(tree(base + "/target"), (std::vector<std::string>{"empty = ", "pre/", "pre/exact = 512 bytes", "small = small"}));
    EXPECT_EQ(read_file(base + "/target/pre/exact"), exact);

    // The header as the writer lays it out.
    const std::string bytes = read_file(base + "/work/made.tar");
    // The empty file takes up its header block alone, so the header of pre/exact starts at byte
    // 512.
    const std::string second = bytes.substr(512, 512);
    EXPECT_EQ(second.substr(0, 10), std::string("pre/exact\0", 10));
    // These 24 bytes are the mode, owner and group fields, eight bytes each: six octal digits, a
    // space and a NUL. The owner and group are written as 0.
    EXPECT_EQ(second.substr(100, 24), std::string("000666 \0", 8) + std::string("000000 \0", 8) + std::string("000000 \0", 8));
    // The size is octal text of eleven digits and a space: 1000 in octal is the 512 bytes of the
    // file.
    EXPECT_EQ(second.substr(124, 12), "00000001000 ");
    // Byte 155 is the last one of the checksum field and byte 156 is the type, '0' for a regular
    // file.
    EXPECT_EQ(second.substr(155, 2), std::string(" 0", 2));
    // The magic and the version of the ustar format. The literal is split in two because "\0"
    // followed directly by 00 would be read as the single escape \000.
    EXPECT_EQ(second.substr(257, 8), std::string("ustar\0" "00", 8));
}

TEST_F(TarTools, GzipFileRoundTrips)
{
    const std::string data = numbered_bytes(10000);
    write_file(base + "/work/data.tar", data);
    ASSERT_TRUE(gzip_file("data.tar", work));
    EXPECT_EQ(read_file(base + "/work/data.tar"), data);
    // ungzip_file copies data that is not gzip as it is, so a gzip_file that only copied its input
    // would pass the round trip below. This comparison rules that out.
    EXPECT_NE(read_file(base + "/work/data.tar.gz"), data);
    ASSERT_TRUE(ungzip_file("data.tar.gz", "back.tar", work));
    EXPECT_EQ(read_file(base + "/work/back.tar"), data);
    EXPECT_FALSE(gzip_file("missing", work));
}

// Both helpers split at the last separator, and '/' and '\' count alike: "a\b/c" gives "a\b" and
// "c", and the backslash inside the folder part is left as it was. A path ending in a separator
// has an empty file part.
TEST(TarToolsPaths, DirectoryAndFileParts)
{
    struct CASE
    {
        const char* path;
        const char* dir;
        const char* file;
    };
    const CASE cases[] = {
        {"a/b/", "a/b", ""}, {"b", "", "b"},      {"", "", ""},         {"a\\b", "a", "b"},
        {"/a", "", "a"},     {"a/b/c.txt", "a/b", "c.txt"}, {"a\\b/c", "a\\b", "c"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(tar_tools_get_dir_part_from_path(c.path), c.dir);
        EXPECT_STREQ(tar_tools_get_filename_from_path(c.path), c.file);
    }
    // A null path gives an empty string from both helpers, not a null pointer, so the result can
    // be used as text in either case.
    EXPECT_STREQ(tar_tools_get_dir_part_from_path(nullptr), "");
    EXPECT_STREQ(tar_tools_get_filename_from_path(nullptr), "");
}

// The path is walked one component at a time, and folder moves along with it. A result of false
// does not mean that folder stayed where it was: "have/inner/../.." ends in have because only the
// last step is refused. A caller has to set the folder again after a failure.
TEST(TarToolsPaths, SetRelativePathWalksAndCreates)
{
    const std::string root = fs::canonical(hx_testing::make_temp_dir("relative")).string();
    fs::create_directories(root + "/have/inner");
    struct CASE
    {
        const char* path;
        uint8_t create;
        bool ok;
        const char* lands;  // below root
    };
    const std::string long_component(256, 'c');
    const CASE cases[] = {
        {"have/inner", 0, true, "/have/inner"},
        {"/have", 0, true, "/have"},                        // one leading '/' is skipped
        {"new/deeper", 1, true, "/new/deeper"},
        {"x/../z", 1, true, "/z"},                           // x made on the way
        {"have/inner/../..", 0, false, "/have"},             // a last ".." is a name: refused
        {"missing/have", 0, false, "/have"},                 // the step fails, the next is taken
        {"have//inner", 0, true, "/have/inner"},
        {"", 0, true, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Each case starts at root with a folder of its own, but the folders made on disk by
        // earlier cases remain for the later ones.
        DISK_MANAGER folder = folder_at(root);
        EXPECT_EQ(tar_tools_set_relative_path(folder, c.path, c.create), c.ok);
        EXPECT_EQ(std::string(folder.get_path_string(nullptr)), root + c.lands);
    }
    // The path "x/../z" does not mention x in its result, yet with create set the walk makes every
    // component before it steps back out of it.
    EXPECT_TRUE(fs::is_directory(root + "/x"));
    DISK_MANAGER folder = folder_at(root);
    // A component of 256 bytes is longer than a file name may be, so it cannot be created even
    // with create set. The walk goes on from root and enters have, which is why the result is
    // false while the folder has moved.
    EXPECT_FALSE(tar_tools_set_relative_path(folder, (long_component + "/have").c_str(), 1));
    EXPECT_EQ(std::string(folder.get_path_string(nullptr)), root + "/have");
    EXPECT_FALSE(tar_tools_set_relative_path(folder, nullptr, 1));
}

namespace
{
    // The command goes to the shell as it stands, so the caller has to avoid or quote anything the
    // shell treats specially. Its output is dropped, and only an exit status of 0 counts as
    // success.
    bool run(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    void make_file(const std::string& path, const std::string& bytes, fs::perms mode)
    {
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, bytes);
        // The mode is set after the file is written, so it is exact and does not depend on the
        // umask in force.
        fs::permissions(path, mode);
    }
}

// Archives made by GNU tar in every format it writes unpack to the same
// tree as GNU tar itself makes of them: same names, same bytes, the same
// execute bits.
TEST_F(TarTools, SameTreesAsGnuTar)
{
    HX_REQUIRE_TOOLS("tar");
    // GNU tar applies the umask when it unpacks, and tree leaves out modes that match it. A fixed
    // 022 makes both trees comparable and gives the 0755 expected for client/bin/game, whatever
    // mask the test was started with.
    const mode_t old_mask = umask(022);
    const std::string source = base + "/source/client";
    std::mt19937 random(11);
    std::string noise(50000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    using fs::perms;
    const perms plain = perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
    const perms tool = plain | perms::owner_exec | perms::group_exec | perms::others_exec;
    make_file(source + "/bin/game", noise, tool);
    make_file(source + "/bin/helper.sh", "#!/bin/sh\n", perms::owner_all);
    make_file(source + "/data/readme.txt", "read me\n", plain);
    make_file(source + "/data/exact", numbered_bytes(512), plain);
    make_file(source + "/data/empty", "", plain);
    // The two escaped bytes are one letter in UTF-8. Together with the space in the folder name
    // they check that names pass through byte for byte.
    make_file(source + "/space name/caf\xc3\xa9.txt", "utf-8", plain);
    // The three folder names make 122 bytes, and with "client/" in front and "/deep.txt" behind
    // the path has 138. That is too long for the name field but can be divided between the prefix
    // and the name.
    const std::string deep = std::string(40, 'a') + "/" + std::string(40, 'b') + "/" + std::string(40, 'c');
    make_file(source + "/" + deep + "/deep.txt", "deep", plain);
    // A single component of 120 bytes does not fit the 100 of the name field and cannot be divided
    // at a slash. The ustar case therefore leaves it out and expects 7 files where the others
    // expect 8.
    const std::string wide = std::string(120, 'w');
    make_file(source + "/" + wide + "/" + wide, "wide", plain);
    // No file leads to this folder, so it appears in the target only if the folder's own entry is
    // acted on.
    fs::create_directories(source + "/empty_folder");

    struct CASE
    {
        const char* why;
        std::string options;  // how the archive is made from base/source
        uint32_t files;
    };
    const CASE cases[] = {
        {"GNU format, long names in 'L' records", "--format=gnu -C " + base + "/source client", 8},
        {"POSIX format, long names in pax records", "--format=posix -C " + base + "/source client", 8},
        {"ustar, long paths split into the prefix", "--format=ustar --exclude=" + wide + " -C " + base + "/source client", 7},
        {"members named './...'", "-C " + base + "/source .", 8},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        for (const char* name : {"target", "reference"})
        {
            fs::remove_all(base + "/" + name);
            fs::create_directory(base + "/" + name);
        }
        ASSERT_TRUE(run("tar -czf " + base + "/work/made.tar.gz " + c.options));
        // The reference tree is unpacked from the very same archive, so a difference can come only
        // from the way it is unpacked and not from the way it was made.
        ASSERT_TRUE(run("tar -xzf " + base + "/work/made.tar.gz -C " + base + "/reference"));

        ASSERT_TRUE(ungzip_file("made.tar.gz", "update.tar", work));
        TAR_FILE tar;
        ASSERT_TRUE(tar.open_tar_file("update.tar", work));
        ASSERT_TRUE(tar.unpack_all_files(target));
        EXPECT_EQ(tar.files_unpacked, c.files);
        tar.close_tar_file();

        const std::vector<std::string> ours = tree(base + "/target");
        EXPECT_EQ(ours, tree(base + "/reference"));
        // Two empty or equally wrong trees would also compare equal, so one known line is looked
        // for. As tree shows just the length of a long file, the 50000 random bytes are compared
        // separately below.
        EXPECT_NE(std::find(ours.begin(), ours.end(), "client/bin/game [0755] = 50000 bytes"), ours.end());
        EXPECT_EQ(read_file(base + "/target/client/bin/game"), noise);
    }
    // The mask belongs to the process and not to the fixture, so it is put back by hand for the
    // tests that follow.
    umask(old_mask);
}

namespace
{
    // Feeds bytes in pieces of piece bytes; the pieces fed before the first
    // that the stream refused, and whether it finished whole.
    struct FED
    {
        size_t pieces_taken = 0;
        size_t pieces = 0;
        bool finished = false;
    };
    // given_crc: each piece comes with its CRC, as a checked download part
    // does.
    FED feed_all(TAR_STREAM& stream, const std::string& bytes, size_t piece, bool given_crc = false)
    {
        FED fed;
        bool ok = true;
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            ++fed.pieces;
            // The last piece may be shorter: 10 bytes in pieces of 4 are fed as 4, 4 and 2.
            const size_t count = std::min(piece, bytes.size() - at);
            const uint8_t* start = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
            // The CRC handed over covers this piece alone, starting from 0 each time, so the
            // stream has to combine it with what it has so far to arrive at the CRC of everything
            // fed.
            const bool taken = given_crc ? stream.feed(start, count, static_cast<uint32_t>(crc32(0, start, static_cast<uInt>(count))))
                                         : stream.feed(start, count);
            if (taken && ok)
                ++fed.pieces_taken;
            else
                ok = false;
        }
        // finish is called after a refusal too, and must then return false.
        fed.finished = stream.finish();
        return fed;
    }

    // The CRC of all the bytes in one go, the value that the stream's running CRC has to match
    // however the bytes were divided.
    uint32_t crc_of(const std::string& bytes)
    {
        const Bytef* data = reinterpret_cast<const Bytef*>(bytes.data());
        return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(bytes.size())));
    }
}

// The gzip layer of the streamed unpack: what zlib's gzread accepts is
// accepted, damage anywhere fails it with the gzip failure, and the CRC
// and count cover every byte fed, also after a failure.
TEST_F(TarTools, StreamedGzipLayer)
{
    using namespace tar_builder;
    const std::string tar = file("a.txt", "A") + file("b/c.txt", numbered_bytes(5000)) + end();
    const std::string packed = gzip(tar);
    std::string bad_trailer = packed;
    // As the trailer is four bytes of CRC and then four of length, the sixth byte from the end is
    // in the CRC and the second from the end in the length. For the long member below, the fifth
    // from the end is the last byte of the CRC and the fourth the first of the length.
    bad_trailer[bad_trailer.size() - 6] ^= 0x55;  // the member's CRC-32
    std::string bad_length = packed;
    bad_length[bad_length.size() - 2] ^= 0x55;  // the member's length
    // Over 64 KB of tar: the member's output comes in several inflate
    // calls, so its check and length are no longer zlib's to verify.
    const std::string long_tar = file("a.txt", "A") + file("b/c.txt", numbered_bytes(200000)) + end();
    std::string long_bad_trailer = gzip(long_tar);
    long_bad_trailer[long_bad_trailer.size() - 5] ^= 0x01;
    std::string long_bad_length = gzip(long_tar);
    long_bad_length[long_bad_length.size() - 4] ^= 0x80;
    std::string damaged = packed;
    // Byte 20 lies behind the ten bytes of the gzip header, so the file is still taken for gzip
    // and fails on its data.
    damaged[20] ^= 0xff;
    struct CASE
    {
        const char* why;
        std::string bytes;
        TAR_STREAM::FAILURE failure;
        size_t c_size = 5000;  // of b/c.txt
        // The start of the reason a log gets (a failure only).
        const char* reason = "";
    };
    // Cutting 9 bytes removes the trailer of 8 and one byte of the data before it. The first 1000
    // bytes of the tar are the header of a.txt and 488 of the 512 bytes after it, so its one byte
    // of content is there and only padding is lacking. That still counts as cut short, and as the
    // tar's fault, since the gzip around it is whole.
    const CASE cases[] = {
        {"one member", packed, TAR_STREAM::FAILURE::NONE},
        {"the tar split over two members", gzip(tar.substr(0, 700)) + gzip(tar.substr(700)), TAR_STREAM::FAILURE::NONE},
        {"bytes after the member are ignored", packed + "trailing junk", TAR_STREAM::FAILURE::NONE},
        {"a plain tar is taken as it is", tar, TAR_STREAM::FAILURE::NONE},
        {"cut short inside the member", packed.substr(0, packed.size() - 9), TAR_STREAM::FAILURE::UNZIP, 5000,
         "the gzip data is cut short"},
        {"a wrong CRC in the member's trailer", bad_trailer, TAR_STREAM::FAILURE::UNZIP, 5000,
         "the gzip data is damaged ("},
        {"a wrong length in the member's trailer", bad_length, TAR_STREAM::FAILURE::UNZIP, 5000,
         "the gzip data is damaged ("},
        {"a long member", gzip(long_tar), TAR_STREAM::FAILURE::NONE, 200000},
        {"a wrong CRC in a long member's trailer", long_bad_trailer, TAR_STREAM::FAILURE::UNZIP, 5000,
         "the gzip data is damaged (its CRC-32 or length does not match)"},
        {"a wrong length in a long member's trailer", long_bad_length, TAR_STREAM::FAILURE::UNZIP, 5000,
         "the gzip data is damaged (its CRC-32 or length does not match)"},
        {"damaged deflate data", damaged, TAR_STREAM::FAILURE::UNZIP, 5000, "the gzip data is damaged ("},
        {"the header alone", packed.substr(0, 10), TAR_STREAM::FAILURE::UNZIP, 5000, "the gzip data is cut short"},
        {"a whole gzip of a cut tar", gzip(tar.substr(0, 1000)), TAR_STREAM::FAILURE::REFUSED, 5000,
         "is cut short inside an entry's data"},
        {"bytes that are no gzip and no tar", std::string(1024, 'x'), TAR_STREAM::FAILURE::REFUSED, 5000,
         "the data is not gzip, and as a tar has a damaged header (entry 1)"},
    };
    for (const CASE& c : cases)
    {
        // Pieces of one byte divide every header, record and trailer, pieces of five divide them
        // at changing places, and the last size hands over everything at once. The outcome has to
        // be the same for all of them.
        for (size_t piece : {size_t{1}, size_t{5}, c.bytes.size()})
        for (bool given_crc : {false, true})
        {
            SCOPED_TRACE(std::string(c.why) + ", pieces of " + std::to_string(piece) + (given_crc ? ", CRCs given" : ""));
            fs::remove_all(base + "/target");
            fs::create_directory(base + "/target");
            TAR_STREAM stream(target, c.bytes.size());
            const FED fed = feed_all(stream, c.bytes, piece, given_crc);
            EXPECT_EQ(fed.finished, c.failure == TAR_STREAM::FAILURE::NONE);
            EXPECT_EQ(stream.failure(), c.failure);
            // rfind with position 0 finds the text only at the very start, so this asks whether
            // the reason begins with the expected words. An empty expectation always matches, so
            // the next check makes sure that a success has no reason at all.
            EXPECT_EQ(stream.failure_reason().rfind(c.reason, 0), 0u) << stream.failure_reason();
            EXPECT_EQ(stream.failure_reason().empty(), c.failure == TAR_STREAM::FAILURE::NONE);
            // The CRC and the count are expected to cover all the bytes in the failing cases too,
            // where much was fed after the refusal.
            EXPECT_EQ(stream.crc(), crc_of(c.bytes));
            EXPECT_EQ(stream.bytes_fed(), c.bytes.size());
            if (c.failure == TAR_STREAM::FAILURE::NONE)
            {
                EXPECT_EQ(stream.files_unpacked(), 2u);
                EXPECT_EQ(read_file(base + "/target/b/c.txt"), numbered_bytes(c.c_size));
            }
            // A second finish returns false even after a stream that finished well, so its result
            // has to be kept from the first call.
            EXPECT_FALSE(stream.finish()) << "once only";
        }
    }
    expect_outside_untouched();
}

// An archive is refused while it arrives, at the piece that shows the
// fault: nothing after it is written, and the bytes still fed are counted.
TEST_F(TarTools, StreamedArchivesAreRefusedMidStream)
{
    using namespace tar_builder;
    std::mt19937 random(11);
    // Random bytes hardly compress, so the packed archive spans many pieces of 4096 bytes and
    // there is room between the faulty entry and the end.
    std::string filler(200000, '\0');
    for (char& c : filler)
        c = static_cast<char>(random());
    const std::string bomb = std::string(8 << 20, '\0');
    struct CASE
    {
        const char* why;
        std::string tar;
        uint64_t max_output;
        uint32_t max_entries;
        TAR_STREAM::FAILURE failure;
        const char* first_file;  // written before the fault
        const char* reason;      // the reason a log gets
    };
    std::string many;
    // Six entries of 30000 bytes each use 180000 of the 200000 filler bytes. With 3 entries
    // allowed, f0 to f2 are accepted and the header of f3 is the fault.
    for (int i = 0; i < 6; ++i)
        many += file("f" + std::to_string(i), filler.substr(static_cast<size_t>(i) * 30000, 30000));
    const CASE cases[] = {
        {"an entry climbing out",
         file("first.bin", filler) + file("../outside/evil", "E") + file("later", filler) + end(), 0, 500000,
         TAR_STREAM::FAILURE::REFUSED, "first.bin",
         "refuses entry ../outside/evil: its path leaves the folder, or it is no plain file or folder"},
        {"more entries than allowed", many + end(), 0, 3, TAR_STREAM::FAILURE::REFUSED, "f0", "holds more than 3 entries"},
        {"more output than allowed", file("first.bin", filler) + file("bomb", bomb) + file("later", filler) + end(),
         1 << 20, 500000, TAR_STREAM::FAILURE::UNZIP, "first.bin", "it unpacks to more than 1048576 bytes"},
        // A setting holds whatever size the sender announces.
        {"more output than allowed, a huge size announced",
         file("first.bin", filler) + file("bomb", bomb) + file("later", filler) + end(), 1 << 20, 500000,
         TAR_STREAM::FAILURE::UNZIP, "first.bin", "it unpacks to more than 1048576 bytes"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        TAR_TOOLS_LIMITS::max_output_bytes = c.max_output;
        TAR_TOOLS_LIMITS::max_entries = c.max_entries;
        const std::string packed = gzip(c.tar, 1);
        // The case with "huge" in its text announces 2^40 bytes, whatever is really sent. A limit
        // derived from that size would be far above the setting of 1 MB, which has to hold
        // nevertheless.
        TAR_STREAM stream(target, std::strstr(c.why, "huge") ? uint64_t{1} << 40 : packed.size());
        const FED fed = feed_all(stream, packed, 4096);
        EXPECT_FALSE(fed.finished);
        EXPECT_EQ(stream.failure(), c.failure);
        EXPECT_EQ(stream.failure_reason().rfind(c.reason, 0), 0u) << stream.failure_reason();
        // The refused piece comes right after those taken, so this requires at least one further
        // piece behind it. A stream that noticed the fault only with its last piece would fail
        // here.
        EXPECT_LT(fed.pieces_taken + 1, fed.pieces) << "refused only at the end";
        EXPECT_EQ(stream.crc(), crc_of(packed));
        EXPECT_TRUE(fs::exists(base + "/target/" + c.first_file));
        EXPECT_FALSE(fs::exists(base + "/target/later"));
        EXPECT_FALSE(fs::exists(base + "/target/f5"));
        if (c.max_output != 0)
        {
            // The entry that goes over the limit may leave a part of itself, but never more than
            // the limit allows. A limit of 0 stands for no setting, so the check does not apply
            // there.
            EXPECT_LE(fs::exists(base + "/target/bomb") ? fs::file_size(base + "/target/bomb") : 0, c.max_output);
        }
    }
    expect_outside_untouched();
}

// A stop leaves at once: it is not asked again, nothing more is written.
TEST_F(TarTools, AStreamedUnpackStopsWhenAsked)
{
    struct COUNTER
    {
        int calls = 0;
        int stop_at = 0;
    };
    const TAR_TOOLS_STOP stop = [](void* user) {
        COUNTER& counter = *static_cast<COUNTER*>(user);
        // Each call is counted, also one after the stop, so a stream that asked again would push
        // calls past stop_at and fail the comparison below.
        return ++counter.calls >= counter.stop_at;
    };
    const std::string big = numbered_bytes(3 << 20);
    const std::string packed = tar_builder::gzip(tar_builder::file("a.bin", big) + tar_builder::file("b.txt", "B") +
                                                 tar_builder::end());
    for (int stop_at : {1, 2, 8})
    {
        SCOPED_TRACE(stop_at);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        COUNTER counter;
        counter.stop_at = stop_at;
        TAR_STREAM stream(target, packed.size());
        stream.stop = stop;
        stream.stop_user = &counter;
        const FED fed = feed_all(stream, packed, 65536);
        EXPECT_FALSE(fed.finished);
        // A stop has a failure value of its own, which keeps it apart from a refused archive and
        // from damaged gzip data.
        EXPECT_EQ(stream.failure(), TAR_STREAM::FAILURE::STOPPED);
        EXPECT_EQ(counter.calls, stop_at);
        EXPECT_FALSE(fs::exists(base + "/target/b.txt"));
    }
}

// A failure the system reports is kept with the entry it met, so that the
// caller can tell a folder that cannot be written from a bad archive; an
// archive refused for what it holds reports no system error.
TEST_F(TarTools, StreamedUnpackNamesTheSystemsRefusal)
{
    using namespace tar_builder;
    struct CASE
    {
        const char* why;
        void (*prepare)(const std::string& target);
        std::string tar;
        int32_t error;  // a negated errno, or 0
        const char* path;
    };
    // The path names the item that stands in the way and not always the entry: for b/c.txt it is
    // "b", the file found where a folder is needed. The third archive keeps the first 100 bytes of
    // a header and fills the other 412 with letters, so the block is still 512 bytes long but its
    // checksum cannot be right.
    const CASE cases[] = {
        {"a folder where the file goes", [](const std::string& t) { fs::create_directories(t + "/a.txt/inner"); },
         file("a.txt", "A") + end(), -EISDIR, "a.txt"},
        {"a file where a folder goes", [](const std::string& t) { write_file(t + "/b", "in the way"); },
         file("b/c.txt", "C") + end(), -ENOTDIR, "b"},
        {"a bad header: the archive's fault", [](const std::string&) {}, file("a.txt", "A").substr(0, 100) +
         std::string(412, 'x') + end(), 0, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        // This has to come after the target is emptied and before the stream sees the archive, so
        // that the obstacle is already there when the entry arrives.
        c.prepare(base + "/target");
        const std::string packed = gzip(c.tar);
        TAR_STREAM stream(target, packed.size());
        const FED fed = feed_all(stream, packed, packed.size());
        EXPECT_FALSE(fed.finished);
        // All three cases end in REFUSED, so the failure alone does not tell them apart. The
        // system error and its path do.
        EXPECT_EQ(stream.failure(), TAR_STREAM::FAILURE::REFUSED);
        EXPECT_EQ(stream.system_error(), c.error) << host::error_text(stream.system_error());
        EXPECT_EQ(stream.system_error_path(), c.path);
    }
}

// Devices and pipes are not made, but the streamed unpack keeps what they
// were, so that the caller can say the folder lacks them: each with the
// name its records give it and its type, the first few named, all counted.
TEST_F(TarTools, StreamedUnpackKeepsTheDevicesAndPipesItPassesOver)
{
    using namespace tar_builder;
    // At 125 bytes the path needs a long name record. The header after it says "truncated", so the
    // list shows which of the two names was kept.
    const std::string long_path = std::string(120, 'd') + "/fifo";
    std::string tar = entry(spec("dev/tty0", "", '3')) + file("kept.txt", "K") + entry(spec("dev/sda", "", '4')) +
                      long_name(long_path) + entry(spec("truncated", "", '6'));
    const size_t more = TAR_STREAM::SKIPPED_NAMED_LIMIT;
    // With the three entries above, this makes three more than the list may hold, so the last
    // pipes have to be counted without being named.
    for (size_t i = 0; i < more; ++i)
        tar += entry(spec("pipe" + std::to_string(i), "", '6'));
    tar += end();
    const std::string packed = gzip(tar);
    TAR_STREAM stream(target, packed.size());
    EXPECT_TRUE(feed_all(stream, packed, 333).finished);
    EXPECT_EQ(stream.files_unpacked(), 1u);
    EXPECT_EQ(stream.skipped_count(), 3 + more);
    // The list has to be checked before the loop below indexes it, and an ASSERT ends the test
    // here if it is shorter than expected.
    ASSERT_EQ(stream.skipped_entries().size(), TAR_STREAM::SKIPPED_NAMED_LIMIT);
    const std::pair<std::string, char> first[] = {{"dev/tty0", '3'}, {"dev/sda", '4'}, {long_path, '6'}, {"pipe0", '6'}};
    for (size_t i = 0; i < std::size(first); ++i)
    {
        EXPECT_EQ(stream.skipped_entries()[i].name, first[i].first);
        EXPECT_EQ(stream.skipped_entries()[i].type, first[i].second);
    }
    // Both devices would lie in dev, and no other entry does. Passing an entry over must not
    // create the folders on its way either.
    EXPECT_FALSE(fs::exists(base + "/target/dev"));
}

// Names the caller keeps at the top of the target (the install's mark) never
// take an archive's entry: one whose path reaches such a name, however it
// is spelt, is passed over with its data and listed with its own type, and
// the entries after it unpack as usual. The same names below the top are
// the archive's own.
TEST_F(TarTools, StreamedUnpackPassesOverTheKeptNames)
{
    using namespace tar_builder;
    struct CASE
    {
        const char* why;
        std::string entries;
        const char* named;  // the skipped entry's name, "" when none is
        char type;
        std::vector<std::string> made;  // what else the target holds besides "a" and "b"
    };
    // The expected name is the archive's own spelling, with "./", ".." or a closing '/', although
    // the comparison with the kept names sees through it. In the case with x/.. the folder x is
    // not expected in the target, unlike in a normal unpack, so the decision falls before any
    // folder is made.
    const CASE cases[] = {
        {"the mark's name", file(".installed", "0 6 app\n"), ".installed", '0', {}},
        {"its staging name", file(".installed.tmp", "theirs"), ".installed.tmp", '0', {}},
        {"spelt with ./", file("./.installed", "theirs"), "./.installed", '0', {}},
        {"reached through ..", file("x/../.installed", "theirs"), "x/../.installed", '0', {}},
        {"a folder of that name", folder(".installed.tmp/"), ".installed.tmp/", '5', {}},
        {"below it", file(".installed/inside", "theirs"), ".installed/inside", '0', {}},
        {"in a folder of the archive", file("data/.installed", "the archive's"), "", 0,
         {"data/", "data/.installed = the archive's"}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(base + "/target");
        fs::create_directory(base + "/target");
        // The kept file is there before the unpack with known content, so an entry that replaced
        // it would show as a change in the tree.
        write_file(base + "/target/.installed", "ours");
        // The entry in question stands between two ordinary ones. If its data were not skipped to
        // the block boundary, the header of b would be misread. The 700 bytes of b fill two
        // blocks, which checks the position once more.
        const std::string packed = gzip(file("a", "A") + c.entries + file("b", std::string(700, 'b')) + end());
        TAR_STREAM stream(target, packed.size());
        stream.kept_names = {".installed", ".installed.tmp"};
        ASSERT_TRUE(feed_all(stream, packed, 100).finished) << stream.failure_reason();
        std::vector<std::string> expected = {".installed = ours", "a = A", "b = 700 bytes"};
        expected.insert(expected.end(), c.made.begin(), c.made.end());
        // The case's own items are added at the end of the list, while tree returns its lines
        // sorted, so the expected list is sorted the same way.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree(base + "/target"), expected);
        if (*c.named == 0)
        {
            // Below the top the name belongs to the archive, so nothing may be reported as
            // skipped.
            EXPECT_EQ(stream.skipped_count(), 0u);
            continue;
        }
        EXPECT_EQ(stream.skipped_count(), 1u);
        ASSERT_EQ(stream.skipped_entries().size(), 1u);
        EXPECT_EQ(stream.skipped_entries()[0].name, c.named);
        EXPECT_EQ(stream.skipped_entries()[0].type, c.type);
        // This flag tells an entry passed over for its name from a device or a pipe. The type
        // alone could not explain it, as it is '0' or '5' here, an ordinary file or folder.
        EXPECT_TRUE(stream.skipped_entries()[0].kept_name);
    }
}
