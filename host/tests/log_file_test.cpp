// The bounded log file: lines appended in order, the file set aside once it
// would pass its limit (so the two never hold more than twice it), and the
// names in its place that it clears rather than write through.
#include "host/log_file.h"

#include "testing/ordinary_user.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string read_or_empty(const std::string& path)
    {
        return hx_testing::path_exists(path) ? hx_testing::read_file(path) : std::string();
    }

    uint64_t size_of(const std::string& path)
    {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
    }
}

TEST(LogFile, LinesStayInOrderAndTheTwoFilesStayWithinTwiceTheLimit)
{
    const std::string folder = hx_testing::make_temp_dir("log_rotate");
    const std::string path = folder + "/run.log";
    constexpr uint64_t LIMIT = 100;
    host::LOG_FILE log;
    ASSERT_EQ(log.open(path, LIMIT), 0);
    std::string written;
    for (int i = 0; i < 20; ++i)
    {
        const std::string line = "line " + std::to_string(100 + i) + " of this run\n";  // 21 bytes
        ASSERT_EQ(log.append(line.data(), line.size()), 0) << i;
        written += line;
        ASSERT_LE(size_of(path), LIMIT) << i;
        ASSERT_LE(size_of(log.older_path()), LIMIT) << i;
    }
    // Four lines fit 100 bytes: the newest four are in the file, the four
    // before them in the older one, and together they end the run's text.
    const std::string newest = read_or_empty(path);
    const std::string older = read_or_empty(log.older_path());
    EXPECT_EQ(newest.size(), 84u);
    EXPECT_EQ(older.size(), 84u);
    EXPECT_EQ(written.substr(written.size() - 168), older + newest);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the log is the user's alone";
}

TEST(LogFile, AFileAtItsLimitIsSetAsideWhenOpenedAndAppendedToOtherwise)
{
    struct CASE
    {
        const char* why;
        size_t before;  // bytes in the file before the open
        bool set_aside;
    } cases[] = {
        {"room for the line: the run appends", 96, false},
        {"no room for the line: a new file", 97, true},
        {"at the limit: a new file", 100, true},
        {"past the limit (a larger limit before): a new file", 500, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        const std::string folder = hx_testing::make_temp_dir("log_open");
        const std::string path = folder + "/run.log";
        const std::string before(c.before, 'x');
        hx_testing::write_file(path, before);
        host::LOG_FILE log;
        ASSERT_EQ(log.open(path, 100), 0);
        ASSERT_EQ(log.append("new\n", 4), 0);
        EXPECT_EQ(read_or_empty(path), c.set_aside ? "new\n" : before + "new\n");
        EXPECT_EQ(read_or_empty(log.older_path()), c.set_aside ? before : "");
    }
}

// The log's name is the program's own: a link there (never followed), a
// pipe, a folder or a file that has another name goes, a new file is
// begun, and the line that says so is kept for the owner. Refused, every
// run went without a log, or (a hard link) wrote into the other file.
TEST(LogFile, WhatStandsInTheLogsPlaceGoesAndANewFileIsBegun)
{
    const std::string folder = hx_testing::make_temp_dir("log_cleared");
    const std::string theirs = folder + "/theirs";
    struct CASE
    {
        const char* why;
        std::string what;  // in the line that says it went
        bool moved_aside;
    } const cases[] = {
        {"a link", "a link to " + theirs, false},
        {"a pipe", "a pipe (FIFO)", false},
        {"an empty folder", "an empty folder", false},
        {"a folder with a file in it", "a folder holding 1 item", true},
        {"a hard link", "a file with another name elsewhere (a hard link)", false},
    };
    int run = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.why);
        hx_testing::write_file(theirs, "theirs\n");
        const std::string path = folder + "/run" + std::to_string(++run) + ".log";
        const std::string why = c.why;
        if (why == "a link")
        {
            ASSERT_EQ(symlink(theirs.c_str(), path.c_str()), 0);
        }
        else if (why == "a pipe")
        {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        else if (why == "a hard link")
        {
            ASSERT_EQ(link(theirs.c_str(), path.c_str()), 0);
        }
        else
        {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            if (c.moved_aside)
                hx_testing::write_file(path + "/notes", "mine");
        }
        host::LOG_FILE log;
        ASSERT_EQ(log.open(path), 0);
        ASSERT_EQ(log.append("ours\n", 5), 0);
        EXPECT_EQ(read_or_empty(path), "ours\n");
        EXPECT_EQ(read_or_empty(theirs), "theirs\n");
        const std::string aside = path + ".moved-aside";
        EXPECT_EQ(log.take_cleared(), c.moved_aside ? "moved " + path + " aside to " + aside + ": " + c.what +
                                                          " stood where the log file goes\n"
                                                    : "deleted " + path + ": " + c.what +
                                                          " stood where the log file goes\n");
        EXPECT_EQ(log.take_cleared(), "") << "said once";
        if (c.moved_aside)
        {
            EXPECT_EQ(read_or_empty(aside + "/notes"), "mine");
        }
        struct stat status;
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_nlink, 1u);
    }

    // A missing folder: refused, and the next append tries again.
    host::LOG_FILE log;
    EXPECT_EQ(log.open(folder + "/later/run.log"), -ENOENT);
    EXPECT_FALSE(log.is_open());
    EXPECT_EQ(log.append("lost\n", 5), -ENOENT);
    ASSERT_EQ(mkdir((folder + "/later").c_str(), 0700), 0);
    EXPECT_EQ(log.append("kept\n", 5), 0);
    EXPECT_EQ(read_or_empty(folder + "/later/run.log"), "kept\n");
    EXPECT_EQ(log.take_cleared(), "");
}

