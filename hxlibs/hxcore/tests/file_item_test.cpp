// File items: the base class's defaults and helpers, and the POSIX items
// over a temporary tree.
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"
#include "hxlibs/hxcore/services/filing/posix/file_item_posix.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using HXCORE::FILE_ITEM;
using HXCORE::FILE_ITEM_POSIX;
using HXCORE::FILE_NAME;
using HXCORE::FILE_PATH;
using HXCORE::FILE_TYPE;
using HXCORE::RESULT;
using HXCORE::STRING;

namespace
{
    STRING text(const std::string& t) { return HXCORE::from_utf8(t); }
    std::string utf8(const STRING& s) { return HXCORE::to_utf8(s); }
    FILE_NAME name(const std::string& t) { return FILE_NAME(text(t)); }

    FILE_ITEM::ITEM item_at(const std::string& native) { return FILE_ITEM_POSIX::create_native(native); }

    // The cast is unchecked: item must be non-null and made by FILE_ITEM_POSIX, not a bare
    // FILE_ITEM.
    std::string native_of(const FILE_ITEM::ITEM& item)
    {
        return static_cast<const FILE_ITEM_POSIX*>(item.get())->get_native_path();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which runs on without the
    // folder. ASSERT also needs a function that returns void, so the path cannot be returned from
    // here.
    void make_folder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

    // The names a listing returned, in order, relative to root.
    std::vector<std::string> listed(const FILE_ITEM::LIST& list, const std::string& root)
    {
        std::vector<std::string> names;
        // A listing that found nothing leaves the list null, which counts as no names here. The +
        // 1 drops the slash after root: with root "/t", "/t/a/x.txt" becomes "a/x.txt".
        for (int32_t i = 0; list && i < list->get_count(); ++i)
            names.push_back(native_of(list->get_item(i)).substr(root.size() + 1));
        return names;
    }

    // root/{a/{x.txt, deep/{y.txt}}, b.txt, c/{z.cfg}}
    std::string small_tree()
    {
        // Parents come before their children, since mkdir() makes one level at a time.
        const std::string root = hx_testing::make_temp_dir("tree");
        make_folder(root + "/a");
        make_folder(root + "/a/deep");
        make_folder(root + "/c");
        hx_testing::write_file(root + "/a/x.txt", "x");
        hx_testing::write_file(root + "/a/deep/y.txt", "y");
        hx_testing::write_file(root + "/b.txt", "b");
        hx_testing::write_file(root + "/c/z.cfg", "z");
        return root;
    }

    // Locked means that the owner's write bit is off. A path that cannot be examined also gives
    // false, so a check for "not locked" does not prove that the file exists.
    bool is_locked(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 && !(status.st_mode & S_IWUSR);
    }
}

TEST(FileItemBase, EveryOperationHasItsDefault)
{
    // The base class can be created by itself. It stands for no object on disk, so what it answers
    // is what a derived class inherits for each operation it does not override.
    const FILE_ITEM::ITEM bare(new FILE_ITEM());
    // An arbitrary mark: get_permissions() must report 1 and leave it alone, so callers have to
    // look at the result before using the word.
    HXCORE::FILE_PERMISSIONS permissions = 77;
    EXPECT_TRUE(bare->get_name() == HXCORE::FILE_NAME_UNCHANGED);
    EXPECT_TRUE(bare->get_type() == HXCORE::FILE_TYPE_NONE);
    EXPECT_TRUE(bare->get_path().is_root());
    EXPECT_FALSE(bare->is_container() || bare->is_file() || bare->is_hidden() || bare->is_root() || bare->is_volume());
    // 1 is the base's answer for an operation it does not support. It is neither success (0) nor a
    // negated errno value such as the POSIX items return.
    EXPECT_EQ(bare->get_permissions(permissions).get_value(), 1);
    EXPECT_EQ(permissions, 77u) << "the word is not touched";
    EXPECT_EQ(bare->set_permissions(0).get_value(), 1);
    EXPECT_EQ(bare->get_size(), 0);
    EXPECT_EQ(bare->get_date(FILE_ITEM::DATE_TYPE_MODIFIED).get_time(), 0.0);
    EXPECT_EQ(bare->set_date(FILE_ITEM::DATE_TYPE_CREATED, HXCORE::DATE()).get_value(), 1);
    EXPECT_FALSE(bare->get_parent());
    EXPECT_EQ(bare->rename_as(name("x"), HXCORE::FILE_TYPE_TEXT).get_value(), 1);
    // The item serves as its own target folder; the base refuses without needing a real one.
    EXPECT_EQ(bare->move_to(name("x"), HXCORE::FILE_TYPE_TEXT, bare).get_value(), 1);
    EXPECT_FALSE(bare->copy_to(name("x"), HXCORE::FILE_TYPE_TEXT, bare));
    EXPECT_EQ(bare->remove(0).get_value(), 1);
    EXPECT_EQ(bare->touch().get_value(), 1);
    EXPECT_FALSE(bare->open_to_read());
    EXPECT_FALSE(bare->open_to_write(HXCORE::FILE_WRITE_MODE_APPEND));
    EXPECT_FALSE(bare->exists(name("x"), HXCORE::FILE_TYPE_ANY));
    EXPECT_FALSE(bare->get_item(name("x"), HXCORE::FILE_TYPE_ANY));
    FILE_ITEM::LIST list;
    EXPECT_EQ(bare->get_items(HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY, list, 0).get_value(), 1);
    EXPECT_FALSE(bare->create_item(name("x"), HXCORE::FILE_TYPE_TEXT));
    EXPECT_EQ(bare->remove_item(name("x"), HXCORE::FILE_TYPE_TEXT, 0).get_value(), 1);
    EXPECT_FALSE(bare->get_ancestor(1));
}

TEST(FileItemBase, RecursiveListingIsDepthFirstAndFilteredListingsDoNotDescend)
{
    const std::string root = small_tree();
    FILE_ITEM::LIST list;
    EXPECT_EQ(item_at(root)->get_items(HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY, list, HXCORE::FILE_ITEMS_RECURSIVE)
                  .get_value(),
              0);
    // The root is listed whole first (a, b.txt, c). Then comes a's listing, then that of a/deep,
    // and only after this whole branch the content of c. The containers are a, c and a/deep, the
    // files the other four.
    const std::vector<std::string> expected = {"a", "b.txt", "c", "a/deep", "a/x.txt", "a/deep/y.txt", "c/z.cfg"};
    EXPECT_EQ(listed(list, root), expected) << "each container's content right after the listing that found it";
    EXPECT_EQ(list->get_container_count(), 3);
    EXPECT_EQ(list->get_file_count(), 4);

    // a/x.txt and a/deep/y.txt match the type too, but they are missed: the filter drops folder a
    // from the first listing, and the descent goes only through containers that were listed.
    FILE_ITEM::LIST texts;
    item_at(root)->get_items(HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_TEXT, texts, HXCORE::FILE_ITEMS_RECURSIVE);
    EXPECT_EQ(listed(texts, root), std::vector<std::string>{"b.txt"}) << "a type filter returns no container to descend into";
}

TEST(FileItemBase, RemoveContentStopsAtTheFirstChildThatRefuses)
{
    // Children are removed in the order of the sorted listing, so locking the middle one leaves
    // one before it to go and one after it to stay.
    const std::string root = hx_testing::make_temp_dir("content");
    for (const char* file : {"1.txt", "2.txt", "3.txt"})
        hx_testing::write_file(root + "/" + file, file);
    // Linux asks for write permission on the folder, not on the file, when it deletes. The refusal
    // below therefore comes from the item's own check of the write bit.
    ASSERT_EQ(chmod((root + "/2.txt").c_str(), 0444), 0) << "locked";
    const FILE_ITEM::ITEM folder = item_at(root);
    EXPECT_NE(folder->remove_content(0).get_value(), 0);
    EXPECT_FALSE(hx_testing::path_exists(root + "/1.txt"));
    EXPECT_TRUE(hx_testing::path_exists(root + "/2.txt"));
    EXPECT_TRUE(hx_testing::path_exists(root + "/3.txt")) << "later children stay";
    // The earlier failure left 2.txt and 3.txt; the flag clears the lock and both go, which
    // empties the folder for the next call.
    EXPECT_EQ(folder->remove_content(HXCORE::FILE_ITEMS_UNLOCK).get_value(), 0);
    EXPECT_EQ(folder->remove_content(0).get_value(), 0) << "an empty container";
}

TEST(FileItemBase, AncestorsAndRemoveItem)
{
    const std::string root = small_tree();
    const FILE_ITEM::ITEM deep = item_at(root + "/a/deep");
    EXPECT_EQ(native_of(deep->get_ancestor(1)), native_of(deep->get_parent()));
    EXPECT_EQ(native_of(deep->get_ancestor(2)), root);
    // Level 1 is the parent and level 2 its parent. Level 0 is not the item itself but null, the
    // same as a level beyond the root.
    EXPECT_FALSE(deep->get_ancestor(0)) << "walks to the end of the chain";
    EXPECT_FALSE(deep->get_ancestor(10000));
    EXPECT_FALSE(item_at("/")->get_parent());

    // A missing child gives 1, the base's general refusal, not -ENOENT.
    EXPECT_EQ(item_at(root)->remove_item(name("missing"), HXCORE::FILE_TYPE_TEXT, 0).get_value(), 1);
    // Name and type together make the file's name on disk: "b" with the text type is b.txt.
    EXPECT_EQ(item_at(root)->remove_item(name("b"), HXCORE::FILE_TYPE_TEXT, 0).get_value(), 0);
    EXPECT_FALSE(hx_testing::path_exists(root + "/b.txt"));
}

TEST(FileItemBase, CopyContainerManually)
{
    const std::string root = small_tree();
    const std::string target = hx_testing::make_temp_dir("manual");
    // The unchanged name keeps the source's own, so the copy becomes target/a. The next check
    // relies on that folder being there.
    const FILE_ITEM::ITEM copy = item_at(root + "/a")->copy_container_manually(HXCORE::FILE_NAME_UNCHANGED, item_at(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(hx_testing::read_file(target + "/a/deep/y.txt"), "y");

    // Content is not merged into an existing folder: the call fails before z.cfg is copied.
    EXPECT_FALSE(item_at(root + "/c")->copy_container_manually(name("a"), item_at(target)))
        << "a container of that name exists already";
    EXPECT_FALSE(hx_testing::path_exists(target + "/a/z.cfg")) << "and nothing was copied";

    // A child that cannot be copied (a pipe) fails the whole copy.
    ASSERT_EQ(mkfifo((root + "/c/pipe").c_str(), 0600), 0);
    // c2 is a new name, so only the pipe can make this copy fail, not a clash as above.
    EXPECT_FALSE(item_at(root + "/c")->copy_container_manually(name("c2"), item_at(target)));
}

TEST(FileItemPosix, FileWithoutExtensionAndBundleFolder)
{
    const std::string root = hx_testing::make_temp_dir("kinds");
    hx_testing::write_file(root + "/README", "plain");
    make_folder(root + "/X.app");
    make_folder(root + "/.config");
    hx_testing::write_file(root + "/.profile", "");

    const FILE_ITEM::ITEM readme = item_at(root + "/README");
    EXPECT_TRUE(readme->is_file());
    EXPECT_TRUE(readme->get_type() == HXCORE::FILE_TYPE_NONE) << "not a container";
    EXPECT_EQ(utf8(readme->get_name().as_string()), "README");
    // A file without extension gets a closing dot in its path, while a container's path ends in a
    // slash. The dot exists only in the path, not on disk, and create() has to drop it again to
    // find README.
    EXPECT_EQ(utf8(readme->get_path().as_string()), root + "/README.");
    const FILE_ITEM::ITEM again = FILE_ITEM_POSIX::create(readme->get_path());
    ASSERT_TRUE(again) << "its path finds it again";
    EXPECT_EQ(native_of(again), root + "/README");
    EXPECT_TRUE(item_at(root)->exists(name("README"), HXCORE::FILE_TYPE_NONE));
    EXPECT_EQ(readme->get_size(), 5);

    const FILE_ITEM::ITEM bundle = item_at(root + "/X.app");
    EXPECT_TRUE(bundle->is_container());
    EXPECT_TRUE(bundle->get_type() == HXCORE::FILE_TYPE_APPLICATION_MAC);
    // A container keeps its extension in its name although the type also reflects it; a file's
    // name leaves it out. Renaming a folder must therefore not append the type's extension.
    EXPECT_EQ(utf8(bundle->get_name().as_string()), "X.app");
    EXPECT_EQ(utf8(bundle->get_path().as_string()), root + "/X.app/");
    EXPECT_EQ(bundle->get_size(), 0) << "folders have no size";
    // Both parts unchanged lead to the item's present place, which counts as success and not as a
    // clash with itself.
    EXPECT_EQ(bundle->rename_as(HXCORE::FILE_NAME_UNCHANGED, HXCORE::FILE_TYPE_UNCHANGED).get_value(), 0);
    EXPECT_EQ(bundle->rename_as(name("Y.app"), HXCORE::FILE_TYPE_UNCHANGED).get_value(), 0);
    EXPECT_TRUE(hx_testing::path_exists(root + "/Y.app")) << "not Y.app.app";

    // A leading dot is treated differently by kind: the folder .config is a plain container, while
    // for the file .profile the whole name serves as both type and name.
    EXPECT_TRUE(item_at(root + "/.config")->get_type() == HXCORE::FILE_TYPE_CONTAINER);
    EXPECT_TRUE(item_at(root + "/.profile")->get_type() == FILE_TYPE(".profile"));
    EXPECT_EQ(utf8(item_at(root + "/.profile")->get_name().as_string()), ".profile");

    const FILE_ITEM::ITEM root_item = item_at("/");
    EXPECT_TRUE(root_item->is_root() && root_item->is_volume());
    EXPECT_FALSE(root_item->get_name().as_string().is_empty()) << "named after the machine";
}

TEST(FileItemPosix, ListingFilters)
{
    const std::string root = hx_testing::make_temp_dir("many");
    for (int i = 0; i < 100; ++i)
        hx_testing::write_file(root + "/file" + std::to_string(i) + ".txt", "");
    for (int i = 0; i < 10; ++i)
        hx_testing::write_file(root + "/note" + std::to_string(i) + ".cfg", "");
    for (int i = 0; i < 9; ++i)
        make_folder(root + "/folder" + std::to_string(i));
    // Shares the stem "file5" with file5.txt. It shows that a folder is matched by its whole name
    // and a file by its name without extension: FILE5 finds one file and no folder.
    make_folder(root + "/file5.d");
    const FILE_ITEM::ITEM folder = item_at(root);

    struct CASE
    {
        FILE_NAME name;
        FILE_TYPE type;
        // The setup makes 100 .txt and 10 .cfg files, 110 in all, and 9 folders plus file5.d, 10
        // in all.
        int32_t files, containers;
        const char* why;
    } cases[] = {
        {HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY, 110, 10, "everything: 120 entries"},
        {HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY_FILE, 110, 0, "files only"},
        {HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_CONTAINER, 0, 10, "folders only"},
        {HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_CONFIG, 10, 0, "by extension"},
        {name("FILE5"), HXCORE::FILE_TYPE_ANY, 1, 0, "a file by its name without extension, any case"},
        {name("file5.d"), HXCORE::FILE_TYPE_ANY, 0, 1, "a folder by its whole name"},
        {name("nothing"), HXCORE::FILE_TYPE_ANY, 0, 0, "no match"},
    };
    for (const CASE& c : cases)
    {
        FILE_ITEM::LIST list;
        EXPECT_EQ(folder->get_items(c.name, c.type, list, 0).get_value(), 0) << c.why;
        // A filter that matches nothing still succeeds but may leave the list null, so the null is
        // read as a count of zero.
        EXPECT_EQ(list ? list->get_file_count() : 0, c.files) << c.why;
        EXPECT_EQ(list ? list->get_container_count() : 0, c.containers) << c.why;
    }
    FILE_ITEM::LIST sorted;
    folder->get_items(HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY, sorted, 0);
    // The system returns directory entries in no fixed order, so this holds only because the
    // listing sorts them. Folders are not put first: file0.txt comes ahead of folder0.
    EXPECT_EQ(native_of(sorted->get_item(0)), root + "/file0.txt") << "sorted by name";

    const std::string empty = hx_testing::make_temp_dir("empty");
    FILE_ITEM::LIST none;
    // Success alone does not mean that there is a list; callers must test the pointer before using
    // it.
    EXPECT_EQ(item_at(empty)->get_items(HXCORE::FILE_NAME_ANY, HXCORE::FILE_TYPE_ANY, none, 0).get_value(), 0);
    EXPECT_FALSE(none) << "an empty folder leaves no list";
}

TEST(FileItemPosix, CreateItemReturnsAnExistingObject)
{
    const std::string root = hx_testing::make_temp_dir("create");
    hx_testing::write_file(root + "/data.txt", "keep");
    const FILE_ITEM::ITEM folder = item_at(root);
    // Name and type give data.txt, which is there already. The call returns an item for it and
    // leaves the content alone, so a result does not prove that the file is new or empty.
    const FILE_ITEM::ITEM existing = folder->create_item(name("data"), HXCORE::FILE_TYPE_TEXT);
    ASSERT_TRUE(existing);
    EXPECT_EQ(hx_testing::read_file(root + "/data.txt"), "keep") << "not truncated";
    ASSERT_TRUE(folder->create_container(name("sub")));
    EXPECT_TRUE(folder->container_exists(name("sub")));
    const FILE_ITEM::ITEM plain = folder->create_item(name("plain"), HXCORE::FILE_TYPE_NONE);
    ASSERT_TRUE(plain);
    EXPECT_EQ(native_of(plain), root + "/plain") << "no dot on disk";
    // A container was asked for, but the file data.txt has that name and is returned. A caller
    // that needs a folder has to check is_container() on the result.
    EXPECT_TRUE(folder->create_item(name("data.txt"), HXCORE::FILE_TYPE_CONTAINER)) << "a file of that name, whatever its kind";

    // A child operation reaches only direct children.
    for (const char* bad : {"../escape", "a/b", "..", "."})
    {
        // The container type is used because it adds no extension, so the names reach the check as
        // they stand. "../escape" would land beside root, "a/b" one level too deep, and the dot
        // names would mean the parent or the folder itself.
        EXPECT_FALSE(folder->create_item(name(bad), HXCORE::FILE_TYPE_CONTAINER)) << bad;
        EXPECT_FALSE(folder->get_item(name(bad), HXCORE::FILE_TYPE_CONTAINER)) << bad;
    }
    EXPECT_FALSE(hx_testing::path_exists(root + "/../escape"));
    STRING with_zero;
    // The explicit length of 3 keeps the zero inside the name. As a C string it would end after
    // "a", and the system would act on a different name from the one asked for.
    with_zero.set(u"a\0b", 3);
    EXPECT_FALSE(folder->create_item(FILE_NAME(with_zero), HXCORE::FILE_TYPE_TEXT));
}

TEST(FileItemPosix, RenameMoveAndCopyNeverReplace)
{
    const std::string root = hx_testing::make_temp_dir("noclobber");
    hx_testing::write_file(root + "/one.txt", "one");
    hx_testing::write_file(root + "/two.txt", "two");
    make_folder(root + "/into");
    // Occupies the name that moving or copying one.txt into this folder would need.
    hx_testing::write_file(root + "/into/one.txt", "other");
    const FILE_ITEM::ITEM one = item_at(root + "/one.txt");

    // A plain POSIX rename() replaces an existing file without a word, so the contents of both
    // files are compared as well as the result.
    EXPECT_EQ(one->rename_as(name("two"), HXCORE::FILE_TYPE_UNCHANGED).get_value(), -EEXIST);
    EXPECT_EQ(hx_testing::read_file(root + "/one.txt"), "one");
    EXPECT_EQ(hx_testing::read_file(root + "/two.txt"), "two") << "both files intact";
    EXPECT_EQ(one->move_to(HXCORE::FILE_NAME_UNCHANGED, HXCORE::FILE_TYPE_UNCHANGED, item_at(root + "/into")).get_value(),
              -EEXIST);
    EXPECT_EQ(hx_testing::read_file(root + "/into/one.txt"), "other");
    EXPECT_FALSE(one->copy_to(HXCORE::FILE_NAME_UNCHANGED, HXCORE::FILE_TYPE_UNCHANGED, item_at(root + "/into")));
    EXPECT_EQ(hx_testing::read_file(root + "/into/one.txt"), "other");

    // The target exists here too, but it is the item itself, so this must not give -EEXIST.
    EXPECT_EQ(one->rename_as(HXCORE::FILE_NAME_UNCHANGED, HXCORE::FILE_TYPE_UNCHANGED).get_value(), 0)
        << "to its own name";
    // The type none takes the extension away: one.txt becomes uno, not uno.txt.
    EXPECT_EQ(one->rename_as(name("uno"), HXCORE::FILE_TYPE_NONE).get_value(), 0);
    EXPECT_EQ(native_of(one), root + "/uno") << "the item follows the rename";
    // Name, type and folder change in one call, and the item points to the new place afterwards.
    // The refusals below start from this state.
    EXPECT_EQ(one->move_to(name("moved"), HXCORE::FILE_TYPE_LOG, item_at(root + "/into")).get_value(), 0);
    EXPECT_EQ(hx_testing::read_file(root + "/into/moved.log"), "one");
    EXPECT_EQ(native_of(one), root + "/into/moved.log");

    // The target has to be an item with a place on disk. A null item and a bare base item are both
    // refused, and the file stays where it was.
    EXPECT_EQ(one->move_to(name("x"), HXCORE::FILE_TYPE_TEXT, FILE_ITEM::ITEM()).get_value(), 0x6D6F7621) << "'mov!'";
    EXPECT_EQ(one->move_to(name("x"), HXCORE::FILE_TYPE_TEXT, FILE_ITEM::ITEM(new FILE_ITEM())).get_value(),
              FILE_ITEM_POSIX::CANNOT_MOVE);
    EXPECT_FALSE(one->copy_to(name("x"), HXCORE::FILE_TYPE_TEXT, FILE_ITEM::ITEM()));
    EXPECT_TRUE(hx_testing::path_exists(root + "/into/moved.log")) << "nothing changed";
}

TEST(FileItemPosix, TreeCopyKeepsLinksModesAndTimes)
{
    const std::string root = small_tree();
    // The link's target is relative, so it would resolve inside the copy as well; the test checks
    // that the stored text "x.txt" is carried over unchanged.
    ASSERT_EQ(symlink("x.txt", (root + "/a/link").c_str()), 0);
    // chmod() is not subject to the umask, so the source has exactly this mode, and one that
    // differs from what a new file usually gets.
    ASSERT_EQ(chmod((root + "/a/x.txt").c_str(), 0640), 0);
    const std::string target = hx_testing::make_temp_dir("copies");
    const FILE_ITEM::ITEM copy = item_at(root + "/a")->copy_to(name("b"), HXCORE::FILE_TYPE_UNCHANGED, item_at(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(native_of(copy), target + "/b");
    EXPECT_EQ(hx_testing::read_file(target + "/b/deep/y.txt"), "y");
    char link[64] = {};
    // readlink() adds no terminating zero. Reading one byte less than the zero-filled buffer holds
    // leaves one for EXPECT_STREQ.
    ASSERT_GT(readlink((target + "/b/link").c_str(), link, sizeof link - 1), 0) << "a link stays a link";
    EXPECT_STREQ(link, "x.txt");
    struct stat original, copied;
    ASSERT_EQ(stat((root + "/a/x.txt").c_str(), &original), 0);
    ASSERT_EQ(stat((target + "/b/x.txt").c_str(), &copied), 0);
    // The mask removes the file type bits and keeps the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_EQ(copied.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(copied.st_mtim.tv_nsec, original.st_mtim.tv_nsec);

    // The target lies within the source, so the copy would keep meeting its own output. It must be
    // refused before the folder "inside" is made.
    EXPECT_FALSE(item_at(root + "/a")->copy_to(name("inside"), HXCORE::FILE_TYPE_UNCHANGED, item_at(root + "/a/deep")))
        << "a folder is not copied into itself";
    EXPECT_FALSE(hx_testing::path_exists(root + "/a/deep/inside"));
}

TEST(FileItemPosix, LockedItemsAndRemovalFlags)
{
    const std::string root = hx_testing::make_temp_dir("locked");
    hx_testing::write_file(root + "/locked.txt", "l");
    const FILE_ITEM::ITEM file = item_at(root + "/locked.txt");
    EXPECT_EQ(file->set_permissions(HXCORE::FILE_PERMISSIONS_LOCKED).get_value(), 0);
    EXPECT_TRUE(is_locked(root + "/locked.txt"));
    HXCORE::FILE_PERMISSIONS permissions = 0;
    EXPECT_EQ(file->get_permissions(permissions).get_value(), 0);
    EXPECT_EQ(permissions, HXCORE::FILE_PERMISSIONS_LOCKED);

    EXPECT_NE(file->remove(0).get_value(), 0) << "Linux would delete it; a locked item stays";
    EXPECT_NE(file->rename_as(name("other"), HXCORE::FILE_TYPE_TEXT).get_value(), 0);
    // Unlocking happens even though the other flag stops the removal, so this call is not free of
    // effects: the file stays but becomes writable.
    EXPECT_EQ(file->remove(HXCORE::FILE_ITEMS_UNLOCK | HXCORE::FILE_ITEMS_NO_REMOVAL).get_value(), 0);
    EXPECT_TRUE(hx_testing::path_exists(root + "/locked.txt")) << "0x04 removes nothing";
    EXPECT_FALSE(is_locked(root + "/locked.txt")) << "but it still unlocks";
    // The call above removed the lock, so it is set again to show that unlocking and removing work
    // in one step.
    file->set_permissions(HXCORE::FILE_PERMISSIONS_LOCKED);
    EXPECT_EQ(file->remove(HXCORE::FILE_ITEMS_UNLOCK).get_value(), 0);
    EXPECT_FALSE(hx_testing::path_exists(root + "/locked.txt"));

    const std::string tree = small_tree();
    // Without the recursive flag a folder has to be empty; the failed call leaves the tree for the
    // recursive one to remove.
    EXPECT_NE(item_at(tree + "/a")->remove(0).get_value(), 0) << "a folder with content is not deleted";
    EXPECT_EQ(item_at(tree + "/a")->remove(HXCORE::FILE_ITEMS_RECURSIVE).get_value(), 0);
    EXPECT_FALSE(hx_testing::path_exists(tree + "/a"));
}

TEST(FileItemPosix, RemovalToTheTrash)
{
    const hx_testing::FRESH_HOME fresh;  // puts XDG_DATA_HOME back afterwards
    const std::string data_home = hx_testing::make_temp_dir("data-home");
    // Points the trash at a temporary folder. This must come after fresh is made, which restores
    // the variable when the test ends, and before the first removal.
    ASSERT_EQ(setenv("XDG_DATA_HOME", data_home.c_str(), 1), 0);
    const std::string root = small_tree();
    EXPECT_EQ(item_at(root + "/b.txt")->remove(HXCORE::FILE_ITEMS_TO_TRASH).get_value(), 0);
    EXPECT_FALSE(hx_testing::path_exists(root + "/b.txt"));
    EXPECT_EQ(hx_testing::read_file(data_home + "/Trash/files/b.txt"), "b");
    const std::string info = hx_testing::read_file(data_home + "/Trash/info/b.txt.trashinfo");
    // rfind() with position 0 can match only at the start, so this is a "begins with" test. The
    // deletion date that follows varies from run to run and is left out.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + root + "/b.txt\nDeletionDate=", 0), 0u) << info;

    // A second file from the same path must not overwrite the trashed one: it gets ".2" after its
    // whole name, b.txt.2, not b.2.txt.
    hx_testing::write_file(root + "/b.txt", "second");
    EXPECT_EQ(item_at(root + "/b.txt")->remove(HXCORE::FILE_ITEMS_TO_TRASH).get_value(), 0);
    EXPECT_EQ(hx_testing::read_file(data_home + "/Trash/files/b.txt"), "b") << "the first stays";
    EXPECT_EQ(hx_testing::read_file(data_home + "/Trash/files/b.txt.2"), "second");

    EXPECT_EQ(item_at(root + "/a")->remove(HXCORE::FILE_ITEMS_TO_TRASH | HXCORE::FILE_ITEMS_RECURSIVE).get_value(), 0)
        << "a folder goes whole, never emptied first";
    // The nested file is still there, so the recursive flag did not delete the content before the
    // folder was moved.
    EXPECT_EQ(hx_testing::read_file(data_home + "/Trash/files/a/deep/y.txt"), "y");
}

TEST(FileItemPosix, StreamsOpenedByItems)
{
    const std::string root = hx_testing::make_temp_dir("streams");
    hx_testing::write_file(root + "/log.txt", "0123456789");
    const FILE_ITEM::ITEM file = item_at(root + "/log.txt");

    const auto append = file->open_to_write(HXCORE::FILE_WRITE_MODE_APPEND);
    ASSERT_TRUE(append);
    EXPECT_EQ(append->get_flags(), 0x113u);
    // The file holds ten bytes, so the first write goes to offset 10.
    EXPECT_EQ(append->get_position(), 10) << "append starts at the old length";
    EXPECT_EQ(append->write_bytes(reinterpret_cast<const unsigned char*>("ab"), 2), 2);

    const auto replace = file->open_to_write(HXCORE::FILE_WRITE_MODE_REPLACE);
    ASSERT_TRUE(replace);
    // The length is 0 before anything is written: opening in replace mode already empties the
    // file, including the "ab" just appended.
    EXPECT_EQ(replace->get_length(), 0);
    EXPECT_EQ(replace->get_position(), 0);
    replace->write_bytes(reinterpret_cast<const unsigned char*>("new"), 3);

    // The writing stream is still open here, so reading "new" back also shows that written bytes
    // reach the file without waiting for the stream to close.
    const auto input = item_at(root)->open_file_to_read(name("log"), HXCORE::FILE_TYPE_TEXT);
    ASSERT_TRUE(input);
    unsigned char buffer[8] = {};
    // Asking for more than there is gives the bytes available, 3 of 8, and not an error.
    EXPECT_EQ(input->read_bytes(buffer, 8), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "new");

    EXPECT_FALSE(item_at(root)->open_to_read()) << "a folder has no data to read";
    // An item opens only what exists; opening by name through the folder, as below, creates the
    // file first.
    EXPECT_FALSE(item_at(root + "/gone.txt")->open_to_write(HXCORE::FILE_WRITE_MODE_REPLACE));
    const auto created = item_at(root)->open_file_to_write(name("fresh"), HXCORE::FILE_TYPE_LOG, HXCORE::FILE_WRITE_MODE_APPEND);
    ASSERT_TRUE(created) << "the file is created first";
    EXPECT_TRUE(hx_testing::path_exists(root + "/fresh.log"));
}

// An item's streams open only over a regular file: anything else at its
// path is met as a file that cannot be opened, without waiting for a
// pipe's other end, and is left as it was.
TEST(FileItemPosix, StreamsOpenOnlyOverARegularFile)
{
    using hx_testing::SPECIAL;
    const std::string root = hx_testing::make_temp_dir("special_streams");
    for (const SPECIAL kind : hx_testing::special_kinds())
        hx_testing::plant_special(kind, root + "/" + hx_testing::special_name(kind) + ".txt");
    // Opening a pipe can block until its other end is opened, so the opens run under a time limit.
    // The results come back as printed text and are compared afterwards.
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        for (const SPECIAL kind : hx_testing::special_kinds())
        {
            const std::string path = root + "/" + hx_testing::special_name(kind) + ".txt";
            const FILE_ITEM::ITEM item = item_at(path);
            // Each kind is tried four ways: reading, both write modes, and by name through the
            // folder, which builds the path from name and type.
            std::printf("%s: read %d, append %d, replace %d, by name %d\n", hx_testing::special_name(kind),
                        item->open_to_read() ? 1 : 0, item->open_to_write(HXCORE::FILE_WRITE_MODE_APPEND) ? 1 : 0,
                        item->open_to_write(HXCORE::FILE_WRITE_MODE_REPLACE) ? 1 : 0,
                        item_at(root)->open_file_to_read(name(hx_testing::special_name(kind)), HXCORE::FILE_TYPE_TEXT)
                            ? 1
                            : 0);
            // Flushed after each kind, so that if a later open hangs, the output still shows how
            // far the run got.
            std::fflush(stdout);
        }
    });
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "an open waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    std::string expected;
    for (const SPECIAL kind : hx_testing::special_kinds())
        expected += std::string(hx_testing::special_name(kind)) + ": read 0, append 0, replace 0, by name 0\n";
    EXPECT_EQ(run.output, expected);
    // A refusal alone is not enough: an open in replace mode could have put a regular file in the
    // object's place, so the type of each entry is checked too.
    for (const SPECIAL kind : hx_testing::special_kinds())
        EXPECT_EQ(hx_testing::entry_type(root + "/" + hx_testing::special_name(kind) + ".txt"),
                  hx_testing::planted_type(kind))
            << hx_testing::special_name(kind) << " was replaced";
    EXPECT_EQ(hx_testing::read_file(root + "/folder.txt/inside"), "kept");
}

TEST(FileItemPosix, DatesAndVanishedObjects)
{
    const std::string root = hx_testing::make_temp_dir("dates");
    hx_testing::write_file(root + "/f.txt", "");
    const FILE_ITEM::ITEM file = item_at(root + "/f.txt");
    // A quarter is exact in binary, so the fraction tests the file's time stamp and not the
    // rounding of the constant.
    const HXCORE::DATE when(700000000.25);
    EXPECT_EQ(file->set_date(FILE_ITEM::DATE_TYPE_MODIFIED, when).get_value(), 0);
    EXPECT_EQ(file->get_date(FILE_ITEM::DATE_TYPE_MODIFIED).compare(when), 0);
    // compare() drops fractions of a second, so the check above covers only whole seconds. This
    // one covers the .25, with room for the step of a double near 7e8, about 1.2e-7.
    EXPECT_NEAR(file->get_date(FILE_ITEM::DATE_TYPE_MODIFIED).get_time(), when.get_time(), 1e-6);
    EXPECT_EQ(file->set_date(FILE_ITEM::DATE_TYPE_CREATED, when).get_value(), 1) << "no settable creation date";
    EXPECT_GT(file->get_date(FILE_ITEM::DATE_TYPE_CREATED).get_time(), 0.0);

    // Deleted behind the item's back. The item asks the disk again instead of keeping old answers,
    // so the queries fall back to neutral values and only remove() reports a failure.
    ASSERT_EQ(unlink((root + "/f.txt").c_str()), 0);
    EXPECT_TRUE(file->get_name().as_string().is_empty()) << "someone else removed it";
    EXPECT_TRUE(file->get_path().is_root());
    EXPECT_FALSE(file->is_file());
    EXPECT_EQ(file->get_date(FILE_ITEM::DATE_TYPE_MODIFIED).get_time(), 0.0);
    EXPECT_NE(file->remove(0).get_value(), 0);

    // Following the link would find nothing, so the item has to look at the link itself to
    // recognise it.
    ASSERT_EQ(symlink("missing-target", (root + "/broken").c_str()), 0);
    EXPECT_TRUE(item_at(root + "/broken")->is_file()) << "a broken link is a file";
}
