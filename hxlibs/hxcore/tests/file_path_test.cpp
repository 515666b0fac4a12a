// File paths, names and types: cleaning, splitting, appending, comparing.
#include "hxlibs/hxcore/generic/filing/file_path.h"
#include "hxlibs/hxcore/generic/logging/loggable.h"
#include "hxlibs/hxcore/generic/strings/utf8_strings.h"

#include <gtest/gtest.h>

#include <string>

using HXCORE::FILE_NAME;
using HXCORE::FILE_PATH;
using HXCORE::FILE_TYPE;
using HXCORE::STRING;

namespace
{
    STRING text(const char* t) { return HXCORE::from_utf8(t); }
    std::string utf8(const STRING& s) { return HXCORE::to_utf8(s); }
    // The default kind lets the text decide between file and folder, so path("c") is the container
    // "c/" while path("c.txt") is a file.
    FILE_PATH path(const char* t, FILE_PATH::CONTAINER_TYPE kind = FILE_PATH::CONTAINER_TYPE_GUESS)
    {
        return FILE_PATH(text(t), kind);
    }
}

// With GUESS, the last dot decides: it must lie after the last slash and not at position 0. In
// "a.b/c" the dot at 1 comes before the slash at 3, so the path is a container; in "dir/.profile"
// the dot at 4 follows the slash at 3, so it is a file. For FILE, one trailing slash is dropped
// and then a '.' is added if the last component has no type: "x//" becomes "x/" and then "x/.".
TEST(FilePath, Cleaning)
{
    using K = FILE_PATH::CONTAINER_TYPE;
    struct CASE
    {
        const char* text;
        K kind;
        const char* expected;
        const char* why;
    } cases[] = {
        {"docs\\readme.txt", K::CONTAINER_TYPE_GUESS, "docs/readme.txt", "backslashes become slashes"},
        {"docs", K::CONTAINER_TYPE_GUESS, "docs/", "no dot: a container"},
        {"a.b/c", K::CONTAINER_TYPE_GUESS, "a.b/c/", "the dot is not in the last component"},
        {".profile", K::CONTAINER_TYPE_GUESS, ".profile/", "a dot at position 0 does not make a file"},
        {"dir/.profile", K::CONTAINER_TYPE_GUESS, "dir/.profile", "a file"},
        {"docs", K::CONTAINER_TYPE_FILE, "docs.", "a file without type ends in '.'"},
        {"x/", K::CONTAINER_TYPE_FILE, "x.", "the trailing '/' goes"},
        {"x//", K::CONTAINER_TYPE_FILE, "x/.", "only one trailing '/' is removed"},
        {"a.txt", K::CONTAINER_TYPE_FILE, "a.txt", "a file with a type stays"},
        {"readme.txt", K::CONTAINER_TYPE_CONTAINER, "readme.txt/", "told it is a container"},
        {"", K::CONTAINER_TYPE_GUESS, "/", "empty: the root"},
        {"", K::CONTAINER_TYPE_CONTAINER, "/", "empty: the root"},
        {"", K::CONTAINER_TYPE_FILE, ".", "empty file"},
        {"a/b/", static_cast<K>(7), "a/b/", "any other kind guesses"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(utf8(path(c.text, c.kind).as_string()), c.expected) << c.text << ": " << c.why;
}

TEST(FilePath, SplittingNameTypeAndParent)
{
    struct CASE
    {
        const char* path;
        const char* name;
        // Null means the type has no constant in this table and is built from type_text instead;
        // each row fills exactly one of the two.
        const FILE_TYPE* type;
        const char* type_text;
        const char* parent;
    } cases[] = {
        {"/a/archive.tar.gz", "archive.tar", nullptr, ".gz", "/a/"},
        {"/a/readme.", "readme", &HXCORE::FILE_TYPE_NONE, nullptr, "/a/"},
        {"/a/b.d/", "b.d", &HXCORE::FILE_TYPE_CONTAINER, nullptr, "/a/"},
        {"/a/.profile", ".profile", nullptr, ".profile", "/a/"},
        {"name.", "name", &HXCORE::FILE_TYPE_NONE, nullptr, "/"},
        {"/", "", &HXCORE::FILE_TYPE_CONTAINER, nullptr, "/"},
        {"/a/b/c/", "c", &HXCORE::FILE_TYPE_CONTAINER, nullptr, "/a/b/"},
    };
    for (const CASE& c : cases)
    {
        const FILE_PATH p = path(c.path);
        // The expected parts are written for the literal text. If cleaning altered a row, the
        // checks below would be splitting a different path.
        EXPECT_EQ(utf8(p.as_string()), c.path) << "the fixture is already clean";
        // The split is at the last dot, so "archive.tar.gz" gives "archive.tar" and ".gz". For
        // "/a/.profile" name and type are both ".profile", so joining the two would double the
        // text.
        EXPECT_EQ(utf8(p.get_name().as_string()), c.name) << c.path;
        const FILE_TYPE expected = c.type ? *c.type : FILE_TYPE(c.type_text);
        EXPECT_TRUE(p.get_type() == expected) << c.path << " gave " << utf8(p.get_type().as_string());
        EXPECT_EQ(utf8(p.get_parent().as_string()), c.parent) << c.path;
    }
    EXPECT_EQ(utf8(path("/a/archive.tar.gz").get_name_and_type()), "archive.tar.gz");
    // The trailing slash marks the container and is not part of the name; for the root nothing is
    // left.
    EXPECT_EQ(utf8(path("/a/b.d/").get_name_and_type()), "b.d");
    EXPECT_EQ(utf8(path("/").get_name_and_type()), "");
}

TEST(FilePath, Appending)
{
    // Every row but the last starts from this path, so the appends must return new paths and leave
    // it unchanged.
    const FILE_PATH base = path("/a/b/");
    struct CASE
    {
        // Computed while the table is built. The argument is cleaned first, which is why "/etc/x"
        // ends as "/etc/x/". From /a/b/, "../../../x/" uses two steps to reach / and the third
        // changes nothing.
        FILE_PATH result;
        const char* expected;
        const char* why;
    } cases[] = {
        {base.append_path(path("../c.txt")), "/a/c.txt", "one step up"},
        {base.append_path(path("../../../x/")), "/x/", "steps beyond the root stay at /"},
        {base.append_path(path("/etc/x")), "/etc/x/", "absolute: replaces the base"},
        {base.append_path(path("C:/x.y")), "C:/x.y", "drive-like: replaces the base"},
        {base.append_path(path("b/../c")), "/a/b/b/../c/", "only leading steps are resolved"},
        {base.append_name_and_type(FILE_NAME(text("readme")), HXCORE::FILE_TYPE_TEXT), "/a/b/readme.txt", "typed"},
        {base.append_name_and_type(FILE_NAME(text("readme")), HXCORE::FILE_TYPE_NONE), "/a/b/readme.", "no type"},
        {base.append_name_and_type(FILE_NAME(text("readme")), HXCORE::FILE_TYPE_ANY), "/a/b/readme.*", "wildcard"},
        {base.append_name_and_type(FILE_NAME(text("readme")), HXCORE::FILE_TYPE_CONTAINER), "/a/b/readme/", "folder"},
        {path("/a/f.txt").append_path(path("x.y")), "/a/f.txtx.y", "no separator is inserted after a file"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(utf8(c.result.as_string()), c.expected) << c.why;
}

TEST(FilePath, KindsAndRelativity)
{
    // A path is absolute when it starts with '/' or with a letter, a colon and a slash. "C:x"
    // lacks the slash and "x/y:z" has its colon too late, so both are relative. Cleaning as a file
    // only touches the end of the text, never the start that decides this.
    struct CASE
    {
        const char* text;
        bool relative;
    } cases[] = {{"/x", false}, {"C:/x", false}, {"x/y:z", true}, {"ab", true}, {"C:x", true}, {"a:/b", false}};
    for (const CASE& c : cases)
        EXPECT_EQ(FILE_PATH(text(c.text), FILE_PATH::CONTAINER_TYPE_FILE).is_relative(), c.relative) << c.text;
    EXPECT_TRUE(FILE_PATH().is_root());
    EXPECT_TRUE(FILE_PATH().is_container());
    EXPECT_TRUE(path("/a.txt").is_file());
    EXPECT_FALSE(path("//").is_root()) << "exactly \"/\"";
    const FILE_PATH as_folder(path("/a/b.txt"), FILE_PATH::CONTAINER_TYPE_CONTAINER);
    EXPECT_EQ(utf8(as_folder.as_string()), "/a/b.txt/") << "re-cleaning turns a file path into a container path";
}

TEST(FilePath, ComparisonsIgnoreCaseExceptForTypes)
{
    // The extension is compared without case here because it is part of the path's text; the same
    // difference between two FILE_TYPE values makes them unequal, as checked below.
    EXPECT_TRUE(path("/Docs/Read.TXT") == path("/docs/read.txt"));
    EXPECT_TRUE(path("/a/") != path("/b/"));
    EXPECT_TRUE(FILE_NAME(text("ReadMe")) == FILE_NAME(text("readme")));
    // A default-built name cannot be told apart from FILE_NAME_UNCHANGED.
    EXPECT_TRUE(FILE_NAME() == HXCORE::FILE_NAME_UNCHANGED);
    EXPECT_TRUE(FILE_NAME(text("*")) == HXCORE::FILE_NAME_ANY);
    EXPECT_FALSE(FILE_TYPE(".TXT") == HXCORE::FILE_TYPE_TEXT) << "types keep their case";
    EXPECT_TRUE(FILE_TYPE(".txt") == HXCORE::FILE_TYPE_TEXT);
    EXPECT_TRUE(FILE_TYPE(text(".cfg")) == HXCORE::FILE_TYPE_CONFIG);
    EXPECT_TRUE(FILE_TYPE().as_symbol().is_empty());

    STRING out;
    FILE_PATH::combine_name_and_type(FILE_NAME(text("x")), HXCORE::FILE_TYPE_ANY_FILE, out);
    EXPECT_EQ(utf8(out), "x.*");
    // The same out is passed again while still holding "x.*", so the result "x." shows that the
    // call replaces the old content rather than adding to it.
    FILE_PATH::combine_name_and_type(FILE_NAME(text("x")), HXCORE::FILE_TYPE_NONE, out);
    EXPECT_EQ(utf8(out), "x.");
}

TEST(FilePath, LogOutput)
{
    HXCORE::LOGGABLE head;
    head << path("/a/b.txt") << " " << FILE_NAME(text("N\xC3\xA9")) << " " << HXCORE::FILE_TYPE_CONFIG << " "
         << HXCORE::SYMBOL("sym");
    std::string rendered;
    // Each streamed value hangs in the list behind head, so the walk starts at head.next and joins
    // the pieces in the order they were written.
    for (const HXCORE::LOGGABLE* node = head.next; node; node = node->next)
        rendered += node->get_as_c8();
    // The two UTF-8 bytes C3 A9 come out as the single byte E9. Only the path brings a "path: "
    // prefix; names, types and symbols are written bare. The space after \xE9 also ends the
    // escape, which would swallow a following hex digit.
    EXPECT_EQ(rendered, "path: /a/b.txt N\xE9 .cfg sym") << "8-bit renderings are Latin-1";
}
