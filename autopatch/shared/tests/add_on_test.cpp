// ADD_ON: the serialised form at every version and in both byte orders,
// limits on records from outside, the tree operations and install folders.
#include "autopatch/shared/code/add_on.h"

#include "autopatch/shared/tests/add_on_fixtures.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/special_files.h"
#include "testing/test_support.h"
#include "testing/told_refusals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace addon_fixtures;
using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // Every field of two trees, children in order: operator== alone is
    // one-sided and ignores versions.
    void expect_same_tree(const ADD_ON& a, const ADD_ON& b, const std::string& where = "top")
    {
        SCOPED_TRACE(where);
        EXPECT_EQ(a.type, b.type);
        EXPECT_STREQ(a.path, b.path);
        EXPECT_STREQ(a.title, b.title);
        EXPECT_EQ(a.version, b.version);
        EXPECT_EQ(a.minimum_version, b.minimum_version);
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.invalid, b.invalid);
        EXPECT_EQ(a.size, b.size);
        ASSERT_EQ(a.get_description_line_count(), b.get_description_line_count());
        for (uint16_t i = 0; i < a.get_description_line_count(); ++i)
            EXPECT_STREQ(a.get_description_line(i), b.get_description_line(i));
        EXPECT_TRUE(*a.logo == *b.logo);
        ASSERT_EQ(a.get_child_count(), b.get_child_count());
        for (int32_t i = 0; i < a.get_child_count(); ++i)
        {
            EXPECT_EQ(b.get_child(i)->parent, &b);
            expect_same_tree(*a.get_child(i), *b.get_child(i), where + "/" + a.get_child(i)->path);
        }
    }

    void put_logo(ADD_ON& record, int16_t w, int16_t h, uint32_t seed)
    {
        record.logo->reset(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                record.logo->row(y)[x] = COLOUR(seed + static_cast<uint32_t>(y * w + x) * 0x01010101u);
    }

    // A composite with the fields of every gate set to non-defaults.
    std::unique_ptr<ADD_ON> sample_tree()
    {
        auto top = make_misc("match3d", 40);
        top->minimum_version = 30;
        top->size = 0x01020304;
        top->add_description_line("first line");
        top->add_description_line("second line");
        put_logo(*top, 3, 2, 0xFF102030u);
        ADD_ON* anims = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 7, 1);
        anims->size = 999;
        anims->enabled = 0;
        ADD_ON* deep = add_child(*anims, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "deep", 2);
        put_logo(*deep, 1, 1, 0x80FF00FFu);
        add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "textures", 9);
        return top;
    }

    bool read(ADD_ON& into, const std::string& bytes, uint16_t version = AUTOPATCH_VERSION,
              BYTEORDER_TYPE order = BYTEORDER_BIG)
    {
        MEMORY_DEVICE device(bytes, order);
        return into.get_from_data_device(version, device);
    }

    // The serialised record with its path text replaced by raw bytes.
    std::string with_raw_path(const std::string& raw)
    {
        auto record = make(ADD_ON::ADD_ON_TYPE_SKIN, "P", 1);
        const std::string bytes = serialise(*record);
        // type, version, minimum version, enabled: 7 bytes; then 00000001 'P'.
        return bytes.substr(0, 7) + u32(static_cast<uint32_t>(raw.size())) + raw + bytes.substr(12);
    }
}

TEST(AddOnForm, CurrentVersionHasTheseBytes)
{
    auto skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "sk", 5, 3);
    skin->set_title("T");
    skin->add_description_line("d");
    skin->size = 16;
    EXPECT_EQ(to_hex(serialise(*skin)), to_hex(hex_bytes("0002 0005 0003 01"
                                                         "00000002 736b  00000001 54"
                                                         "0001 00000001 64"
                                                         "01 0000 0000"
                                                         "00000010"
                                                         "00000000"
                                                         "00")));
    EXPECT_EQ(to_hex(serialise(*skin, AUTOPATCH_VERSION, BYTEORDER_LITTLE)),
              to_hex(hex_bytes("0200 0500 0300 01"
                               "02000000 736b  01000000 54"
                               "0100 01000000 64"
                               "01 0000 0000"
                               "10000000"
                               "00000000"
                               "00")));
}

TEST(AddOnForm, RoundTripKeepsEveryFieldInBothOrders)
{
    const auto original = sample_tree();
    for (BYTEORDER_TYPE order : {BYTEORDER_BIG, BYTEORDER_LITTLE})
    {
        SCOPED_TRACE(order);
        ADD_ON copy;
        ASSERT_TRUE(read(copy, serialise(*original, AUTOPATCH_VERSION, order), AUTOPATCH_VERSION, order));
        expect_same_tree(*original, copy);
        EXPECT_TRUE(copy == *original);
        EXPECT_TRUE(*original == copy);
    }
}

