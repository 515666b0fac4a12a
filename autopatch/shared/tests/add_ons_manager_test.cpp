// ADD_ONS_MANAGER: the record file's bytes, reading old and damaged files,
// replacing the file safely, the lists, the version check and the CRCs.
#include "autopatch/shared/code/add_ons_manager.h"

#include "autopatch/shared/tests/add_on_fixtures.h"
#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/fake_application.h"
#include "testing/ordinary_user.h"
#include "testing/own_names.h"
#include "testing/test_support.h"
#include "testing/trace_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <zlib.h>

using namespace addon_fixtures;
using hx_testing::hex_bytes;
using hx_testing::to_hex;

namespace
{
    // Each test has its own installation folder (the cluster id is the
    // test's name), so the tests also run together in one process.
    class AddOnsManager : public ::testing::Test
    {
    protected:
        // Runs before each test. ASSERT_TRUE stops a test whose folder cannot be reached, so root
        // is valid wherever a test body uses it.
        void SetUp() override
        {
            // The test's name becomes the folder's name, so two tests of one name would share a
            // record file.
            cluster = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            fake_application::application_name = "Quendale";
            // The application keeps a bare pointer into cluster, so cluster must not change or go
            // away while it is set; TearDown clears it before the fixture is destroyed.
            fake_application::unique_data_folder = cluster.c_str();
            DISK_MANAGER folder;
            ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
            root = folder.location;
        }

        void TearDown() override
        {
            // Closes the manager of tests that leave it running. Other tests have shut it down
            // already or never started it, so shutdown has to accept that nothing is running. It
            // comes before the folder name is cleared, while the manager's paths still mean this
            // test's folder.
            ADD_ONS_MANAGER::shutdown();
            fake_application::unique_data_folder = nullptr;
        }

        // Without an argument this is the record file itself; a relative name may contain folders,
        // as in "skins/blue".
        std::string file(const std::string& relative = "add_ons.bin") const { return root + "/" + relative; }
        std::string record_file() const { return hx_testing::read_file(file()); }
        // Writes behind the manager's back. A running manager does not notice, so tests plant the
        // bytes before startup.
        void write_record_file(const std::string& bytes) const { hx_testing::write_file(file(), bytes); }
        void make_dir(const std::string& relative) const
        {
            // mkdir makes one level, so callers list a parent before what is in it. A failed
            // ASSERT in this helper returns from the helper alone: the test is marked failed but
            // goes on.
            ASSERT_EQ(mkdir(file(relative).c_str(), 0755), 0) << relative;
        }

        // The list holds untyped entries, hence the cast. The index is not checked here, so tests
        // assert installed_count() first. The record belongs to the manager: the pointer is dead
        // once the record is replaced or removed, or the manager shut down.
        static ADD_ON* installed(int32_t i)
        {
            return static_cast<ADD_ON*>(ADD_ONS_MANAGER::get_instance()->installed_add_ons[i]);
        }
        static int32_t installed_count() { return ADD_ONS_MANAGER::get_instance()->installed_add_ons.count; }

        std::string cluster;
        std::string root;
    };

    // A record file at a data version with the given records.
    std::string record_file_bytes(uint16_t version, const std::vector<const ADD_ON*>& records,
                                  const std::vector<const ADD_ON*>& viewed, BYTEORDER_TYPE order = BYTEORDER_BIG)
    {
        // The header is one byte-order byte, a 16-bit version and a 32-bit record count, 1 + 2 + 4
        // = 7 bytes. Tests that damage a file count on the first record starting at offset 7. The
        // order byte itself has no byte order, so a reader can take it before it knows how to read
        // the rest.
        std::string bytes(1, static_cast<char>(order));
        bytes += u16(version, order) + u32(static_cast<uint32_t>(records.size()), order);
        for (const ADD_ON* record : records)
            bytes += serialise(*record, version, order);
        // Files up to 1099 end after the installed records. For those versions the viewed argument
        // is left out without a word, so a caller who passes some gets a file without them.
        if (version > 1099)
        {
            bytes += u32(static_cast<uint32_t>(viewed.size()), order);
            for (const ADD_ON* record : viewed)
                bytes += serialise(*record, version, order);
        }
        return bytes;
    }

    // Bytes of a required list as a message carries it: a count and the records, with no order
    // byte or version in front. The count is given apart from the records so that a test can make
    // the two disagree; -5 goes out as FFFFFFFB.
    std::string required_list(const std::vector<const ADD_ON*>& records, int32_t count)
    {
        std::string bytes = u32(static_cast<uint32_t>(count));
        for (const ADD_ON* record : records)
            bytes += serialise(*record);
        return bytes;
    }

    // body in a child whose files stop at 200 bytes, as on a full disk,
    // with a record too big for that (a 64 x 64 logo) to add.
    hx_testing::CHILD_RESULT on_a_full_disk(const std::function<void(ADD_ONS_MANAGER&, ADD_ON* big)>& body)
    {
        // Limits and signal settings hold for a whole process and would spoil later tests, so they
        // are set in a child. The child works on its own copy of the manager the test has started;
        // what it adds there does not show in the parent.
        return hx_testing::run_in_child([&] {
            // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored,
            // it lets the write fail with an error, which is what the save has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{200, 200};
            // The limit counts for each file by itself, not for the sum of them. 200 bytes leave
            // room for the header and the start of the records, so the write fails part of the way
            // through.
            setrlimit(RLIMIT_FSIZE, &limit);
            auto big = make_misc("big", 3);
            big->logo->reset(64, 64);
            // startup must have run before, or there is no instance to dereference. big stays
            // owned here, so a body may hand it to set_add_on, which copies, but must not give it
            // away.
            body(*ADD_ONS_MANAGER::get_instance(), big.get());
        });
    }
}

// Checks the bytes of a fresh file and that startup and shutdown make and drop one shared
// instance.
TEST_F(AddOnsManager, StartWithoutRecordFileWritesAnEmptyOne)
{
    ADD_ONS_MANAGER::startup(1);
    // 01 is big-endian, 0654 is 1620 in hex, then come two zero counts, installed and viewed: 11
    // bytes in all. An empty viewed section still writes its count.
    EXPECT_EQ(to_hex(record_file()), to_hex(hex_bytes("01 0654 00000000 00000000")));
    EXPECT_FALSE(hx_testing::path_exists(file("add_ons.bin.tmp")));

    // A second start-up neither reads nor writes again.
    ADD_ONS_MANAGER* first = ADD_ONS_MANAGER::get_instance();
    // Not a valid record file on purpose: a start that read or saved would replace these bytes, so
    // finding them again shows that it did neither.
    write_record_file("changed");
    ADD_ONS_MANAGER::startup(1);
    EXPECT_EQ(ADD_ONS_MANAGER::get_instance(), first);
    EXPECT_EQ(record_file(), "changed");
    ADD_ONS_MANAGER::shutdown();
    EXPECT_EQ(ADD_ONS_MANAGER::get_instance(), nullptr);
}