// When the file cannot be set aside (a folder the user may not write,
// where neither the older file can go nor the log take its name), the
// run's lines go on past the limit; why is told once, and setting aside is
// not tried again on every line. As an ordinary user: root writes into any
// folder.
TEST(LogFile, WhenTheFileCannotBeSetAsideTheLinesGoOnAndWhyIsToldOnce)
{
    for (const bool at_open : {false, true})
    {
        SCOPED_TRACE(at_open ? "full when opened" : "full while running");
        const std::string folder = hx_testing::make_temp_dir("log_stuck");
        const std::string path = folder + "/run.log";
        hx_testing::write_file(path + ".1", "older\n");
        const std::string before = at_open ? std::string(100, 'x') : std::string();
        hx_testing::write_file(path, before);
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        std::string written;
        for (int i = 0; i < 10; ++i)
            written += "line " + std::to_string(100 + i) + " of this run\n";
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([&] {
            host::LOG_FILE log;
            std::printf("open %d\n", log.open(path, 100));
            for (int i = 0; i < 10; ++i)
            {
                const std::string line = "line " + std::to_string(100 + i) + " of this run\n";
                if (log.append(line.data(), line.size()) != 0)
                    std::printf("line %d lost\n", i);
            }
            std::printf("nothing lost: %d\n", read_or_empty(path) == before + written);
            std::string where;
            const int32_t failure = log.take_rotation_failure(where);
            std::printf("failed %d at %s\n", failure, where.c_str());
            std::printf("then %d\n", log.take_rotation_failure(where));
            // Not tried again on the next line, even once it could work.
            chmod(folder.c_str(), 0700);
            log.append("last\n", 5);
            std::printf("last appended: %d, older kept: %d\n", read_or_empty(path) == before + written + "last\n",
                        read_or_empty(path + ".1") == "older\n");
        });
        chmod(folder.c_str(), 0700);
        if (hx_testing::passed_over_without_namespace(child, "a folder's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        // The older name is what failed, not the log.
        EXPECT_EQ(child.output, "open 0\nnothing lost: 1\nfailed " + std::to_string(-EACCES) + " at " + path +
                                    ".1\nthen 0\nlast appended: 1, older kept: 1\n");
    }
}

// The older file's name is the log's own too: a folder there that holds
// anything is moved aside (it kept the log from being set aside, and the
// log grew past its bound at every start), a link goes (never what it
// names), and the file is set aside all the same, when opened at its limit
// or while running. What went is said once.
TEST(LogFile, WhatStandsAtTheOlderFilesNameIsClearedAndTheFileSetAside)
{
    struct CASE
    {
        const char* why;
        bool at_open;
    } const cases[] = {
        {"a folder with a file in it", false},
        {"a folder with a file in it", true},
        {"a link", false},
        {"a link", true},
    };
    int run = 0;
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(std::string(c.why) + (c.at_open ? ", full when opened" : ", full while running"));
        const std::string folder = hx_testing::make_temp_dir("log_older/" + std::to_string(++run));
        const std::string path = folder + "/run.log";
        const std::string older = path + ".1";
        const std::string theirs = folder + "/theirs";
        hx_testing::write_file(theirs, "theirs\n");
        const bool link = std::string(c.why) == "a link";
        if (link)
        {
            ASSERT_EQ(symlink(theirs.c_str(), older.c_str()), 0);
        }
        else
        {
            ASSERT_EQ(mkdir(older.c_str(), 0700), 0);
            hx_testing::write_file(older + "/inside", "kept");
        }
        const std::string before = c.at_open ? std::string(100, 'x') : std::string(90, 'y');
        hx_testing::write_file(path, before);

        host::LOG_FILE log;
        ASSERT_EQ(log.open(path, 100), 0);
        ASSERT_EQ(log.append("line of this run\n", 17), 0);
        EXPECT_EQ(read_or_empty(path), "line of this run\n");
        EXPECT_EQ(read_or_empty(older), before);
        std::string where;
        EXPECT_EQ(log.take_rotation_failure(where), 0) << where;
        EXPECT_EQ(log.take_cleared(), link ? "deleted " + older + ": a link to " + theirs +
                                                 " stood where the log file's older copy goes\n"
                                           : "moved " + older + " aside to " + older +
                                                 ".moved-aside: a folder holding 1 item stood where the log file's "
                                                 "older copy goes\n");
        EXPECT_EQ(log.take_cleared(), "") << "said once";
        EXPECT_EQ(read_or_empty(theirs), "theirs\n");
        if (!link)
        {
            EXPECT_EQ(read_or_empty(older + ".moved-aside/inside"), "kept");
        }
    }
}

// A file in the log's place that the user may not open for writing
// (another user's, mode 0600, as a run under sudo leaves it) left every
// run without a log: it goes, a new log is begun, and the line that says
// so names its owner and mode. Where it cannot be deleted either (a
// folder the user may not write), nothing is said to have gone, the file
// stays as it was, and the owner learns what stands there.
TEST(LogFile, AFileTheUserMayNotOpenInTheLogsPlaceGoesAndANewLogIsBegun)
{
    const std::string words = "a file " + hx_testing::others_file_words(0600) + ", that cannot be opened for writing";
    for (const bool read_only : {false, true})
    {
        SCOPED_TRACE(read_only ? "in a folder the user may not write" : "in the user's folder");
        const std::string folder = hx_testing::make_temp_dir("log_others");
        const std::string path = folder + "/run.log";
        hx_testing::plant_others_file(path, "theirs\n", 0600);
        if (read_only)
        {
            ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        }
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([&] {
            host::LOG_FILE log;
            const int32_t opened = log.open(path);
            const int32_t appended = log.append("ours\n", 5);
            std::printf("open %d, append %d\n", opened, appended);
            std::printf("cleared [%s]\n", log.take_cleared().c_str());
            std::printf("in the way [%s]\n", log.in_the_way().c_str());
        });
        chmod(folder.c_str(), 0700);
        if (hx_testing::passed_over_without_namespace(child, "a file's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        if (read_only)
        {
            const std::string refused = std::to_string(-EACCES);
            EXPECT_EQ(child.output, "open " + refused + ", append " + refused + "\ncleared []\nin the way [" + words +
                                        "]\n");
            // Theirs as it was (the user may not read it either).
            struct stat status;
            ASSERT_EQ(lstat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, hx_testing::other_owner());
            EXPECT_EQ(status.st_size, 7);
        }
        else
        {
            EXPECT_EQ(child.output, "open 0, append 0\ncleared [deleted " + path + ": " + words +
                                        " stood where the log file goes\n]\nin the way []\n");
            EXPECT_EQ(hx_testing::read_file(path), "ours\n");
            struct stat status;
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
    }
}

TEST(LogFile, ErrorTextIsTheSystemsReason)
{
    EXPECT_EQ(host::error_text(-ENOENT), "No such file or directory");
    EXPECT_EQ(host::error_text(-EROFS), "Read-only file system");
    EXPECT_EQ(host::error_text(0), "no error");
}

// The one rule for a control character in a line, the log's, the console's
// and the error page's: a mark where it stood, TAB kept, and every other
// byte (UTF-8 letters, bytes that are no UTF-8) as it stands.
TEST(LogFile, AControlCharacterInALineIsMarkedAndEverythingElseKept)
{
    struct CASE
    {
        std::string text;
        std::string shown;
        const char* why;
    } cases[] = {
        {"/home/a\nb", "/home/a?b", "a line end makes no line of its own"},
        {"\x1b[31mred\x1b[0m", "?[31mred?[0m", "an escape sequence steers nothing"},
        {"a\rb\x07" "c\x7f" "d", "a?b?c?d", "CR, BEL and DEL"},
        {std::string("a\0b", 3), "a?b", "a NUL inside the text"},
        {"\x01\x1f", "??", "the C0 range's ends"},
        {"a\tb", "a\tb", "TAB stays, as the log has always kept it"},
        {"x\xC2\x9B" "31m", "x?31m", "a C1 control in its UTF-8 form, one mark for its two bytes"},
        {"\xC2\x80\xC2\x9F\xC2\xA0", "??\xC2\xA0", "the C1 range's ends; a no-break space stays"},
        {"/home/j\xC3\xBCrgen/\xD0\x94/\xE6\x97\xA5", "/home/j\xC3\xBCrgen/\xD0\x94/\xE6\x97\xA5", "UTF-8 stays"},
        {"\xFC\x9B\xC2", "\xFC\x9B\xC2", "bytes that are no UTF-8 stay, a lone 0xC2 at the end too"},
        {"", "", "nothing"},
    };
    for (const CASE& c : cases)
    {
        EXPECT_EQ(host::mark_control_characters(c.text), c.shown) << c.why;
        std::string in_place = c.text;
        in_place.resize(host::mark_control_characters(in_place.data(), in_place.size()));
        EXPECT_EQ(in_place, c.shown) << c.why << " (in place)";
    }
}