TEST(AddOnForm, EachVersionGateWritesAndReadsItsFields)
{
    // Below a gate the field is absent; readers fill the defaults.
    struct CASE
    {
        uint16_t version;
        bool lines, size, children, invalid;
    };
    const CASE cases[] = {
        {1199, false, false, false, false},
        {1200, true, false, false, false},
        {1299, true, false, false, false},
        {1300, true, true, false, false},
        {1599, true, true, false, false},
        {1600, true, true, true, false},
        {1619, true, true, true, false},
        {1620, true, true, true, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.version);
        // Invalid flag 1 on a record whose versions derive 0: only a
        // version that carries the flag keeps it.
        const auto original = sample_tree();
        original->invalid = 1;
        const std::string bytes = serialise(*original, c.version);
        ADD_ON copy;
        MEMORY_DEVICE left(bytes);
        ASSERT_TRUE(copy.get_from_data_device(c.version, left));
        EXPECT_EQ(left.pos, static_cast<int64_t>(bytes.size())) << "the reader takes exactly what the writer wrote";

        EXPECT_EQ(copy.get_description_line_count(), c.lines ? 2 : 1);
        EXPECT_STREQ(copy.get_description_line(0), "first line");
        EXPECT_EQ(copy.size, c.size ? 0x01020304u : 0u);
        EXPECT_EQ(copy.get_child_count(), c.children ? 2 : 0);
        EXPECT_EQ(copy.invalid, c.invalid ? 1 : 0);
        EXPECT_TRUE(*copy.logo == *original->logo);
    }
}

TEST(AddOnForm, OldFormReadsOneLineNoSizeAndDerivesTheInvalidFlag)
{
    // type 1, version V, minimum M, enabled 1, path "m", title "", one line
    // "x", empty logo; nothing after it at 1199.
    struct CASE
    {
        const char* versions;
        uint8_t invalid;
        const char* why;
    };
    const CASE cases[] = {
        {"0007 0005", 0, "installed at or above the minimum"},
        {"0007 0007", 0, "minimum equal to the version"},
        {"0007 0009", 1, "minimum above the version"},
        {"0000 0000", 1, "version 0 means absent"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string bytes = hex_bytes(std::string("0001") + c.versions + "01 00000001 6d 00000000 00000001 78 01 0000 0000");
        ADD_ON record;
        record.size = 77;
        add_child(record, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "stale", 1);
        ASSERT_TRUE(read(record, bytes, 1199));
        EXPECT_EQ(record.type, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS);
        EXPECT_STREQ(record.path, "m");
        EXPECT_EQ(record.get_description_line_count(), 1);
        EXPECT_STREQ(record.get_description_line(0), "x");
        EXPECT_EQ(record.size, 0u);
        EXPECT_EQ(record.get_child_count(), 0) << "children held before the read are dropped";
        EXPECT_EQ(record.invalid, c.invalid);
    }
}

TEST(AddOnForm, EveryCutOfAValidFormFailsToRead)
{
    const std::string bytes = serialise(*sample_tree());
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        ADD_ON record;
        EXPECT_FALSE(read(record, bytes.substr(0, cut))) << "cut at " << cut;
    }
}

TEST(AddOnForm, CountsAtAndBeyondTheirLimits)
{
    struct CASE
    {
        const char* what;
        std::function<void(ADD_ON&)> build;
        bool reads;
    };
    auto children = [](int32_t n) {
        return [n](ADD_ON& top) {
            for (int32_t i = 0; i < n; ++i)
                add_child(top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, ("c" + std::to_string(i)).c_str(), 1);
        };
    };
    auto lines = [](int n) {
        return [n](ADD_ON& top) {
            top.description_lines.assign(static_cast<size_t>(n), "line");
            top.description_line_count = static_cast<uint16_t>(n);
        };
    };
    auto chain = [](int levels) {
        return [levels](ADD_ON& top) {
            ADD_ON* at = &top;
            for (int i = 1; i < levels; ++i)
                at = add_child(*at, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, ("l" + std::to_string(i)).c_str(), 1);
        };
    };
    // The top, 1000 children and up to 15 grandchildren under each.
    auto nodes = [](int32_t total) {
        return [total](ADD_ON& top) {
            int32_t grandchildren = total - 1001;
            for (int32_t i = 0; i < 1000; ++i)
            {
                ADD_ON* child = add_child(top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, ("c" + std::to_string(i)).c_str(), 1);
                for (int j = 0; j < 15 && grandchildren > 0; ++j, --grandchildren)
                    add_child(*child, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, ("g" + std::to_string(j)).c_str(), 1);
            }
        };
    };
    const CASE cases[] = {
        {"1000 children", children(1000), true},
        {"1001 children", children(1001), false},
        {"256 lines", lines(256), true},
        {"257 lines", lines(257), false},
        {"16 levels", chain(16), true},
        {"17 levels", chain(17), false},
        {"16000 nodes", nodes(16000), true},
        {"16001 nodes", nodes(16001), false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto top = make_misc("top", 1);
        c.build(*top);
        ADD_ON copy;
        EXPECT_EQ(read(copy, serialise(*top)), c.reads);
    }
}

TEST(AddOnForm, ChildCountBelowZeroFailsAndAFailingChildKeepsTheEarlierOnes)
{
    auto top = make_misc("top", 1);
    add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "a", 1);
    add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "b", 1);
    std::string bytes = serialise(*top);

    // The second child's type becomes 3: the read fails with "a" attached.
    const std::string second = serialise(*top->get_child(1));
    std::string bad = bytes;
    bad.replace(bad.size() - 1 - second.size(), 2, hex_bytes("0003"));
    ADD_ON partial;
    EXPECT_FALSE(read(partial, bad));
    ASSERT_EQ(partial.get_child_count(), 1);
    EXPECT_STREQ(partial.get_child(0)->path, "a");
    EXPECT_EQ(partial.get_child(0)->parent, &partial);

    // No writer makes a count below zero: the record is malformed, not
    // one without children.
    auto leaf = make_misc("leaf", 1);
    std::string negative = serialise(*leaf);
    negative.replace(negative.size() - 5, 4, hex_bytes("ffffffff"));
    ADD_ON none;
    EXPECT_FALSE(read(none, negative));
    EXPECT_EQ(none.get_child_count(), 0);
    EXPECT_STREQ(ADD_ON::get_read_failure(), "\"leaf\": child count -1 is below zero");
}

