// The file manager: root item, application folder, the user's folders
// under the test's temporary HOME, the special-item table.
#include "hxlibs/hxcore/generic/filing/file_manager.h"
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"
#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using HXCORE::FILE_ITEM;
using HXCORE::FILE_ITEM_POSIX;
using HXCORE::FILE_MANAGER;
using HXCORE::FILE_PATH;

namespace
{
    // Turns a handed-out item into comparable text. The static_cast does no run-time check, so it
    // relies on the manager's items being FILE_ITEM_POSIX objects. A null item becomes "(null)",
    // so a failed lookup shows up as a readable mismatch instead of a crash.
    std::string native_of(const FILE_ITEM::ITEM& item)
    {
        return item ? static_cast<const FILE_ITEM_POSIX*>(item.get())->get_native_path() : std::string("(null)");
    }
}

TEST(FileManager, StartUpRegistersAndCreatesTheUserFolders)
{
    // Other tests point the XDG variables elsewhere; this one checks the
    // defaults below HOME.
    const hx_testing::FRESH_HOME fresh;
    const std::string home = fresh.home();
    FILE_MANAGER manager;
    // The path counts as existing even though get_item_at() has no root item to give until
    // initialise() has run, as ItemsByPathAndTheSpecialTable checks.
    EXPECT_TRUE(manager.exists(FILE_PATH::ROOT_PATH)) << "true even before the start";
    ASSERT_EQ(manager.initialise().get_value(), 0);

    struct CASE
    {
        const HXCORE::SYMBOL* key;
        // The last row builds its string straight from TMPDIR, so that variable has to be set
        // before this table is built; a std::string cannot be made from a null pointer.
        std::string expected;
    } cases[] = {
        {&HXCORE::SPECIAL_ITEM_CACHE_ROOT, home + "/.cache"},
        {&HXCORE::SPECIAL_ITEM_DOCUMENTS_ROOT, home + "/Documents"},
        {&HXCORE::SPECIAL_ITEM_LOGS_ROOT, home + "/.local/state/log"},
        {&HXCORE::SPECIAL_ITEM_PICTURES_ROOT, home + "/Pictures"},
        {&HXCORE::SPECIAL_ITEM_PREFERENCES_ROOT, home + "/.config"},
        {&HXCORE::SPECIAL_ITEM_SHARED_DOCUMENTS_ROOT, home + "/.local/share"},
        {&HXCORE::SPECIAL_ITEM_TEMPORARY_FILES_ROOT, std::getenv("TMPDIR")},
    };
    for (const CASE& c : cases)
    {
        const FILE_ITEM::ITEM item = manager.get_special_item(*c.key);
        EXPECT_EQ(native_of(item), c.expected) << HXCORE::to_utf8(*c.key);
        // The item is tested before is_container() is called, so a missing key fails the
        // expectation without dereferencing null. Nothing in the test makes these folders, so a
        // container here means initialise() did.
        EXPECT_TRUE(item && item->is_container()) << "created: " << c.expected;
    }

    std::string executable;
    ASSERT_EQ(host::executable_path(executable), 0);
    const FILE_ITEM::ITEM application = manager.get_special_item(HXCORE::SPECIAL_ITEM_APPLICATION_ROOT);
    // Cuts the path at its last slash: /x/bin/tests would give /x/bin, with no trailing slash,
    // which is also the form the native path must have.
    EXPECT_EQ(native_of(application), executable.substr(0, executable.find_last_of('/')))
        << "the folder of the test binary";
    EXPECT_TRUE(manager.get_special_item(HXCORE::SPECIAL_ITEM_WORKING_ROOT) == application) << "the same item";

    manager.shutdown();
    EXPECT_FALSE(manager.is_initialised());
    EXPECT_FALSE(manager.get_special_item(HXCORE::SPECIAL_ITEM_CACHE_ROOT)) << "the table is gone";
}