// Each case plants a file of an older form, starts the manager and compares both the records read
// and the file the start writes back.
TEST_F(AddOnsManager, ReadsOldFilesAndRewritesThemInTheCurrentForm)
{
    // The skin "viredudi" 3 (minimum 1, title "S", no line) at 1099 and
    // 1100: one description text, no size, children or flag; the viewed
    // section exists from 1100.
    const std::string skin_1099 = "0002 0003 0001 01 00000008 7669726564756469 00000001 53 00000000 01 0000 0000";
    const std::string viewed_1100 = "0001 0009 0000 00 00000002 7878 00000000 00000000 01 0000 0000";
    auto expected_skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "viredudi", 3, 1);
    expected_skin->set_title("S");
    // The old form has one description text instead of a list of lines. An empty text is read as
    // one empty line, not as no lines, and the rewritten file shows the difference.
    expected_skin->add_description_line("");
    auto expected_viewed = make_misc("xx", 9);
    expected_viewed->set_title("");
    // The viewed record has 00 where the skin has 01. The flag set here proves that it is carried
    // through the old form and not reset to its default.
    expected_viewed->enabled = 0;
    expected_viewed->add_description_line("");

    struct CASE
    {
        const char* what;
        std::string file;
        bool has_viewed;
    };
    // 044B is 1099 and 044C is 1100. The second and third cases have the same bytes after the
    // version, so the version alone decides whether the tail is a viewed section.
    const CASE cases[] = {
        {"1099: no viewed section", hex_bytes("01 044B 00000001" + skin_1099), false},
        {"1099: bytes after the records are not a viewed section",
         hex_bytes("01 044B 00000001" + skin_1099 + "00000001" + viewed_1100), false},
        {"1100: a viewed section", hex_bytes("01 044C 00000001" + skin_1099 + "00000001" + viewed_1100), true},
        {"1620 little-endian", record_file_bytes(1620, {expected_skin.get()}, {expected_viewed.get()}, BYTEORDER_LITTLE),
         true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        write_record_file(c.file);
        // Reading and rewriting both happen inside startup, so the file can be compared straight
        // after it.
        ADD_ONS_MANAGER::startup(0);
        ASSERT_EQ(installed_count(), 1);
        EXPECT_STREQ(installed(0)->path, "viredudi");
        EXPECT_EQ(installed(0)->version, 3);
        EXPECT_EQ(installed(0)->invalid, 0) << "derived: installed at or above its minimum";
        EXPECT_EQ(ADD_ONS_MANAGER::get_instance()->viewed_add_ons.count, c.has_viewed ? 1 : 0);
        // The expected bytes are built with the default big-endian order, so the little-endian
        // case also shows that the file is turned round when saved. Hex text makes a mismatch
        // readable in the failure message.
        EXPECT_EQ(to_hex(record_file()),
                  to_hex(record_file_bytes(1620, {expected_skin.get()},
                                           c.has_viewed ? std::vector<const ADD_ON*>{expected_viewed.get()}
                                                        : std::vector<const ADD_ON*>{})));
        // startup does nothing while an instance exists. Without this the next case would test the
        // records of this one.
        ADD_ONS_MANAGER::shutdown();
    }
}

// The duplicates are put into the file directly, so the rule is tested while the file is read and
// not through separate calls that record an add-on.
TEST_F(AddOnsManager, TwoRecordsOfOnePathLeaveOne)
{
    // The later record replaces the earlier unless the earlier is equal to
    // it and newer; a replacement goes to the end of the list.
    struct CASE
    {
        const char* why;
        uint16_t earlier_version;
        uint8_t earlier_invalid;
        uint16_t later_version;
        uint8_t later_invalid;
        uint16_t kept_version;
        const char* order;
    };
    // Equality leaves the version out: dup 5 and dup 3 with the same flags are equal, so the newer
    // 5 stays in first place. With the flag at 1 on the earlier one they are not equal, and 3
    // replaces 5 although it is lower. At 4 and 4 the earlier is not newer, so the later one
    // replaces it and moves behind "other".
    const CASE cases[] = {
        {"earlier is newer", 5, 0, 3, 0, 5, "dup other"},
        {"later is newer", 3, 0, 5, 0, 5, "other dup"},
        {"same version", 4, 0, 4, 0, 4, "other dup"},
        {"newer but not equal (flags differ)", 5, 1, 3, 0, 3, "other dup"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto earlier = make_misc("dup", c.earlier_version, c.earlier_invalid);
        auto other = make_misc("other", 1);
        auto later = make_misc("dup", c.later_version, c.later_invalid);
        // "other" stands between the two so that the order of the list tells a kept record from a
        // replaced one; the version alone could not in the 4 and 4 case.
        write_record_file(record_file_bytes(1620, {earlier.get(), other.get(), later.get()}, {}));
        ADD_ONS_MANAGER::startup(0);
        ASSERT_EQ(installed_count(), 2);
        EXPECT_EQ(std::string(installed(0)->path) + " " + installed(1)->path, c.order);
        EXPECT_EQ(ADD_ONS_MANAGER::get_instance()->get_add_on("dup", 0)->version, c.kept_version);
        ADD_ONS_MANAGER::shutdown();
    }
}

// A skin and a miscellaneous add-on of one name are two add-ons in two
// folders: recording, finding and removing one leaves the other's record,
// also through the record file.
TEST_F(AddOnsManager, ASkinAndAMiscellaneousAddOnOfOneNameKeepTheirOwnRecords)
{
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& manager = *ADD_ONS_MANAGER::get_instance();
    auto misc = make_misc("extras", 5);
    auto skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "extras", 3);
    // A second argument of 0 saves at once and the result tells whether that worked; with 1 the
    // change stays in memory until a later save.
    ASSERT_TRUE(manager.set_add_on(misc.get(), 0));
    ASSERT_TRUE(manager.set_add_on(skin.get(), 0));
    ASSERT_EQ(installed_count(), 2);
    ADD_ONS_MANAGER::shutdown();

    // Starts again from the file, since the type has to survive there as well. The earlier
    // reference named the instance that shutdown dropped, so a new one is taken.
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& again = *ADD_ONS_MANAGER::get_instance();
    ASSERT_EQ(installed_count(), 2);
    ASSERT_NE(again.get_add_on("extras", 0, ADD_ON::ADD_ON_TYPE_SKIN), nullptr);
    ASSERT_NE(again.get_add_on("extras", 0, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS), nullptr);
    EXPECT_EQ(again.get_add_on("extras", 0, ADD_ON::ADD_ON_TYPE_SKIN)->version, 3);
    EXPECT_EQ(again.get_add_on("extras", 0, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS)->version, 5);
    // Given a type, the search does not fall back on a record of the same name with another type.
    EXPECT_EQ(again.get_add_on("extras", 0, ADD_ON::ADD_ON_TYPE_APPLICATION), nullptr);

    // remove_add_on takes over the record it is given and deletes it. skin is still owned by its
    // smart pointer, so a copy made with new is passed.
    again.remove_add_on(new ADD_ON(*skin), 0, 0);
    ASSERT_EQ(installed_count(), 1);
    EXPECT_EQ(installed(0)->type, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS);
    EXPECT_EQ(installed(0)->version, 5);
}