TEST(AddOnForm, OnlyOnePlainNameIsAcceptedAsPath)
{
    struct CASE
    {
        std::string path;
        bool reads;
    };
    const CASE cases[] = {
        {"viredudi", true},
        {"app", true},
        {"match3d_1.0-x", true},
        {"caf\xc3\xa9", true},
        {std::string(127, 'a'), true},
        {std::string(128, 'a'), false},  // would be cut to another name
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a/b", false},
        {"../up", false},
        {"a\\b", false},
        {"c:", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
        {"del\x7f", false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(to_hex(c.path));
        ADD_ON record;
        EXPECT_EQ(read(record, with_raw_path(c.path)), c.reads);
        if (c.reads)
        {
            EXPECT_EQ(std::string(record.path), c.path);
        }
    }
}

TEST(AddOnForm, HostileLengthsFailBeforeTheyCostMemoryOrTime)
{
    auto record = make(ADD_ON::ADD_ON_TYPE_SKIN, "P", 1);
    const std::string bytes = serialise(*record);
    // 7 bytes of numbers, path 00000001 'P', then the title's length.
    const std::string head = bytes.substr(0, 12);

    struct CASE
    {
        const char* what;
        std::string bytes;
    };
    const std::string lines_head = head + hex_bytes("00000000 0001");
    const std::string logo_head = head + hex_bytes("00000000 0000");
    const CASE cases[] = {
        {"title of 2^31 - 1 bytes", head + hex_bytes("7fffffff") + "xyz"},
        {"description line of 2^31 - 1 bytes", lines_head + hex_bytes("7fffffff") + "xyz"},
        {"logo of 1024 x 1024 with 64 bytes of pixels", logo_head + hex_bytes("01 0400 0400") + std::string(64, 'x')},
        {"logo of 32767 x 32767 with 64 bytes of pixels", logo_head + hex_bytes("01 7fff 7fff") + std::string(64, 'x')},
        {"logo wider than an image with 64 bytes of pixels", logo_head + hex_bytes("01 7fff 0001") + std::string(64, 'x')},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        MEMORY_DEVICE device(c.bytes);
        ADD_ON read_into;
        // Processor time, which a busy machine does not stretch: spinning
        // through a claimed 2 GB would cost seconds of it.
        const std::clock_t start = std::clock();
        EXPECT_FALSE(read_into.get_from_data_device(AUTOPATCH_VERSION, device));
        EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
        EXPECT_LE(device.largest_request, 64 * 1024) << "no block sized by the claimed length";
    }

    // A big logo is read whole.
    put_logo(*record, 1024, 1024, 7);
    ADD_ON big;
    EXPECT_TRUE(read(big, serialise(*record)));
    EXPECT_TRUE(*big.logo == *record->logo);
}

TEST(AddOnForm, LogosAsWideAsTheImageFormAllowsAndUnreadableOnesDropAlone)
{
    // A record whose fields after the logo all differ from the defaults,
    // so a logo read out of step shows in them.
    auto record = make(ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "banner", 3);
    record->set_title("");
    record->size = 0x0A0B0C0D;
    add_child(*record, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "part", 2);
    const std::string bytes = serialise(*record);
    // 7 bytes of numbers, path 00000006 "banner", title 00000000, no lines
    // 0000: the empty logo's five bytes start at 23.
    const size_t logo_at = 7 + 4 + 6 + 4 + 2;
    ASSERT_EQ(bytes.substr(logo_at, 5), hex_bytes("01 0000 0000"));
    auto with_logo = [&](const std::string& logo) { return bytes.substr(0, logo_at) + logo + bytes.substr(logo_at + 5); };
    auto pixels = [](int64_t count) {
        std::string out;
        for (int64_t i = 0; i < count; ++i)
            out += u32(0xFF000000u | static_cast<uint32_t>(i));
        return out;
    };

    struct CASE
    {
        const char* why;
        std::string logo;
        int16_t width, height;  // of the logo read; 0 x 0 when dropped or empty
    };
    const CASE cases[] = {
        {"a banner 1200 wide", hex_bytes("01 04b0 0002") + pixels(1200 * 2), 1200, 2},
        {"a banner 1100 high", hex_bytes("01 0002 044c") + pixels(2 * 1100), 2, 1100},
        {"wider than an image can be: the pixels are passed over", hex_bytes("01 7fff 0001") + pixels(32767), 0, 0},
        {"a negative width, no pixels follow", hex_bytes("01 8000 0001"), 0, 0},
        {"a negative height, no pixels follow", hex_bytes("01 0001 ffff"), 0, 0},
        {"width 0, no pixels follow", hex_bytes("01 0000 0005"), 0, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        MEMORY_DEVICE device(with_logo(c.logo));
        ADD_ON got;
        ASSERT_TRUE(got.get_from_data_device(AUTOPATCH_VERSION, device));
        EXPECT_EQ(device.pos, static_cast<int64_t>(device.bytes.size())) << "every byte read, none beyond";
        EXPECT_LE(device.largest_request, 64 * 1024) << "no block sized by the claimed sides";
        EXPECT_EQ(got.size, 0x0A0B0C0Du);
        ASSERT_EQ(got.get_child_count(), 1);
        EXPECT_STREQ(got.get_child(0)->path, "part");
        EXPECT_EQ(got.invalid, 0);
        if (c.width > 0)
        {
            ASSERT_EQ(got.logo->width, c.width);
            ASSERT_EQ(got.logo->height, c.height);
            EXPECT_EQ(got.logo->row(0)[1].argb, 0xFF000001u);
            EXPECT_EQ(got.logo->row(c.height - 1)[c.width - 1].argb, 0xFF000000u | uint32_t(c.width * c.height - 1));
        }
        else
        {
            EXPECT_TRUE(got.logo->pixels == nullptr || got.logo->width <= 0 || got.logo->height <= 0)
                << got.logo->width << " x " << got.logo->height;
        }
    }
}

TEST(AddOnForm, LongTextsAreCutToTheirFields)
{
    auto record = make(ADD_ON::ADD_ON_TYPE_SKIN, "P", 1);
    record->set_title("");
    // Written by hand: set_title and add_description_line already cut.
    // The record's empty title and line count end at byte 18.
    const std::string bytes = serialise(*record);
    const std::string long_title(100, 't'), long_line(1000, 'l');
    std::string crafted =
        bytes.substr(0, 12) + u32(100) + long_title + u16(1) + u32(1000) + long_line + bytes.substr(12 + 4 + 2);
    ADD_ON cut;
    ASSERT_TRUE(read(cut, crafted));
    EXPECT_EQ(std::string(cut.title), std::string(63, 't'));
    EXPECT_EQ(std::string(cut.get_description_line(0)), std::string(767, 'l'));
    EXPECT_EQ(cut.logo->width, 0) << "the fields after the cut texts are read in step";

    ADD_ON setters;
    setters.set_path(std::string(300, 'p').c_str());
    setters.set_title(long_title.c_str());
    EXPECT_EQ(std::strlen(setters.path), 127u);
    EXPECT_EQ(std::strlen(setters.title), 63u);
}

TEST(AddOnForm, WrongTypesAndFailedWritesAreReported)
{
    for (const char* type : {"0003", "ffff", "0100"})
    {
        std::string bytes = serialise(*make(ADD_ON::ADD_ON_TYPE_SKIN, "P", 1));
        bytes.replace(0, 2, hex_bytes(type));
        ADD_ON record;
        EXPECT_FALSE(read(record, bytes)) << type;
    }

    // A device that stops taking bytes anywhere fails the write.
    const auto tree = sample_tree();
    const std::string whole = serialise(*tree);
    for (size_t limit = 0; limit < whole.size(); limit += 7)
    {
        MEMORY_DEVICE device;
        device.write_limit = static_cast<int64_t>(limit);
        EXPECT_FALSE(tree->put_to_data_device(AUTOPATCH_VERSION, device)) << limit;
    }
}

// ---- comparisons

TEST(AddOnCompare, EqualityIsOneSided)
{
    auto leaf = [](const char* path, uint8_t invalid = 0) { return make_misc(path, 1, invalid); };
    auto with_children = [](std::initializer_list<const char*> names, uint8_t child_invalid = 0) {
        auto top = make_misc("top", 1);
        for (const char* name : names)
            add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, name, 1, child_invalid);
        return top;
    };
    struct CASE
    {
        const char* why;
        std::unique_ptr<ADD_ON> left, right;
        bool equal;
    };
    CASE cases[] = {
        {"versions do not matter", make_misc("top", 1), make_misc("top", 9), true},
        {"childless left equals any children", leaf("top"), with_children({"a", "b"}), true},
        {"left's children must be found on the right", with_children({"a", "b"}), leaf("top"), false},
        {"right's extra children do not matter", with_children({"a"}), with_children({"b", "a"}), true},
        {"a missing child", with_children({"a", "c"}), with_children({"a", "b"}), false},
        {"child flags differ", with_children({"a"}, 1), with_children({"a"}, 0), false},
        {"own flags differ", leaf("top", 1), leaf("top", 0), false},
        {"paths differ", leaf("top"), leaf("other"), false},
        {"types differ", make(ADD_ON::ADD_ON_TYPE_SKIN, "top", 1), leaf("top"), false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(*c.left == *c.right, c.equal) << c.why;

    // is_equal looks at type and path only.
    EXPECT_TRUE(leaf("top", 1)->is_equal(*with_children({"a"})));
}

TEST(AddOnCompare, NewerVersionOfLeavesAndComposites)
{
    auto composite = [](uint16_t own, std::initializer_list<std::pair<const char*, uint16_t>> kids, uint8_t flag = 0) {
        auto top = make_misc("top", own);
        for (const auto& [name, version] : kids)
            add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, name, version, flag);
        return top;
    };
    struct CASE
    {
        const char* why;
        std::unique_ptr<ADD_ON> left, right;
        bool newer;
    };
    CASE cases[] = {
        {"higher leaf", make_misc("x", 5), make_misc("x", 4), true},
        {"equal leaf", make_misc("x", 5), make_misc("x", 5), false},
        {"lower leaf", make_misc("x", 4), make_misc("x", 5), false},
        {"unsigned compare", make_misc("x", 65535), make_misc("x", 1), true},
        {"own version of a composite is ignored", composite(9, {{"a", 1}}), composite(1, {{"a", 1}}), false},
        {"a newer child", composite(1, {{"a", 2}}), composite(1, {{"a", 1}}), true},
        {"a later child is newer", composite(1, {{"a", 1}, {"b", 3}}), composite(1, {{"b", 2}, {"a", 1}}), true},
        {"newer child without an equal one", composite(1, {{"a", 2}}), composite(1, {{"a", 1}}, 1), false},
        {"older child", composite(1, {{"a", 1}}), composite(1, {{"a", 2}}), false},
        {"only the first equal child is compared", composite(1, {{"a", 2}}), composite(1, {{"a", 3}, {"a", 1}}), false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.left->is_newer_version(*c.right), c.newer) << c.why;
}

TEST(AddOnCompare, ValidityAndEnabledLookAtTheSubtreeOnlyWhenAsked)
{
    auto top = make_misc("top", 3);
    ADD_ON* child = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "c", 1, 1);
    EXPECT_TRUE(top->is_valid(0));
    EXPECT_FALSE(top->is_valid(1));
    child->invalid = 0;
    child->version = 0;
    EXPECT_FALSE(top->is_valid(1)) << "version 0 is not installed";
    child->version = 1;
    EXPECT_TRUE(top->is_valid(1));
    top->invalid = 1;
    EXPECT_FALSE(top->is_valid(0));

    EXPECT_TRUE(top->get_enabled());
    child->enabled = 0;
    EXPECT_FALSE(top->get_enabled());
    top->set_enabled(1);
    EXPECT_TRUE(child->enabled);
    top->set_invalid();
    EXPECT_EQ(child->invalid, 1);
}

// ---- tree operations

TEST(AddOnTree, DownloadedMarksTheRecordAndItsTopLevelAncestorOnly)
{
    auto top = make_misc("top", 1, 1);
    top->enabled = 0;
    ADD_ON* middle = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "middle", 1, 1);
    ADD_ON* leaf = add_child(*middle, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "leaf", 1, 1);
    leaf->enabled = 0;
    ADD_ON* sibling = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "sibling", 1, 1);

    leaf->set_downloaded();
    EXPECT_EQ(leaf->invalid, 0);
    EXPECT_EQ(leaf->enabled, 1) << "a record without children becomes enabled";
    EXPECT_EQ(middle->invalid, 1) << "the walk stops at the top-level ancestor";
    EXPECT_EQ(top->invalid, 0);
    EXPECT_EQ(top->enabled, 1);
    EXPECT_EQ(sibling->invalid, 1);

    sibling->enabled = 0;
    middle->set_downloaded();
    EXPECT_EQ(middle->enabled, 1);
    EXPECT_EQ(top->enabled, 0) << "a disabled child leaves the composite disabled";
}

TEST(AddOnTree, DeepCopyIsIndependentAndReparented)
{
    auto original = sample_tree();
    original->parent = original.get();  // a copy never takes the parent
    const ADD_ON copy(*original);
    original->parent = nullptr;
    EXPECT_EQ(copy.parent, nullptr);
    expect_same_tree(*original, copy);

    original->get_child(0)->set_path("changed");
    original->logo->row(0)[0] = COLOUR(0);
    EXPECT_STREQ(copy.get_child(0)->path, "anims");
    EXPECT_NE(copy.logo->row(0)[0].argb, 0u);
    EXPECT_NE(copy.logo->pixels, original->logo->pixels);
}

TEST(AddOnTree, CopyTakesDataButKeepsTypeFlagsAndChildren)
{
    auto mine = make_misc("top", 1, 1);
    mine->enabled = 0;
    ADD_ON* a = add_child(*mine, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "a", 1);
    add_child(*mine, ADD_ON::ADD_ON_TYPE_SKIN, "b", 1);

    auto theirs = make(ADD_ON::ADD_ON_TYPE_SKIN, "top", 8, 4, 0);
    theirs->size = 55;
    theirs->add_description_line("new");
    put_logo(*theirs, 2, 2, 0x11223344u);
    add_child(*theirs, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "a", 6);
    add_child(*theirs, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "b", 6);  // another type: not copied
    add_child(*theirs, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "c", 6);  // not mine: not added

    mine->copy(*theirs);
    EXPECT_EQ(mine->version, 8);
    EXPECT_EQ(mine->minimum_version, 4);
    EXPECT_EQ(mine->size, 55u);
    EXPECT_STREQ(mine->get_description_line(0), "new");
    EXPECT_TRUE(*mine->logo == *theirs->logo);
    EXPECT_EQ(mine->type, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS);
    EXPECT_EQ(mine->invalid, 1);
    EXPECT_EQ(mine->enabled, 0);
    ASSERT_EQ(mine->get_child_count(), 2);
    EXPECT_EQ(a->version, 6);
    EXPECT_EQ(mine->get_child(1)->version, 1);

    // An empty logo on the other side keeps ours.
    auto plain = make(ADD_ON::ADD_ON_TYPE_SKIN, "top", 9);
    mine->copy(*plain);
    EXPECT_EQ(mine->logo->width, 2);
}

TEST(AddOnTree, ParentsSizesLinesAndThe3dFlag)
{
    auto top = make_misc("match3d", 1);
    top->size = 10;
    ADD_ON* child = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
    child->size = 20;
    ADD_ON* grandchild = add_child(*child, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "deep", 1);
    grandchild->size = 0xFFFFFFF0u;

    EXPECT_EQ(grandchild->get_top_level_parent(), top.get());
    EXPECT_EQ(top->get_top_level_parent(), top.get());
    EXPECT_TRUE(grandchild->requires_3d());
    EXPECT_FALSE(make_misc("other", 1)->requires_3d());
    EXPECT_EQ(child->get_file_size(), 20u + 0xFFFFFFF0u) << "sizes wrap in 32 bits";
    EXPECT_EQ(top->get_file_size(), 10u + 20u + 0xFFFFFFF0u);

    grandchild->set_parent(child);
    child->add_child(grandchild);
    EXPECT_EQ(child->get_child_count(), 1) << "the same pointer is added once";

    ADD_ON lines;
    for (int i = 0; i < 300; ++i)
        lines.add_description_line(std::to_string(i).c_str());
    EXPECT_EQ(lines.get_description_line_count(), 256);
    EXPECT_STREQ(lines.get_description_line(255), "255");
    EXPECT_EQ(lines.get_description_line(256), nullptr);
    ADD_ON unset;
    unset.set_description_line(3, "hidden");
    EXPECT_EQ(unset.get_description_line(3), nullptr) << "setting a slot does not count it";
    unset.add_description_line("0");
    EXPECT_STREQ(unset.get_description_line(0), "0");
}

// ---- install folders

namespace
{
    class AddOnFolders : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const std::string made =
                hx_testing::make_temp_dir(std::string("folders_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            root_path = realpath(made.c_str(), resolved) ? resolved : made;
            ASSERT_TRUE(root.set_path(root_path.c_str()));
        }

        void make_dir(const std::string& relative) const { ASSERT_EQ(mkdir((root_path + "/" + relative).c_str(), 0755), 0) << relative; }
        bool exists(const std::string& relative) const { return hx_testing::path_exists(root_path + "/" + relative); }
        std::string where(const DISK_MANAGER& folder) const
        {
            const std::string at = folder.location;
            return at.size() > root_path.size() ? at.substr(root_path.size() + 1) : "";
        }

        std::string root_path;
        DISK_MANAGER root;
    };
}

// An install begins in the folder that holds the add-on's own (made where
// missing), which it enters only once the new folder is in place: the old
// install and the other versions stay until then.
TEST_F(AddOnFolders, AnApplicationsFolderIsItsVersionsFolderInClient)
{
    make_dir("client");
    make_dir("client/app_1234");
    hx_testing::write_file(root_path + "/client/app_1234/old.bin", "old");
    make_dir("client/app_1000");

    auto app = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 1234);
    DISK_MANAGER parent(root);
    char own[ADD_ON::PATH_SIZE];
    ASSERT_TRUE(app->move_to_parent_path(parent, true, own));
    EXPECT_EQ(where(parent), "client");
    EXPECT_STREQ(own, "app_1234");
    EXPECT_TRUE(exists("client/app_1234/old.bin")) << "the old install stays until the new one is in";
    EXPECT_TRUE(exists("client/app_1000")) << "other versions stay";

    DISK_MANAGER folder(root);
    EXPECT_TRUE(app->move_to_path(folder));
    EXPECT_EQ(where(folder), "client/app_1234");
    DISK_MANAGER missing(root);
    EXPECT_FALSE(make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 1235)->move_to_path(missing));
    EXPECT_TRUE(missing == root);
    EXPECT_FALSE(exists("client/app_1235"));
}