TEST(FileManager, AFolderThatCannotBeMadeOnlyDropsItsKey)
{
    const hx_testing::FRESH_HOME fresh;
    // Below a plain file nothing can be created, even for root.
    const std::string blocker = hx_testing::make_temp_dir("blocked") + "/file";
    // An empty plain file is enough: a directory cannot be created beneath something that is not a
    // directory, whatever the user's rights.
    hx_testing::write_file(blocker, "");
    // Both variables must be set before initialise(), which picks the folders. The final 1 makes
    // setenv overwrite a value that is already there.
    ASSERT_EQ(setenv("XDG_CACHE_HOME", (blocker + "/cache").c_str(), 1), 0);
    ASSERT_EQ(setenv("XDG_DOCUMENTS_DIR", "relative/ignored", 1), 0);

    FILE_MANAGER manager;
    EXPECT_EQ(manager.initialise().get_value(), 0) << "still a success";
    EXPECT_FALSE(manager.get_special_item(HXCORE::SPECIAL_ITEM_CACHE_ROOT));
    // A neighbouring key still resolves, so one folder that fails does not stop the others from
    // being registered.
    EXPECT_TRUE(manager.get_special_item(HXCORE::SPECIAL_ITEM_PREFERENCES_ROOT));
    EXPECT_EQ(native_of(manager.get_special_item(HXCORE::SPECIAL_ITEM_DOCUMENTS_ROOT)),
              std::string(std::getenv("HOME")) + "/Documents")
        << "a relative XDG value is ignored";
    manager.shutdown();
}

TEST(FileManager, DocumentsAndPicturesFollowUserDirs)
{
    const hx_testing::FRESH_HOME fresh;
    // Read after fresh is built, because the expected paths must lie below the temporary HOME and
    // not below the one the test program was started with.
    const std::string home = std::getenv("HOME");
    const std::string config = hx_testing::make_temp_dir("config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    // Covers the two forms a value can take: $HOME reaches the file as literal text, which the
    // manager has to expand, while the pictures line already holds an absolute path. The leading
    // comment line has to be skipped.
    hx_testing::write_file(config + "/user-dirs.dirs",
                           "# written by xdg-user-dirs-update\n"
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                           "XDG_PICTURES_DIR=\"" + home + "/Bilder\"\n");
    FILE_MANAGER manager;
    ASSERT_EQ(manager.initialise().get_value(), 0);
    EXPECT_EQ(native_of(manager.get_special_item(HXCORE::SPECIAL_ITEM_DOCUMENTS_ROOT)), home + "/Dokumente");
    EXPECT_EQ(native_of(manager.get_special_item(HXCORE::SPECIAL_ITEM_PICTURES_ROOT)), home + "/Bilder");
    // Only initialise() can have made this folder, so a configured location is created just as a
    // default one is.
    EXPECT_TRUE(hx_testing::path_exists(home + "/Dokumente"));
    manager.shutdown();
}

// user-dirs.dirs is read only when it is a regular file (a link to one
// is followed), and only its first 64 KB: anything else there reads as no
// such file, and the start goes on with the default folder, where a pipe
// held it until someone wrote to it and the zero device's twin was read
// until memory ran out.
TEST(FileManager, UserDirsThatIsNoRegularFileGivesTheDefaultFolder)
{
    using hx_testing::SPECIAL;
    const hx_testing::FRESH_HOME fresh;
    const std::string home = std::getenv("HOME");
    const std::string config = hx_testing::make_temp_dir("special_config");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    const std::string line = "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // 1 << 20 is 1,048,576 bytes, sixteen times the 64 KB limit, so text placed after it lies well
    // outside what is read, and text placed before it lies inside.
    const std::string long_line(1 << 20, 'x');
    struct CASE
    {
        std::string why;
        std::optional<SPECIAL> kind;  // else a regular file of these bytes
        std::string bytes;
        bool link = false;  // user-dirs.dirs a link to the file
        std::string documents;
    };
    // The third row also shows that a file cut off in the middle of its filler still yields the
    // complete line before it. In the fourth, the newline after the filler puts the setting on a
    // line of its own, so only its position can hide it.
    std::vector<CASE> cases = {
        {"a regular file", std::nullopt, line, false, home + "/Dokumente"},
        {"a link to one", std::nullopt, line, true, home + "/Dokumente"},
        {"1 MB of one letter after the line", std::nullopt, line + long_line, false, home + "/Dokumente"},
        {"the line past the first 64 KB", std::nullopt, long_line + "\n" + line, false, home + "/Documents"},
    };
    for (const SPECIAL kind : hx_testing::special_kinds())
        cases.push_back({hx_testing::special_name(kind), kind, "", false, home + "/Documents"});

    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string path = config + "/user-dirs.dirs";
        // The cases share one config folder, so leftovers of the previous one go first. remove_all
        // accepts a missing path, and on a link it removes the link, not its target; that is why
        // elsewhere is removed separately.
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(config + "/user-dirs.dirs.pipe");
        std::filesystem::remove_all(config + "/elsewhere");
        if (c.kind)
            hx_testing::plant_special(*c.kind, path);
        else if (c.link)
        {
            hx_testing::write_file(config + "/elsewhere", c.bytes);
            // A relative link target is resolved from the folder holding the link, so this leads
            // to elsewhere inside config.
            ASSERT_EQ(symlink("elsewhere", path.c_str()), 0);
        }
        else
            hx_testing::write_file(path, c.bytes);
        // Runs the start in a bounded child, so a start that blocks ends as HELD_STATUS instead of
        // hanging the test program. The lambda captures nothing: the config folder reaches it
        // through XDG_CONFIG_HOME, and its answer comes back as printed output. A failed start
        // prints nothing, which matches no expected folder.
        const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([] {
            FILE_MANAGER manager;
            if (manager.initialise().get_value() != 0)
                return;
            std::printf("%s", native_of(manager.get_special_item(HXCORE::SPECIAL_ITEM_DOCUMENTS_ROOT)).c_str());
            manager.shutdown();
        });
        ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "the start waited";
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.documents);
        if (c.kind)
        {
            // Starting up must leave the user's entry as it was, so its type is compared with the
            // one planted.
            EXPECT_EQ(hx_testing::entry_type(path), hx_testing::planted_type(*c.kind)) << "it was replaced";
        }
    }
}