// A record that cannot be saved is reported, not taken as done, and says
// why: here the disk fills up in the middle of the records.
TEST_F(AddOnsManager, ARecordFileThatCannotBeWrittenFailsTheRecord)
{
    ADD_ONS_MANAGER::startup(0);
    const auto child = on_a_full_disk([](ADD_ONS_MANAGER& manager, ADD_ON* big) {
        // With 0 the save is part of the call, so its failure has to come back as the result of
        // set_add_on.
        const bool recorded = manager.set_add_on(big, 0);
        std::printf("%d %s\n", recorded, manager.save_problem.c_str());
        // _Exit does not flush the standard streams; without this the printed line could be lost
        // and the comparison would see empty output.
        std::fflush(stdout);
        // Leaves at once, without destructors or the rest of the test running a second time in the
        // child.
        std::_Exit(0);
    });
    ASSERT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "0 " + file("add_ons.bin.tmp") + ": the records could not all be written\n");
    // A failed save takes its half-written temporary file with it, so nothing is left at that
    // name.
    EXPECT_FALSE(hx_testing::path_exists(file("add_ons.bin.tmp")));
}

// Damage costs the records from that point on and never stops the start: what was read before it
// is kept and saved as a sound file.
TEST_F(AddOnsManager, DamagedFileKeepsTheRecordsBeforeTheDamage)
{
    auto a = make_misc("a", 1), b = make_misc("b", 2), c = make_misc("c", 3);
    const std::string whole = record_file_bytes(1620, {a.get(), b.get(), c.get()}, {a.get()});
    // Offset of the third record: the 7 header bytes and the sizes of the first two. The cases cut
    // or change the file from here.
    const size_t end_of_b = 7 + serialise(*a).size() + serialise(*b).size();

    struct CASE
    {
        const char* what;
        std::string bytes;
        int32_t kept;
    };
    std::string bad_type = whole;
    // A record begins with its 16-bit type. 0009 is not a type the reader knows, so the third
    // record fails at its first field while all its other bytes are still good.
    bad_type.replace(end_of_b, 2, hex_bytes("0009"));
    // The third case keeps order byte and version (3 bytes), claims 1000000 records and supplies a
    // and b. The reader must stop where the bytes end, not where the count does, and keep the two.
    const CASE cases[] = {
        {"cut inside the third record", whole.substr(0, end_of_b + 10), 2},
        {"third record of an unknown type", bad_type, 2},
        {"count beyond the records", whole.substr(0, 3) + u32(1000000) + whole.substr(7, end_of_b - 7), 2},
        {"only the byte-order byte", whole.substr(0, 1), 0},
        {"empty file", "", 0},
    };
    for (const CASE& k : cases)
    {
        SCOPED_TRACE(k.what);
        write_record_file(k.bytes);
        ADD_ONS_MANAGER::startup(0);
        ASSERT_EQ(installed_count(), k.kept);
        // The planted file does have a viewed record. After a failed installed record the place
        // where the viewed section begins is unknown, so that section is not read, even where its
        // bytes are intact.
        EXPECT_EQ(ADD_ONS_MANAGER::get_instance()->viewed_add_ons.count, 0);
        // Holds borrowed pointers to the manager's records, good until the shutdown at the end of
        // the case.
        std::vector<const ADD_ON*> kept;
        for (int32_t i = 0; i < k.kept; ++i)
            kept.push_back(installed(i));
        EXPECT_EQ(to_hex(record_file()), to_hex(record_file_bytes(1620, kept, {}))) << "rewritten with what was read";
        ADD_ONS_MANAGER::shutdown();
    }

    // A viewed record that fails ends the viewed section, not the file;
    // a huge count on a cut file does not spin through it.
    std::string viewed_damage = record_file_bytes(1620, {a.get()}, {b.get(), c.get()});
    // Three bytes off the end cut into c, the last viewed record. b before it is whole, hence one
    // viewed record in the check below.
    viewed_damage.resize(viewed_damage.size() - 3);
    std::string huge_count = record_file_bytes(1620, {a.get()}, {b.get()});
    // The viewed count comes straight after the header and the one installed record, so it is at 7
    // plus the size of a. 0x7FFFFFFF is 2147483647, the largest signed 32-bit number, while one
    // record follows.
    huge_count.replace(7 + serialise(*a).size(), 4, u32(0x7FFFFFFF));
    for (const std::string& bytes : {viewed_damage, huge_count})
    {
        write_record_file(bytes);
        // Processor time, which a busy machine does not stretch.
        const std::clock_t start = std::clock();
        ADD_ONS_MANAGER::startup(0);
        // A loop that tried every counted record after the data had ended would go round about two
        // thousand million times and use far more than this.
        EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 2.0);
        EXPECT_EQ(installed_count(), 1);
        EXPECT_EQ(ADD_ONS_MANAGER::get_instance()->viewed_add_ons.count, 1);
        ADD_ONS_MANAGER::shutdown();
    }
}

// The new content is built under another name, so the old file must still be complete when that
// fails, and a later save must still be able to succeed.
TEST_F(AddOnsManager, AFailedSaveKeepsThePreviousFile)
{
    auto kept = make_misc("kept", 1);
    const std::string previous = record_file_bytes(1620, {kept.get()}, {});
    write_record_file(previous);
    ADD_ONS_MANAGER::startup(0);
    // The planted bytes are already in the current form, so the start leaves them as they are and
    // previous stands for the file from here on.
    ASSERT_EQ(record_file(), previous);

    // The disk fills up in the middle of the records.
    auto added = make_misc("added", 2);
    // The 1 puts off the save. The manager now holds a change that the file lacks, which the child
    // inherits and fails to write.
    ADD_ONS_MANAGER::get_instance()->set_add_on(added.get(), 1);
    const auto child = on_a_full_disk([](ADD_ONS_MANAGER& manager, ADD_ON* big) {
        manager.set_add_on(big, 1);
        // The exit status is turned round: 0 means that save() returned false, as wanted here, and
        // 1 that it claimed success.
        std::_Exit(manager.save() ? 1 : 0);
    });
    EXPECT_EQ(child.status, 0) << "the save reports the failure";
    EXPECT_EQ(record_file(), previous);
    EXPECT_FALSE(hx_testing::path_exists(file("add_ons.bin.tmp")));

    // The parent has no size limit and never got the child's big record, so the same pending
    // change now goes through with two records, kept and added.
    EXPECT_TRUE(ADD_ONS_MANAGER::get_instance()->save());
    EXPECT_EQ(installed_count(), 2);
    EXPECT_EQ(to_hex(record_file()), to_hex(record_file_bytes(1620, {installed(0), installed(1)}, {})));
}