TEST_F(AddOnFolders, MovesThatFailLeaveTheCursorAndCreateNothing)
{
    struct CASE
    {
        const char* why;
        std::function<std::unique_ptr<ADD_ON>()> record;
        bool clean;
        const char* must_not_exist;
    };
    const CASE cases[] = {
        {"no client folder without clean", [] { return make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 5); }, false, "client"},
        {"no misc folder without clean", [] { return make_misc("extras", 5); }, false, "extras"},
        {"no component's parent folder",
         [] {
             auto top = make_misc("match3d", 1);
             add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
             return top;
         },
         false, "match3d"},
        {"an unknown type", [] { auto r = make_misc("odd", 1); r->type = static_cast<ADD_ON::ADD_ON_TYPE>(3); return r; }, true, "odd"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto record = c.record();
        const ADD_ON* target = record->get_child_count() ? record->get_child(0) : record.get();
        DISK_MANAGER folder(root);
        char own[ADD_ON::PATH_SIZE];
        EXPECT_FALSE(c.clean ? target->move_to_parent_path(folder, true, own) : target->move_to_path(folder));
        EXPECT_TRUE(folder == root);
        EXPECT_FALSE(exists(c.must_not_exist));
    }

    // A folder "app" inside client blocks every application version.
    make_dir("client");
    make_dir("client/app");
    DISK_MANAGER folder(root);
    char own[ADD_ON::PATH_SIZE];
    EXPECT_FALSE(make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 1234)->move_to_parent_path(folder, true, own));
    EXPECT_FALSE(exists("client/app_1234"));
}