TEST(FileManager, ItemsByPathAndTheSpecialTable)
{
    FILE_MANAGER manager;
    EXPECT_FALSE(manager.get_item_at(FILE_PATH::ROOT_PATH)) << "no root item before the start";
    ASSERT_EQ(manager.initialise().get_value(), 0);
    const FILE_ITEM::ITEM root = manager.get_item_at(FILE_PATH::ROOT_PATH);
    ASSERT_TRUE(root);
    EXPECT_TRUE(manager.get_item_at(FILE_PATH::ROOT_PATH) == root) << "the very same object";
    EXPECT_TRUE(manager.get_root_item() == root);

    const std::string folder = hx_testing::make_temp_dir("by-path");
    hx_testing::write_file(folder + "/a.txt", "");
    const FILE_PATH path(HXCORE::from_utf8(folder + "/a.txt"), FILE_PATH::CONTAINER_TYPE_GUESS);
    EXPECT_TRUE(manager.exists(path));
    const FILE_ITEM::ITEM first = manager.get_item_at(path);
    ASSERT_TRUE(first);
    // The comparison is by identity: two lookups of one path give separate objects, whereas the
    // root is a single shared one.
    EXPECT_FALSE(manager.get_item_at(path) == first) << "a new item each time";
    EXPECT_FALSE(manager.get_item_at(FILE_PATH(HXCORE::from_utf8(folder + "/none.txt"), FILE_PATH::CONTAINER_TYPE_GUESS)));

    // Relative paths start from the current folder.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    EXPECT_EQ(native_of(manager.get_item_at(FILE_PATH(HXCORE::from_utf8("a.txt"), FILE_PATH::CONTAINER_TYPE_GUESS))),
              folder + "/a.txt");
    // No folder named sub is ever made here, so the ".." has to be resolved in the text; asking
    // the file system to walk through sub would fail.
    EXPECT_EQ(native_of(manager.get_item_at(FILE_PATH(HXCORE::from_utf8("sub/../a.txt"), FILE_PATH::CONTAINER_TYPE_GUESS))),
              folder + "/a.txt");

    const HXCORE::SYMBOL unknown("never_registered");
    // The lookup comes before the registration on purpose: a key that was already asked for in
    // vain must still accept an item afterwards.
    EXPECT_FALSE(manager.get_special_item(unknown));
    manager.register_special_item(unknown, first);
    EXPECT_TRUE(manager.get_special_item(unknown) == first) << "registering replaces the empty entry";
    manager.shutdown();
}