// Both names are the record's own: what stands at either but a regular
// file of its own (another program's crash, a mistaken copy, a person's
// folder) would fail every save, hold it, or have the record written into
// the file a link names. It goes before the save, said in the log; a
// folder that holds anything is moved aside with it, never deleted; and the
// record file is written.
TEST_F(AddOnsManager, WhatStandsAtTheRecordsNamesIsClearedBeforeASave)
{
    // Needed for its device number, with which root can make a second node for the same device.
    struct stat null_device{};
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    const bool root_user = geteuid() == 0;
    // Planted at either name.
    const auto link_to_a_file = [this](const std::string& at) {
        // The target is an absolute path because the log line repeats the link's text as it
        // stands, and the expected line is built from file("elsewhere").
        hx_testing::write_file(file("elsewhere"), "theirs");
        return symlink(file("elsewhere").c_str(), at.c_str());
    };
    const auto folder_with_a_file = [](const std::string& at) {
        // The result of mkdir is kept and returned last, so that the caller's check sees a folder
        // that could not be made.
        const int made = mkdir(at.c_str(), 0700);
        hx_testing::write_file(at + "/notes", "mine");
        return made;
    };
    const struct
    {
        const char* why;
        const char* name;
        // Puts the obstacle at the given path and returns 0 on success, as the system calls do.
        // The case that needs two calls joins their results with |, which is 0 when both are.
        std::function<int(const std::string&)> make;
        // What the log must call the obstacle. Some of these texts contain a path of this test's
        // folder, so they are built while it runs.
        std::string said;
        bool moved_aside;
    } cases[] = {
        {"a pipe", "add_ons.bin.tmp", [](const std::string& at) { return mkfifo(at.c_str(), 0600); }, "a pipe (FIFO)",
         false},
        {"a link to a pipe", "add_ons.bin.tmp",
         [this](const std::string& at) { return mkfifo(file("elsewhere").c_str(), 0600) | symlink("elsewhere", at.c_str()); },
         "a link to elsewhere", false},
        {"a link to a file", "add_ons.bin.tmp", link_to_a_file,
         "a link to " + file("elsewhere"), false},
        {"a file with another name", "add_ons.bin.tmp",
         [this](const std::string& at) {
             hx_testing::write_file(file("elsewhere"), "theirs");
             // A hard link is an ordinary file under a second name. Writing into it in place would
             // change "elsewhere" too, so it must be taken away and not reused.
             return link(file("elsewhere").c_str(), at.c_str());
         },
         "a file with another name elsewhere (a hard link)", false},
        {"a device", "add_ons.bin.tmp",
         [&null_device](const std::string& at) {
             // A device node, the null device's twin, needs root; a link to one otherwise.
             return geteuid() == 0 ? mknod(at.c_str(), S_IFCHR | 0600, null_device.st_rdev) : symlink("/dev/null", at.c_str());
         },
         root_user ? "a character device" : "a link to /dev/null", false},
        {"an empty folder", "add_ons.bin.tmp", [](const std::string& at) { return mkdir(at.c_str(), 0700); },
         "an empty folder", false},
        {"a folder with a file in it", "add_ons.bin.tmp", folder_with_a_file,
         "a folder holding 1 item", true},
        {"a folder with a file in it at the record's own name", "add_ons.bin", folder_with_a_file,
         "a folder holding 1 item", true},
        {"a link to a file at the record's own name", "add_ons.bin", link_to_a_file,
         "a link to " + file("elsewhere"), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The instance of the case before has to go first, or startup would return without
        // touching the names.
        ADD_ONS_MANAGER::shutdown();
        // remove_all deletes a link itself and not what it points to, so clearing one case does
        // not reach through to "elsewhere".
        std::filesystem::remove_all(file());
        std::filesystem::remove_all(file("add_ons.bin.tmp"));
        // A folder moved aside by an earlier run would occupy the name this case expects the next
        // one to get.
        std::filesystem::remove_all(file(std::string(c.name) + ".moved-aside"));
        std::filesystem::remove(file("elsewhere"));
        const std::string at = file(c.name);
        ASSERT_EQ(c.make(at), 0);
        // The teller is a plain function pointer, so its lambda cannot capture anything. Static
        // storage lets it reach the list, which is then emptied for each case.
        static std::vector<std::string> told;
        told.clear();
        // Both names are cleared as the install's names are (the engine's
        // line, in the log).
        hx_testing::TRACE_CAPTURE engine;
        DISK_MANAGER::set_refusal_teller([](const char* line) { told.emplace_back(line); });
        ADD_ONS_MANAGER::startup(0);
        // Taken off again straight after the start, so later refusals do not land in this list.
        DISK_MANAGER::set_refusal_teller(nullptr);
        // Lines may come through the teller or the trace. Both are put together before counting,
        // so the line must appear exactly once over the two.
        told.insert(told.end(), engine.lines.begin(), engine.lines.end());
        // No case leaves a readable record behind, so the result is the empty file, the same 11
        // bytes as at a first start.
        EXPECT_EQ(to_hex(record_file()), to_hex(hex_bytes("01 0654 00000000 00000000")));
        // symlink_status looks at the name itself. A plain exists() follows links and would call a
        // link with no target absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file("add_ons.bin.tmp"))));
        // The log names the purpose of the place and not just its path, so the expected wording
        // depends on which of the two names was taken.
        const std::string purpose = std::string(c.name) == "add_ons.bin" ? "the record file" : "the record file's staging copy";
        const std::string line = c.moved_aside ? "moved " + at + " aside to " + at + ".moved-aside: " + c.said +
                                                     " stood where " + purpose + " goes"
                                               : "deleted " + at + ": " + c.said + " stood where " + purpose + " goes";
        EXPECT_EQ(std::count(told.begin(), told.end(), line), 1) << ::testing::PrintToString(told);
        if (c.moved_aside)
        {
            EXPECT_EQ(hx_testing::read_file(at + ".moved-aside/notes"), "mine");
        }
        // In one case "elsewhere" is a pipe, and reading a pipe without a writer would block the
        // test, so its content is read just for a regular file.
        if (hx_testing::path_exists(file("elsewhere")) && std::filesystem::is_regular_file(file("elsewhere")))
        {
            EXPECT_EQ(hx_testing::read_file(file("elsewhere")), "theirs") << "written through a link or a second name";
        }
    }
}

// Files of another user (as a run under sudo leaves them) at the record's
// names, as the player meets them. One at the staging name failed every
// save ("Permission denied" at every start, and the update fetched again
// each time); a record that cannot be read was passed over without a word,
// and every add-on fetched again. Now the unreadable record is named with
// the system's reason when it is read, and what cannot be opened for
// writing goes before the save, said with its owner and mode.
TEST_F(AddOnsManager, FilesOfAnotherUserAtTheRecordsNamesAreSaidAndClearedAndTheRecordSaved)
{
    struct CASE
    {
        const char* name;
        mode_t mode;
        bool unread;  // the start says the record cannot be read
        // How the log describes the place where the file stood.
        const char* purpose;
    } const cases[] = {
        {"add_ons.bin.tmp", 0000, false, "the record file's staging copy"},
        {"add_ons.bin.tmp", 0400, false, "the record file's staging copy"},
        {"add_ons.bin", 0000, true, "the record file"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + hx_testing::others_file_words(c.mode));
        ADD_ONS_MANAGER::shutdown();
        std::filesystem::remove_all(file());
        std::filesystem::remove_all(file("add_ons.bin.tmp"));
        auto kept = make_misc("kept", 1);
        // The planted bytes are a valid file with one record, so losing "kept" is due to the
        // file's owner and mode and not to damage. At the temporary name the content does not
        // matter: it is never read as the record.
        hx_testing::plant_others_file(file(c.name), record_file_bytes(1620, {kept.get()}, {}), c.mode);
        // Root may open a file whatever its mode, so the start runs in a child as an ordinary
        // user. Its lines go to standard output, where the parent can compare them.
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([] {
            DISK_MANAGER::set_refusal_teller([](const char* line) { std::printf("%s\n", line); });
            ADD_ONS_MANAGER::startup(0);
            // Printed when not empty, so a failed save would show up as an extra line in the exact
            // comparison below.
            const std::string problem = ADD_ONS_MANAGER::get_instance()->save_problem;
            if (!problem.empty())
                std::printf("save failed: %s\n", problem.c_str());
            DISK_MANAGER::set_refusal_teller(nullptr);
        });
        // Ends the whole test and not just this case, since the other cases need the same kind of
        // child.
        if (hx_testing::passed_over_without_namespace(child, "a file's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        const std::string at = file(c.name);
        // The order follows the start: the record is read first, which gives the refusal, and the
        // name is cleared later, before the save. Mode 0400 allows reading by its owner but no
        // writing, so that file goes as well.
        std::string expected;
        if (c.unread)
            expected += "refused " + at + ": it cannot be read (Permission denied)\n";
        // The names' lines are the engine's, on the console too.
        expected += "AUTOPATCH_SYSTEM: deleted " + at + ": a file " +
                    hx_testing::others_file_words(c.mode) +
                    ", that cannot be opened for writing stood where " + c.purpose + " goes\n";
        EXPECT_EQ(child.output, expected);
        // Even the unreadable record is replaced by an empty one: what could not be read counts as
        // no records.
        EXPECT_EQ(to_hex(record_file()), to_hex(hex_bytes("01 0654 00000000 00000000")));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file("add_ons.bin.tmp"))));
    }
}