TEST_F(AddOnFolders, SkinsAndComponentsLandInTheirFolders)
{
    // "skins" is made even to look; the skin's own folder is not.
    auto skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 3);
    DISK_MANAGER folder(root);
    EXPECT_FALSE(skin->move_to_path(folder));
    EXPECT_TRUE(exists("skins"));
    char own[ADD_ON::PATH_SIZE];
    EXPECT_TRUE(skin->move_to_parent_path(folder, true, own));
    EXPECT_EQ(where(folder), "skins");
    EXPECT_STREQ(own, "viredudi");
    EXPECT_FALSE(exists("skins/viredudi"));

    // A component is nested in its ancestors' folders, made for it; what
    // they hold stays.
    auto top = make_misc("match3d", 1);
    ADD_ON* meshes = add_child(*top, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "meshes", 1);
    ADD_ON* people = add_child(*meshes, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "people", 1);
    DISK_MANAGER component(root);
    ASSERT_TRUE(people->move_to_parent_path(component, true, own));
    EXPECT_EQ(where(component), "match3d/meshes");
    hx_testing::write_file(root_path + "/match3d/keep", "k");
    make_dir("match3d/meshes/people");
    DISK_MANAGER again(root);
    ASSERT_TRUE(people->move_to_path(again));
    EXPECT_EQ(where(again), "match3d/meshes/people");
    EXPECT_TRUE(exists("match3d/keep"));

    DISK_MANAGER parent(root);
    ASSERT_TRUE(people->move_to_parent_path(parent, false, own));
    EXPECT_EQ(where(parent), "match3d/meshes");
    EXPECT_STREQ(own, "people");
}

// A top-level miscellaneous add-on installs into add_ons/<path>: the
// names the root's own layout uses have no folder (even with clean, which
// would delete the client, every skin or the record file), while a skin
// or a component of such a name lands in a folder of its own.
TEST_F(AddOnFolders, TopLevelNamesOfTheLayoutHaveNoInstallFolder)
{
    make_dir("client");
    make_dir("client/app_7");
    make_dir("skins");
    make_dir("skins/viredudi");
    hx_testing::write_file(root_path + "/add_ons.bin", "records");
    for (const char* name : {"client", "skins", "add_ons.bin", "add_ons.bin.tmp"})
    {
        SCOPED_TRACE(name);
        auto top = make_misc(name, 1);
        EXPECT_TRUE(top->has_layout_name());
        DISK_MANAGER folder(root);
        EXPECT_FALSE(top->move_to_path(folder));
        char own[ADD_ON::PATH_SIZE];
        EXPECT_FALSE(top->move_to_parent_path(folder, true, own));

        auto skin = make(ADD_ON::ADD_ON_TYPE_SKIN, name, 1);
        EXPECT_FALSE(skin->has_layout_name());
        DISK_MANAGER skin_folder(root);
        EXPECT_TRUE(skin->move_to_parent_path(skin_folder, true, own));
        EXPECT_EQ(where(skin_folder) + "/" + own, std::string("skins/") + name);

        auto composite = make_misc("match3d", 1);
        ADD_ON* component = add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, name, 1);
        EXPECT_FALSE(component->has_layout_name());
        DISK_MANAGER component_folder(root);
        EXPECT_TRUE(component->move_to_parent_path(component_folder, true, own));
        EXPECT_EQ(where(component_folder) + "/" + own, std::string("match3d/") + name);
    }
    EXPECT_TRUE(exists("client/app_7"));
    EXPECT_TRUE(exists("skins/viredudi"));
    EXPECT_EQ(hx_testing::read_file(root_path + "/add_ons.bin"), "records");
}