// A start that changes nothing leaves add_ons.bin itself in place (no
// replace and its syncs); a change still replaces it.
TEST_F(AddOnsManager, AnUnchangedRecordFileIsNotRewritten)
{
    auto kept = make_misc("kept", 1);
    write_record_file(record_file_bytes(1620, {kept.get()}, {}));
    // A rename over the record brings in another file and so another inode number, while an
    // untouched file keeps its own. Content could not tell the two apart here. 0 stands for a
    // failed stat, which the next check rules out.
    const auto inode = [&] {
        struct stat info{};
        return stat(file("add_ons.bin").c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    ASSERT_NE(before, ino_t(0));
    ADD_ONS_MANAGER::startup(0);
    EXPECT_EQ(inode(), before) << "the start rewrote an unchanged file";
    // Having nothing to write counts as success, so callers need not ask first whether anything
    // changed.
    EXPECT_TRUE(ADD_ONS_MANAGER::get_instance()->save());
    EXPECT_EQ(inode(), before);
    EXPECT_FALSE(hx_testing::path_exists(file("add_ons.bin.tmp")));
    // Nothing at all is written for it: not even the temporary file, whose
    // name a folder now takes.
    make_dir("add_ons.bin.tmp");
    EXPECT_TRUE(ADD_ONS_MANAGER::get_instance()->save());
    // The removal works as long as the folder is still there. A save that went on to write would
    // have cleared an empty folder from this name first, and rmdir would then fail.
    ASSERT_EQ(rmdir(file("add_ons.bin.tmp").c_str()), 0);

    auto added = make_misc("added", 2);
    ADD_ONS_MANAGER::get_instance()->set_add_on(added.get(), 0);
    // The old file still exists while the new one is written, so the system cannot give both the
    // same inode number and a difference is certain after a replace.
    EXPECT_NE(inode(), before) << "a change is published by the replace";
    EXPECT_EQ(to_hex(record_file()), to_hex(record_file_bytes(1620, {installed(0), installed(1)}, {})));
    EXPECT_FALSE(hx_testing::path_exists(file("add_ons.bin.tmp")));
    ADD_ONS_MANAGER::shutdown();
}

// Unlike the record file, a required list is taken whole or not at all: one bad record, a short
// list or a bad count leaves it empty.
TEST_F(AddOnsManager, RequiredListOfAtMost1000Records)
{
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& manager = *ADD_ONS_MANAGER::get_instance();
    auto one = make_misc("one", 1);
    // The same pointer 1000 times is enough, since each entry is written out as bytes of its own
    // and read back as a separate record.
    std::vector<const ADD_ON*> thousand(1000, one.get());
    std::vector<const ADD_ON*> thousand_and_one(1001, one.get());
    auto bad = make_misc("bad", 1);
    // 7 is not a type the reader accepts. It is set after the record is made, so everything else
    // in it stays valid.
    bad->type = static_cast<ADD_ON::ADD_ON_TYPE>(7);

    struct CASE
    {
        const char* what;
        std::string bytes;
        bool accepted;
        int32_t held;
    };
    // The limit is tested on both sides, 1000 and 1001. A count of zero is a valid empty list,
    // while a message without a count is refused although both hold nothing. In the fifth case the
    // good first record must not be kept.
    const CASE cases[] = {
        {"1000 records", required_list(thousand, 1000), true, 1000},
        {"1001 records", required_list(thousand_and_one, 1001), false, 0},
        {"count of zero", required_list({}, 0), true, 0},
        {"count below zero", required_list({}, -5), false, 0},
        {"a record that fails", required_list({one.get(), bad.get(), one.get()}, 3), false, 0},
        {"fewer records than counted", required_list({one.get(), one.get()}, 3), false, 0},
        {"no count", "", false, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Left full by the previous case: every case starts by emptying it.
        MEMORY_DEVICE message(c.bytes);
        // The message does not say which version it was written in, so the caller passes it along.
        EXPECT_EQ(manager.set_available(AUTOPATCH_VERSION, message), c.accepted);
        EXPECT_EQ(manager.available_add_ons.count, c.held);
    }
}

// set_add_on stores its own copy of a whole tree, so the caller's records and the manager's never
// share parts.
TEST_F(AddOnsManager, InstalledRecordsAreCopiesOfWholeTrees)
{
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& manager = *ADD_ONS_MANAGER::get_instance();
    auto composite = make_misc("match3d", 2);
    // The composite owns its children; the returned pointer is for use, not for deleting.
    ADD_ON* anims = add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 4);
    anims->set_title("Animations");
    add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "meshes", 4);

    // Recording a component records its whole top-level tree.
    manager.set_add_on(anims, 0);
    ASSERT_EQ(installed_count(), 1);
    // A different address shows that the tree was copied. If the manager kept the caller's
    // pointer, both would delete it.
    EXPECT_NE(installed(0), composite.get());
    EXPECT_EQ(installed(0)->get_child_count(), 2);

    ADD_ON* found = manager.get_add_on("anims", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parent, installed(0)) << "found through its installed composite";
    // A second argument of 1 searches by title and 0 by path. "anims" is a path and "Animations" a
    // title, so the search for "anims" by title finds nothing.
    EXPECT_EQ(manager.get_add_on("Animations", 1), found);
    EXPECT_EQ(manager.get_add_on("anims", 1), nullptr);
    EXPECT_EQ(manager.get_add_on("nothing", 0), nullptr);

    // Passing the installed record itself replaces it safely.
    manager.set_add_on(manager.get_add_on("meshes", 0), 0);
    EXPECT_EQ(installed_count(), 1);

    // A top-level add-on named like a component is another add-on.
    auto separate = make_misc("anims", 9);
    // Top-level entries are compared with top-level entries, so the component "anims" 4 inside
    // match3d stays and "anims" 9 becomes a second entry.
    manager.set_add_on(separate.get(), 0);
    ASSERT_EQ(installed_count(), 2);
    EXPECT_EQ(installed(0)->get_child_count(), 2);
    EXPECT_EQ(installed(1)->version, 9);

    // The record file holds what is installed.
    ADD_ONS_MANAGER::shutdown();
    // A composite must keep its children through the file too, and "anims" must come back as an
    // entry of its own.
    ADD_ONS_MANAGER::startup(0);
    ASSERT_EQ(installed_count(), 2);
    EXPECT_EQ(installed(0)->get_child_count(), 2);
}

// Removal takes both the record and the folder, so the test watches the neighbours: the skins
// folder, another add-on and the add-ons folder itself.
TEST_F(AddOnsManager, RemovingDeletesOnlyTheAddOnsFolder)
{
    make_dir("extras");
    hx_testing::write_file(file("extras/data"), "d");
    make_dir("skins");
    make_dir("skins/blue");
    make_dir("keep");
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& manager = *ADD_ONS_MANAGER::get_instance();
    for (const char* path : {"extras", "keep"})
        manager.set_add_on(make_misc(path, 1).get(), 1);
    // The temporary record lives until the end of the statement, which is long enough because
    // set_add_on copies it.
    manager.set_add_on(make(ADD_ON::ADD_ON_TYPE_SKIN, "blue", 1).get(), 1);

    // release() hands over a record that merely names the add-on; it is not the installed one. The
    // 1 after it asks for the folder to be deleted too.
    manager.remove_add_on(make_misc("extras", 1).release(), 1, 0);
    manager.remove_add_on(make(ADD_ON::ADD_ON_TYPE_SKIN, "blue", 1).release(), 1, 0);
    EXPECT_FALSE(hx_testing::path_exists(file("extras")));
    EXPECT_FALSE(hx_testing::path_exists(file("skins/blue")));
    // A skin's folder is inside skins, so removing blue must stop at skins/blue and leave the
    // folder for other skins.
    EXPECT_TRUE(hx_testing::path_exists(file("skins")));
    ASSERT_EQ(installed_count(), 1);
    EXPECT_STREQ(installed(0)->path, "keep");

    // A record whose path is not one plain name deletes nothing.
    for (const char* unsafe : {"..", ".", ""})
    {
        auto record = make_misc("x", 1);
        // Written straight into the field to get a path that is no folder name. Joined to the
        // add-ons folder, "." and "" mean that folder itself and ".." the one above it, so
        // deleting any of them would take far more than one add-on.
        std::strcpy(record->path, unsafe);
        manager.remove_add_on(record.release(), 1, 1);
    }
    EXPECT_TRUE(hx_testing::path_exists(file("keep")));
    EXPECT_TRUE(hx_testing::path_exists(root));

    // An installed entry passed in is deleted once; so is a component.
    manager.remove_add_on(installed(0), 0, 1);
    EXPECT_EQ(installed_count(), 0);
    auto composite = make_misc("c", 1);
    add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "part", 1);
    manager.set_add_on(composite.get(), 1);
    // Removing a component takes it out of its composite, which stays installed without children.
    manager.remove_add_on(manager.get_add_on("part", 0), 0, 1);
    EXPECT_EQ(installed(0)->get_child_count(), 0);

    // A component named like its composite goes with the composite.
    manager.clear_installed();
    auto same = make_misc("same", 1);
    add_child(*same, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "same", 1);
    manager.set_add_on(same.get(), 1);
    // The component has the path of its own parent, so the search by path meets the composite
    // first. That deletes the whole tree, the argument included, so the argument must not be
    // touched or deleted after it.
    manager.remove_add_on(installed(0)->get_child(0), 0, 1);
    EXPECT_EQ(installed_count(), 0);
}

// A double delete has no result to compare. It would show as a crash or in a memory checker, so
// running to the end is part of the test.
TEST_F(AddOnsManager, ClearingDeletesEachRecordOnce)
{
    // The server-side list builder lists components beside their
    // composites; a component is deleted with its composite only.
    ADD_ONS_MANAGER manager;
    // Released from its smart pointer because the manager's list owns it from here on; the
    // component belongs to the composite.
    ADD_ON* composite = make_misc("match3d", 1).release();
    ADD_ON* component = add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 1);
    manager.installed_add_ons.add(composite);
    manager.installed_add_ons.add(component);
    // The component is now reachable in three ways: through its parent, the installed list and the
    // mandatory list. clear() has to empty both lists and delete it once, through the parent.
    manager.mandatory_add_ons.add(component);
    manager.clear();
    EXPECT_EQ(manager.installed_add_ons.count, 0);
    EXPECT_EQ(manager.mandatory_add_ons.count, 0);
}

// An add-on is new when it is neither installed nor on the viewed list. The three records cover
// available, viewed and installed.
TEST_F(AddOnsManager, ViewedAndNewAddOns)
{
    ADD_ONS_MANAGER::startup(0);
    ADD_ONS_MANAGER& manager = *ADD_ONS_MANAGER::get_instance();
    auto a = make_misc("a", 1), b = make_misc("b", 1), installed_one = make_misc("inst", 1);
    manager.set_add_on(installed_one.get(), 1);
    MEMORY_DEVICE message(required_list({a.get(), b.get()}, 2));
    ASSERT_TRUE(manager.set_available(AUTOPATCH_VERSION, message));

    // a and b are available and the viewed list is still empty.
    EXPECT_TRUE(manager.unviewed_available_add_ons());
    EXPECT_TRUE(manager.new_add_on(a.get()));
    EXPECT_FALSE(manager.new_add_on(installed_one.get()));

    manager.set_all_viewed();
    EXPECT_FALSE(manager.unviewed_available_add_ons());
    EXPECT_FALSE(manager.new_add_on(a.get()));
    // c was never offered, so marking all as viewed did not cover it: the viewed list holds what
    // was available then.
    EXPECT_TRUE(manager.new_add_on(make_misc("c", 1).get()));

    // The viewed list is saved and read back.
    ADD_ONS_MANAGER::shutdown();
    ADD_ONS_MANAGER::startup(0);
    // The two are a and b. After the restart no list of available add-ons has been received, so b
    // can be known from the saved viewed list alone.
    EXPECT_EQ(ADD_ONS_MANAGER::get_instance()->viewed_add_ons.count, 2);
    EXPECT_FALSE(ADD_ONS_MANAGER::get_instance()->new_add_on(b.get()));
}