TEST_F(AddOnFolders, ALinkAtAnAddOnsFolderIsRemovedNeverFollowed)
{
    const std::string outside = hx_testing::make_temp_dir("outside_target");
    hx_testing::write_file(outside + "/precious", "p");
    make_dir("skins");
    ASSERT_EQ(symlink(outside.c_str(), (root_path + "/skins/viredudi").c_str()), 0);

    // As the install clears its folder's name before its folder takes it.
    DISK_MANAGER folder(root);
    char own[ADD_ON::PATH_SIZE];
    ASSERT_TRUE(make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 3)->move_to_parent_path(folder, true, own));
    ASSERT_TRUE(folder.claim_own_name(OWN_FOLDER::ADD_ON, own));
    EXPECT_TRUE(hx_testing::path_exists(outside + "/precious"));
    EXPECT_FALSE(hx_testing::path_exists(root_path + "/skins/viredudi")) << "the link is removed, never followed";
}

// The folders installs go below ("client", "skins", a composite's folder)
// are names the install makes for itself: anything but a folder there
// failed every install below it with error 6, and the archive was fetched
// again at every start. It goes now, said, never followed, and the folder
// is made; a link to a folder (a client folder on another disk) is
// entered, and only a walk that installs clears anything.
TEST_F(AddOnFolders, WhatIsNoFolderWhereInstallsGoIsClearedAndSaid)
{
    const std::string outside = hx_testing::make_temp_dir("layout_outside");
    hx_testing::write_file(outside + "/theirs", "theirs");
    ASSERT_EQ(mkdir((outside + "/folder").c_str(), 0755), 0);
    hx_testing::write_file(outside + "/folder/kept", "kept");
    using PLANT = std::function<void(const std::string&)>;
    const auto link_to = [](std::string target) {
        return PLANT([target](const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); });
    };
    const struct
    {
        const char* name;
        PLANT plant;
        std::string said;  // how the told line goes on after the path
        bool set_aside = false;  // a file that holds anything: kept beside the folder
    } kinds[] = {
        {"a file", [](const std::string& at) { hx_testing::write_file(at, "x"); }, "a file", true},
        {"an empty file", [](const std::string& at) { hx_testing::write_file(at, ""); }, "a file"},
        {"a file of mode 000",
         [](const std::string& at) {
             hx_testing::write_file(at, "x");
             ASSERT_EQ(chmod(at.c_str(), 0), 0);
         },
         "a file", true},
        {"a hard link", [&](const std::string& at) { ASSERT_EQ(link((outside + "/theirs").c_str(), at.c_str()), 0); },
         "a file with another name elsewhere (a hard link)", true},
        {"a pipe", [](const std::string& at) { hx_testing::plant_special(hx_testing::SPECIAL::PIPE, at); },
         "a pipe (FIFO)"},
        {"a socket", [](const std::string& at) { hx_testing::plant_special(hx_testing::SPECIAL::SOCKET, at); },
         "a socket"},
        {"a link to a file", link_to(outside + "/theirs"), "a link"},
        {"a link to nothing", link_to(outside + "/missing"), "a link"},
        {"a link to itself", [](const std::string& at) { ASSERT_EQ(symlink(at.c_str(), at.c_str()), 0); }, "a link"},
        {"a link to the zero device", link_to("/dev/zero"), "a link"},
    };
    auto composite = make_misc("match3d", 1);
    const struct
    {
        const char* folder;
        std::unique_ptr<ADD_ON> record;  // installs below the folder
        const ADD_ON* installing;
        const char* purpose;
    } places[] = {
        {"client", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 7), nullptr, "the folder of the client's versions"},
        {"skins", make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 3), nullptr, "the folder of the skins"},
        {"match3d", nullptr, add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1),
         "the folder of the components of match3d"},
    };
    for (const auto& place : places)
    {
        const ADD_ON& record = place.installing ? *place.installing : *place.record;
        const std::string path = root_path + "/" + place.folder;
        // "client" and "skins" may hold the game's data on another disk:
        // a link to nothing there is that disk not mounted, kept below.
        const bool waits = std::string(place.folder) != "match3d";
        for (const auto& kind : kinds)
        {
            if (waits && std::string(kind.name) == "a link to nothing")
                continue;
            SCOPED_TRACE(std::string(kind.name) + " at " + place.folder);
            std::filesystem::remove_all(path);
            std::filesystem::remove_all(path + ".moved-aside");
            kind.plant(path);
            hx_testing::TOLD_REFUSALS told;
            char own[ADD_ON::PATH_SIZE];
            DISK_MANAGER looked(root);
            if (std::string(place.folder) != "skins")
            {
                // Looking (the validation) clears nothing.
                EXPECT_FALSE(record.move_to_parent_path(looked, false, own));
                EXPECT_TRUE(told.take().empty());
            }

            DISK_MANAGER folder(root);
            std::string problem;
            ASSERT_TRUE(record.move_to_parent_path(folder, true, own, &problem)) << problem;
            EXPECT_EQ(where(folder), place.folder);
            struct stat status{};
            ASSERT_EQ(lstat(path.c_str(), &status), 0);
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            const std::vector<std::string> lines = told.take();
            ASSERT_EQ(lines.size(), 1u);
            const std::string said = (kind.set_aside ? "moved " + path + " aside to " + path + ".moved-aside: "
                                                     : "deleted " + path + ": ") +
                                     kind.said;
            const std::string where_it_goes = " stood where " + std::string(place.purpose) + " goes";
            EXPECT_EQ(lines[0].substr(0, said.size()), said);
            EXPECT_GE(lines[0].size(), where_it_goes.size());
            EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), where_it_goes.size())),
                      where_it_goes);
            EXPECT_EQ(hx_testing::read_file(outside + "/theirs"), "theirs");
            if (kind.set_aside)
            {
                EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path + ".moved-aside")));
                EXPECT_GT(std::filesystem::file_size(path + ".moved-aside"), 0u);
            }
        }

        hx_testing::TOLD_REFUSALS told;
        char own[ADD_ON::PATH_SIZE];
        if (waits)
        {
            // A link to nothing: nothing cleared or made, for the walk that
            // installs or the look, and the problem says so.
            std::filesystem::remove_all(path);
            ASSERT_EQ(symlink((outside + "/missing").c_str(), path.c_str()), 0);
            for (const bool create : {true, false})
            {
                DISK_MANAGER kept(root);
                std::string problem;
                EXPECT_FALSE(record.move_to_parent_path(kept, create, own, &problem));
                EXPECT_EQ(problem, path + " is a link to " + outside +
                                       "/missing, which does not exist: the folder it leads to is not there (is its "
                                       "disk mounted?), and nothing is made in its place");
                EXPECT_TRUE(std::filesystem::is_symlink(path));
                EXPECT_FALSE(std::filesystem::exists(outside + "/missing"));
                EXPECT_TRUE(told.take().empty());
            }
        }

        // A link to a folder is entered where it leads, and stays.
        std::filesystem::remove_all(path);
        ASSERT_EQ(symlink((outside + "/folder").c_str(), path.c_str()), 0);
        DISK_MANAGER folder(root);
        ASSERT_TRUE(record.move_to_parent_path(folder, true, own));
        EXPECT_EQ(std::string(folder.location), outside + "/folder");
        EXPECT_TRUE(told.take().empty());
        EXPECT_EQ(hx_testing::read_file(outside + "/folder/kept"), "kept");
        ASSERT_EQ(unlink(path.c_str()), 0);
    }

    // A composite named like the record file has no folder: its
    // component's walk never deletes the record.
    hx_testing::write_file(root_path + "/add_ons.bin", "records");
    auto odd = make_misc("add_ons.bin", 1);
    ADD_ON* component = add_child(*odd, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
    DISK_MANAGER folder(root);
    char own[ADD_ON::PATH_SIZE];
    EXPECT_FALSE(component->move_to_parent_path(folder, true, own));
    EXPECT_EQ(hx_testing::read_file(root_path + "/add_ons.bin"), "records");
}

TEST(AddOnTree, CountedSlotsThatWereNeverSetAreEmpty)
{
    // The count is a field callers may set: writing and reading stay
    // within the lines held.
    auto record = make_misc("lines", 1);
    record->add_description_line("one");
    record->description_line_count = 3;
    EXPECT_STREQ(record->get_description_line(2), "");
    EXPECT_EQ(record->get_description_line(3), nullptr);
    ADD_ON copy;
    MEMORY_DEVICE device(serialise(*record));
    ASSERT_TRUE(copy.get_from_data_device(AUTOPATCH_VERSION, device));
    ASSERT_EQ(copy.get_description_line_count(), 3);
    EXPECT_STREQ(copy.get_description_line(0), "one");
    EXPECT_STREQ(copy.get_description_line(2), "");
}