// The check sets a record's invalid flag from what is on disk: 0 when the files fit the record, 1
// when the add-on has to be fetched again.
TEST_F(AddOnsManager, VersionCheckComparesInstalledFilesWithTheRecord)
{
    // Parents come before what is in them. client/app_8, skins/gone and absent are missing on
    // purpose, and client/app_16/quendale is a folder standing where the program should be.
    for (const char* dir : {"client", "client/app_7", "client/app_9", "client/app_10", "client/app_11",
                            "client/app_12", "client/app_13", "client/app_14", "client/app_15", "client/app_16",
                            "client/app_16/quendale", "skins", "skins/blue", "skins/red", "skins/nocfg", "skins/nokey",
                            "extras", "words", "nodefaults", "nokey", "match3d", "match3d/anims"})
        make_dir(dir);
    // Client versions: the program autopatch.cfg names (qnd.exe without a
    // name) must be there and be one the client's start runs: an
    // executable file, not a link.
    auto program = [&](const std::string& relative, mode_t mode) {
        hx_testing::write_file(file(relative), "#!/bin/sh\n");
        // chmod sets the exact mode, which the umask does not reduce.
        ASSERT_EQ(chmod(file(relative).c_str(), mode), 0) << relative;
    };
    // A settings file has the key on one line and its value on the next, indented with a tab.
    hx_testing::write_file(file("client/app_7/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    program("client/app_7/quendale", 0755);
    hx_testing::write_file(file("client/app_9/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    program("client/app_10/quendale", 0755);
    hx_testing::write_file(file("client/app_11/autopatch.cfg"), "VERSION\n\t11\n");
    program("client/app_11/qnd.exe", 0755);
    hx_testing::write_file(file("client/app_12/autopatch.cfg"), "VERSION\n\t12\n");
    hx_testing::write_file(file("client/app_13/autopatch.cfg"), "EXE_NAME\n\t../quendale\n");
    hx_testing::write_file(file("client/app_14/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    program("client/app_14/quendale", 0644);
    hx_testing::write_file(file("client/app_15/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    // The link leads to app_7's program, which passes by itself, so the refusal can come from
    // nothing but its being a link.
    ASSERT_EQ(symlink(file("client/app_7/quendale").c_str(), file("client/app_15/quendale").c_str()), 0);
    hx_testing::write_file(file("client/app_16/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    hx_testing::write_file(file("skins/blue/skin.cfg"), "name\n\tBlue\ninternal_version\n\t3\n");
    hx_testing::write_file(file("skins/red/skin.cfg"), "internal_version\n\t5\n");
    hx_testing::write_file(file("skins/nokey/skin.cfg"), "name\n\tNo key\n");
    // 65541 is 65536 + 5. Records have a 16-bit version, so the check compares the low 16 bits, 5
    // with 5, and the add-on passes.
    hx_testing::write_file(file("extras/defaults.cfg"), "# comment\nversion\n\t65541\n");
    hx_testing::write_file(file("words/defaults.cfg"), "version\n\tfive\n");
    hx_testing::write_file(file("nokey/defaults.cfg"), "title\n\tNo version\n");
    hx_testing::write_file(file("match3d/anims/defaults.cfg"), "version\n\t2\n");

    struct CASE
    {
        const char* why;
        std::unique_ptr<ADD_ON> record;
        uint8_t invalid;
    };
    // The array is not const because the check writes into the records. The skin "nocfg" is
    // recorded as version 0 on purpose: a missing skin.cfg must not be taken for version 0 and
    // pass.
    CASE cases[] = {
        {"application with its program", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 7), 0},
        {"application folder missing", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 8), 1},
        {"application without its program", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 9), 1},
        {"application without autopatch.cfg", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 10), 1},
        {"application with the default program", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 11), 0},
        {"application without the default program", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 12), 1},
        {"a program name the start refuses is left to it", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 13), 0},
        {"application whose program lost its execute permission", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 14),
         1},
        {"application whose program is a link", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 15), 1},
        {"application whose program is a folder", make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 16), 1},
        {"skin at its version", make(ADD_ON::ADD_ON_TYPE_SKIN, "blue", 3), 0},
        {"skin of another version", make(ADD_ON::ADD_ON_TYPE_SKIN, "red", 4), 1},
        {"skin folder missing", make(ADD_ON::ADD_ON_TYPE_SKIN, "gone", 1), 1},
        {"skin without skin.cfg", make(ADD_ON::ADD_ON_TYPE_SKIN, "nocfg", 0), 1},
        {"skin.cfg without a version reads 0", make(ADD_ON::ADD_ON_TYPE_SKIN, "nokey", 2), 1},
        {"low 16 bits of the version", make_misc("extras", 5), 0},
        {"version that is not a number", make_misc("words", 5), 1},
        {"no defaults.cfg", make_misc("nodefaults", 5), 1},
        {"defaults.cfg without a version", make_misc("nokey", 5), 1},
        {"misc folder missing", make_misc("absent", 5), 1},
    };
    ADD_ONS_MANAGER manager;
    for (CASE& c : cases)
    {
        manager.verify_installed_add_on_version(c.record.get());
        EXPECT_EQ(c.record->invalid, c.invalid) << c.why;
    }
    // The check is not a pure read: it adds the missing key to skin.cfg. The record says 2 and the
    // file now 0, so the skin still counts as invalid.
    EXPECT_NE(hx_testing::read_file(file("skins/nokey/skin.cfg")).find("internal_version\n\t0\n"), std::string::npos)
        << "a skin.cfg without the key gets it";

    // A composite is not checked itself; each component is.
    auto composite = make_misc("match3d", 9);
    ADD_ON* anims = add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 2);
    ADD_ON* meshes = add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "meshes", 3);
    manager.verify_installed_add_on_version(composite.get());
    EXPECT_EQ(composite->invalid, 0);
    EXPECT_EQ(anims->invalid, 0);
    EXPECT_EQ(meshes->invalid, 1);
}

// A client version fetched again is said in the log, with its folder and
// why: once a run, though every save checks it again.
TEST_F(AddOnsManager, AClientFetchedAgainIsSaidInTheLogOnceARun)
{
    // Versions 3, 4 and 5 each fail in another way; 6 is complete and is there to show that a good
    // client says nothing.
    for (const char* dir : {"client", "client/app_3", "client/app_4", "client/app_5", "client/app_6"})
        make_dir(dir);
    hx_testing::write_file(file("client/app_3/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    // Installed with the install's mark, its settings file lost since.
    hx_testing::mark_client_installed(file("client/app_5"), 5);
    hx_testing::write_file(file("client/app_4/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    hx_testing::write_file(file("client/app_4/quendale"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(file("client/app_4/quendale").c_str(), 0644), 0);
    hx_testing::write_file(file("client/app_6/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    hx_testing::write_file(file("client/app_6/quendale"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(file("client/app_6/quendale").c_str(), 0755), 0);
    std::string log;
    // The writer gets the address of log, so it has to be taken off again before log goes out of
    // scope.
    BASE_APPLICATION_FRAMEWORK::set_trace_writer(
        [](const char*, const char* message, void* lines) {
            *static_cast<std::string*>(lines) += std::string(message) + "\n";
        },
        &log);
    ADD_ONS_MANAGER manager;
    for (int check = 0; check < 2; ++check)
        for (uint16_t version : {3, 4, 5, 6})
        {
            // A fresh record for every check: whatever remembers that a line was said, it cannot
            // be the record.
            auto record = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", version);
            manager.verify_installed_add_on_version(record.get());
        }
    BASE_APPLICATION_FRAMEWORK::set_trace_writer(nullptr, nullptr);
    const std::string start = "the installed client app version ";
    const std::string again = " counts as not installed and is fetched again: ";
    EXPECT_EQ(hx_testing::count_of(log, start + "3 in " + file("client/app_3") + again + "its program " +
                                            file("client/app_3/quendale") + " is missing\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, start + "4 in " + file("client/app_4") + again + "its program " +
                                            file("client/app_4/quendale") +
                                            " cannot be run: Permission denied (mode 0644)\n"),
              1)
        << log;
    EXPECT_EQ(hx_testing::count_of(log, start + "5 in " + file("client/app_5") + again +
                                            "its autopatch.cfg is missing\n"),
              1)
        << log;
    // Three lines from eight checks: one for each failing version and none for version 6.
    EXPECT_EQ(hx_testing::count_of(log, "fetched again"), 3) << log;
}

// An install the record names from before the install marked its folders
// (its archive's marker file, no mark): the record's check counts it as
// installed and writes its mark into it, once, said once; a later check
// finds the mark. Without the record such a folder is a person's copy.
TEST_F(AddOnsManager, AnInstallFromBeforeTheMarkGetsItsMarkOnce)
{
    // The three folders hold the files that the version check looks for but no .installed file, as
    // an older install left them.
    for (const char* dir : {"client", "client/app_6", "skins", "skins/blue", "match3d", "match3d/anims"})
        make_dir(dir);
    hx_testing::write_file(file("client/app_6/autopatch.cfg"), "EXE_NAME\n\tquendale\n");
    hx_testing::write_file(file("client/app_6/quendale"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(file("client/app_6/quendale").c_str(), 0755), 0);
    hx_testing::write_file(file("skins/blue/skin.cfg"), "name\n\tBlue\ninternal_version\n\t3\n");
    hx_testing::write_file(file("match3d/anims/defaults.cfg"), "version\n\t2\n");
    auto client = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 6);
    auto skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "blue", 3);
    auto composite = make_misc("match3d", 9);
    add_child(*composite, ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "anims", 2);
    hx_testing::TRACE_CAPTURE trace;
    ADD_ONS_MANAGER manager;
    // Two rounds, so that the second finds the marks of the first and has nothing to write or say.
    for (int check = 0; check < 2; ++check)
        for (ADD_ON* record : {client.get(), skin.get(), composite.get()})
        {
            manager.verify_installed_add_on_version(record);
            EXPECT_EQ(record->invalid, 0) << record->path;
        }
    const std::string log = trace.all();
    // A mark is one line of type, version and path: "2 3 blue" is a skin at version 3. For the
    // composite the mark goes into its component's folder, with the component's version 2 and not
    // the composite's 9.
    const struct
    {
        const char* folder;
        const char* mark;
        const char* named;
    } marked[] = {
        {"client/app_6", "0 6 app\n", "app version 6"},
        {"skins/blue", "2 3 blue\n", "blue version 3"},
        {"match3d/anims", "1 2 anims\n", "anims version 2"},
    };
    for (const auto& m : marked)
    {
        EXPECT_EQ(hx_testing::read_file(file(m.folder) + "/.installed"), m.mark) << m.folder;
        EXPECT_EQ(hx_testing::count_of(log, "wrote the install's mark into " + file(m.folder) + ": " + m.named +
                                                ", which the add-ons record names there, was installed before the "
                                                "install marked its folders\n"),
                  1)
            << log;
    }
    // Three over both rounds also means that match3d itself got no mark.
    EXPECT_EQ(hx_testing::count_of(log, "wrote the install's mark"), 3) << log;
}

// An argument of 1 makes startup check the installed files as well; the flags it finds must be in
// the file when startup returns.
TEST_F(AddOnsManager, StartUpSavesTheCheckedFlags)
{
    make_dir("skins");
    make_dir("skins/red");
    hx_testing::write_file(file("skins/red/skin.cfg"), "internal_version\n\t5\n");
    auto red = make(ADD_ON::ADD_ON_TYPE_SKIN, "red", 4);
    auto gone = make(ADD_ON::ADD_ON_TYPE_SKIN, "gone", 4);
    write_record_file(record_file_bytes(1620, {red.get(), gone.get()}, {}));

    ADD_ONS_MANAGER::startup(1);
    // Changed after the start, to build the expected bytes. red is 4 in the record and 5 on disk,
    // gone has no folder; both stay on record with the flag set and are not dropped.
    red->invalid = 1;
    gone->invalid = 1;
    EXPECT_EQ(to_hex(record_file()), to_hex(record_file_bytes(1620, {red.get(), gone.get()}, {})));
}

// Covers the CRC of single files and the list of CRCs by add-on and platform that is built from
// it.
TEST_F(AddOnsManager, CrcOfFilesIsStreamedAndFailuresAreNotZero)
{
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.goto_path(FOLDER_ADD_ONS));
    // "123456789" is the usual check input for CRC-32, and CBF43926 its well-known result.
    hx_testing::write_file(file("check"), "123456789");
    hx_testing::write_file(file("empty"), "");
    // 3145745 bytes, more than one read is likely to take, and the 17 extra leave a short last
    // block.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    // i * 31 alone repeats every 256 bytes. Adding i >> 12 shifts the pattern every 4096 bytes, so
    // blocks that are skipped, doubled or swapped change the result.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 + (i >> 12));
    hx_testing::write_file(file("large"), large);
    make_dir("a_folder");

    struct CASE
    {
        const char* name;
        bool read;
        uint32_t crc;
    };
    // The empty file and the failures all give a CRC of 0, so it is the returned bool that tells
    // them apart. A folder can often be opened like a file and fails when it is read, so it has
    // its own case.
    const CASE cases[] = {
        {"check", true, 0xCBF43926u},
        {"empty", true, 0},
        {"large", true, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(large.data()), static_cast<uInt>(large.size())))},
        {"missing", false, 0},
        {"a_folder", false, 0},
        {"../check", false, 0},
    };
    for (const CASE& c : cases)
    {
        // A start value that no case expects, which shows that the function sets the result on
        // failure too.
        uint32_t crc = 12345;
        EXPECT_EQ(get_crc_from_file(folder, c.name, crc), c.read) << c.name;
        EXPECT_EQ(crc, c.crc) << c.name;
    }

    // Server side: CRC records per platform.
    ADD_ONS_MANAGER manager;
    auto app = make(ADD_ON::ADD_ON_TYPE_APPLICATION, "app", 1), skin = make(ADD_ON::ADD_ON_TYPE_SKIN, "s", 1);
    for (auto [record, platform, name] : {std::tuple{app.get(), 3, "check"}, {app.get(), 4, "large"}, {skin.get(), 0, "missing"}})
    {
        // The list takes over the entry made with new; the app or skin it points to stays owned by
        // the test.
        auto* info = new CRC_INFO{record, static_cast<uint8_t>(platform), 1};
        CRC_INFO::set_crc(folder, name, *info);
        manager.crc_list.add(info);
    }
    EXPECT_EQ(manager.get_crc(app.get(), 3), 0xCBF43926u);
    EXPECT_EQ(manager.get_crc(app.get(), 4), cases[2].crc);
    // The app has entries for platforms 3 and 4 but none for 1, and that gives 0 as well. A 0 from
    // get_crc therefore does not say whether the entry or the file was missing.
    EXPECT_EQ(manager.get_crc(app.get(), 1), 0u);
    EXPECT_EQ(manager.get_crc(skin.get(), 4), 0u) << "a missing archive gives 0";
}
