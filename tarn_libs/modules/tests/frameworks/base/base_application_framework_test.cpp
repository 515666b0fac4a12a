// The base framework: the log line prefix, where lines go (and where they
// do not), the fatal exit, the memory report and THREAD_STACK_SIZE.
#include "tarn_libs/modules/tests/frameworks/base/framework_fixture.h"

#include "tarn_libs/modules/code/threading/thread_pool.h"

#include "host/files.h"
#include "host/log_file.h"

#include "testing/fake_application.h"
#include "testing/ordinary_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

using framework_testing::FrameworkFolders;
using framework_testing::TEST_FRAMEWORK;
using framework_testing::lines_of;
using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;

namespace
{
    // The moment the prefix clock answers: local time fields, year 2026.
    struct tm moment{};

    long moment_ms = 0;

    timespec fixed_clock()
    {
        struct tm copy = moment;
        copy.tm_isdst = -1;
        return timespec{std::mktime(&copy), moment_ms * 1000000 + 999999};
    }

    void set_moment(int day, int month, int hour, int minute, int second = 0, long ms = 0)
    {
        moment = {};
        moment.tm_year = 126;
        moment.tm_mday = day;
        moment.tm_mon = month - 1;
        moment.tm_hour = hour;
        moment.tm_min = minute;
        moment.tm_sec = second;
        moment_ms = ms;
        BASE_APPLICATION_FRAMEWORK::set_clock(fixed_clock);
    }

    std::string prefix(const char* level)
    {
        char buffer[BASE_APPLICATION_FRAMEWORK::PREFIX_SIZE];
        BASE_APPLICATION_FRAMEWORK::get_ouput_string(buffer, sizeof buffer, level);
        return buffer;
    }

    // Sets a soft resource limit of this process for the scope, and puts
    // the one before back.
    class SCOPED_LIMIT
    {
    public:
        SCOPED_LIMIT(int kind, rlim_t soft) : kind(kind)
        {
            getrlimit(kind, &before);
            rlimit wanted = before;
            wanted.rlim_cur = soft;
            set = setrlimit(kind, &wanted) == 0;
        }
        ~SCOPED_LIMIT()
        {
            if (set)
                setrlimit(kind, &before);
        }
        SCOPED_LIMIT(const SCOPED_LIMIT&) = delete;
        SCOPED_LIMIT& operator=(const SCOPED_LIMIT&) = delete;
        bool set = false;

    private:
        int kind;
        rlimit before{};
    };

    rlim_t hard_limit(int kind)
    {
        rlimit limit{};
        getrlimit(kind, &limit);
        return limit.rlim_max;
    }

    // A null format that the compiler cannot see as one.
    const char* volatile no_format = nullptr;
}

TEST_F(FrameworkFolders, PrefixPadsDayMonthAndTimeToTheMillisecond)
{
    struct CASE
    {
        int day, month, hour, minute, second;
        long ms;
        const char* expected;
    } cases[] = {
        {5, 3, 9, 7, 0, 0, "TRACE: GW-1 05/03 09:07:00.000 0 "},
        {9, 9, 9, 9, 9, 9, "TRACE: GW-1 09/09 09:09:09.009 0 "},
        {10, 10, 10, 10, 10, 10, "TRACE: GW-1 10/10 10:10:10.010 0 "},
        {1, 1, 0, 0, 0, 999, "TRACE: GW-1 01/01 00:00:00.999 0 "},
        {31, 12, 23, 59, 59, 120, "TRACE: GW-1 31/12 23:59:59.120 0 "},
        {19, 11, 19, 50, 42, 15, "TRACE: GW-1 19/11 19:50:42.015 0 "},
    };
    for (const CASE& c : cases)
    {
        set_moment(c.day, c.month, c.hour, c.minute, c.second, c.ms);
        EXPECT_EQ(prefix("TRACE"), c.expected) << c.day << "/" << c.month << " " << c.hour << ":" << c.minute;
    }
}

TEST_F(FrameworkFolders, PrefixCarriesThePoolThreadIdAndFitsItsBuffer)
{
    set_moment(5, 3, 9, 7);
    ASSERT_NE(THREAD_POOL::startup(1024, nullptr, nullptr, nullptr), nullptr);
    const std::string with_pool = prefix("WARNING");
    THREAD_POOL::shutdown();
    EXPECT_EQ(with_pool, "WARNING: GW-1 05/03 09:07:00.000 " + std::to_string(host::system_thread_id()) + " ");

    // A buffer too small for the prefix gets its start, terminated.
    char small[12];
    std::memset(small, 'x', sizeof small);
    BASE_APPLICATION_FRAMEWORK::get_ouput_string(small, sizeof small, "TRACE");
    EXPECT_STREQ(small, "TRACE: GW-1");
}

TEST_F(FrameworkFolders, EachLogFunctionWritesItsLineToMain)
{
    enable_main_file();
    set_moment(5, 3, 9, 7);
    {
        TEST_FRAMEWORK framework;
        BASE_APPLICATION_FRAMEWORK::output_trace("trace %d", 1);
        BASE_APPLICATION_FRAMEWORK::output_debug("debug %s", "two");
        BASE_APPLICATION_FRAMEWORK::output_warning("warning %lu", 3ul);
        BASE_APPLICATION_FRAMEWORK::output_error("file.cpp", 40, "error %ld", 4l);
        BASE_APPLICATION_FRAMEWORK::write_to_debug_stream("as it is %d");
        // Null formats and text: nothing at all. (A format that is not a
        // literal is the point here, so clang's warning about it is off.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        BASE_APPLICATION_FRAMEWORK::output_trace(no_format);
        BASE_APPLICATION_FRAMEWORK::output_debug(no_format);
        BASE_APPLICATION_FRAMEWORK::output_warning(no_format);
        BASE_APPLICATION_FRAMEWORK::output_error("file.cpp", 41, no_format);
        BASE_APPLICATION_FRAMEWORK::write_to_debug_stream(nullptr);
        // Returns: a null format ends nothing.
        BASE_APPLICATION_FRAMEWORK::output_fatal(no_format);
#pragma GCC diagnostic pop
    }
    const std::vector<std::string> lines = main_lines();
    ASSERT_EQ(lines.size(), 7u + 5u + 1u) << main_text();
    EXPECT_EQ(lines[7], "TRACE: GW-1 05/03 09:07:00.000 0 trace 1");
    EXPECT_EQ(lines[8], "DEBUG: GW-1 05/03 09:07:00.000 0 debug two");
    EXPECT_EQ(lines[9], "WARNING: GW-1 05/03 09:07:00.000 0 warning 3");
    EXPECT_EQ(lines[10], "error 4");
    EXPECT_EQ(lines[11], "as it is %d");
    EXPECT_EQ(lines[12], "TRACE: GW-1 05/03 09:07:00.000 0 ...application shut down");
}

TEST_F(FrameworkFolders, ConstructionReportsMemoryAndLimitsAndMakesNoConfigFolder)
{
    enable_main_file();
    set_moment(5, 3, 9, 7);
    // Limits the log must show as they are: a core dump size as large as
    // this process may have (no limit where the hard limit allows it), 321
    // open files and a 6 MB stack (less where the hard limit is lower).
    const rlim_t core_limit = hard_limit(RLIMIT_CORE);
    const rlim_t stack_limit = std::min<rlim_t>(hard_limit(RLIMIT_STACK), 6 * 1024 * 1024);
    const SCOPED_LIMIT core(RLIMIT_CORE, core_limit);
    const SCOPED_LIMIT files(RLIMIT_NOFILE, 321);
    const SCOPED_LIMIT stack(RLIMIT_STACK, stack_limit);
    ASSERT_TRUE(core.set && files.set && stack.set);
    const std::string core_text = core_limit == RLIM_INFINITY ? "unlimited"
                                                              : std::to_string(std::min<rlim_t>(core_limit, INT32_MAX));
    {
        TEST_FRAMEWORK framework;
        EXPECT_EQ(TARN_APPLICATION::get_instance(), &framework);
        EXPECT_EQ(framework.thread_stack_size, 0);
        EXPECT_STREQ(framework.config_file.filename, "app.cfg");
        // Named, and made by the first write: neither read nor written by
        // the framework itself.
        EXPECT_STREQ(framework.config_file.folder.location, (root + "/data/config").c_str());
        EXPECT_FALSE(path_exists(root + "/data/config"));
    }
    EXPECT_EQ(TARN_APPLICATION::get_instance(), nullptr);
    EXPECT_FALSE(path_exists(root + "/data/config/app.cfg"));

    const std::vector<std::string> lines = main_lines();
    ASSERT_EQ(lines.size(), 8u) << main_text();
    const std::string start = "TRACE: GW-1 05/03 09:07:00.000 0 ";
    const char* const reported[] = {"total physical memory = ", "available physical memory = ",
                                    "total virtual memory = ", "available virtual memory = "};
    for (int i = 0; i < 4; ++i)
    {
        const std::string head = start + reported[i];
        ASSERT_EQ(lines[i].compare(0, head.size(), head), 0) << lines[i];
        const std::string figure = lines[i].substr(head.size());
        EXPECT_EQ(figure.find_first_not_of("0123456789"), figure.size() - 3) << lines[i];
        EXPECT_EQ(figure.substr(figure.size() - 3), " kb") << lines[i];
    }
    EXPECT_EQ(lines[4], start + "core dump size = " + core_text);
    EXPECT_EQ(lines[5], start + "max file handles = 321");
    EXPECT_EQ(lines[6], start + "max stack size = " + std::to_string(stack_limit));
    EXPECT_EQ(lines[7], start + "...application shut down");
}

TEST_F(FrameworkFolders, NothingIsWrittenWithoutTheStreamsOptionsOrAnApplication)
{
    // No options file for "main": silent even with the object.
    {
        TEST_FRAMEWORK framework;
        EXPECT_EQ(framework.debug_stream.options, 0);
        BASE_APPLICATION_FRAMEWORK::output_trace("unheard");
    }
    EXPECT_FALSE(path_exists(debug + "/main.txt"));

    // Before the object exists and after it has gone.
    enable_main_file();
    BASE_APPLICATION_FRAMEWORK::output_trace("before");
    BASE_APPLICATION_FRAMEWORK::write_to_debug_stream("before");
    {
        TEST_FRAMEWORK framework;
    }
    const std::string written = main_text();
    BASE_APPLICATION_FRAMEWORK::output_trace("after");
    BASE_APPLICATION_FRAMEWORK::output_warning("after");
    BASE_APPLICATION_FRAMEWORK::output_error("f", 1, "after");
    BASE_APPLICATION_FRAMEWORK::write_to_debug_stream("after");
    EXPECT_EQ(main_text(), written);
    EXPECT_EQ(written.find("before"), std::string::npos) << written;
    EXPECT_NE(written.find("application shut down"), std::string::npos) << written;
}

TEST_F(FrameworkFolders, ANewApplicationObjectReplacesTheWriterOfTheOldOne)
{
    enable_main_file();
    TARN_APPLICATION* first = new TEST_FRAMEWORK;
    (void)first;
    auto second = std::make_unique<TEST_FRAMEWORK>();  // deletes the first
    EXPECT_EQ(TARN_APPLICATION::get_instance(), second.get());
    BASE_APPLICATION_FRAMEWORK::output_trace("to the second");
    second.reset();
    BASE_APPLICATION_FRAMEWORK::output_trace("to no one");
    const std::string text = main_text();
    EXPECT_NE(text.find("to the second"), std::string::npos) << text;
    EXPECT_EQ(text.find("to no one"), std::string::npos) << text;
}

TEST_F(FrameworkFolders, LongMessagesAreCutNotOverrun)
{
    enable_main_file();
    set_moment(5, 3, 9, 7);
    const std::string huge(200000, 'm');
    {
        TEST_FRAMEWORK framework;
        BASE_APPLICATION_FRAMEWORK::output_trace("%s", huge.c_str());
        BASE_APPLICATION_FRAMEWORK::output_error("f", 1, "%s", huge.c_str());
    }
    const std::vector<std::string> lines = main_lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7].size(), static_cast<size_t>(DEBUG_STREAM::MESSAGE_LIMIT));
    EXPECT_EQ(lines[7], "TRACE: GW-1 05/03 09:07:00.000 0 " + std::string(DEBUG_STREAM::MESSAGE_LIMIT - 33, 'm'));
    EXPECT_EQ(lines[8], std::string(DEBUG_STREAM::MESSAGE_LIMIT, 'm'));
}

TEST_F(FrameworkFolders, FatalWritesItsLineAndExitsWithStatusOne)
{
    enable_main_file();
    set_moment(5, 3, 9, 7);
    const hx_testing::CHILD_RESULT result = hx_testing::run_in_child([] {
        new TEST_FRAMEWORK;
        BASE_APPLICATION_FRAMEWORK::output_fatal("cannot go on: %d", 7);
        std::_Exit(0);
    });
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = main_lines();
    ASSERT_EQ(lines.size(), 8u) << main_text();
    EXPECT_EQ(lines[7], "FATAL: GW-1 05/03 09:07:00.000 0 cannot go on: 7");
}

TEST(FrameworkFatal, ExitsWithStatusOneWithoutAnApplication)
{
    EXPECT_EXIT(BASE_APPLICATION_FRAMEWORK::output_fatal("x"), ::testing::ExitedWithCode(1), "");
}

// The size read is kept within its bounds, and written back as used; text
// that gives no number is written back as it was written (before, as the
// size used in its place).
TEST_F(FrameworkFolders, ThreadStackSizeIsKeptWithinItsBounds)
{
    struct CASE
    {
        const char* stored;  // null: no key
        int32_t before;      // the value before reading
        int32_t read;
        bool kept = false;   // written back as stored
    } cases[] = {
        {"1023", 0, 4096},
        {"1024", 0, 1024},
        {"16384", 0, 16384},
        {"16385", 0, 4096},
        {"-1", 0, 4096},
        {"4294968320", 0, 4096},  // 2^32 + 1024: not its low 32 bits
        {"99999999999999999999999", 0, 4096, true},
        {nullptr, 0, 4096},
        {nullptr, 2048, 2048},
        {nullptr, 20000, 4096},
        {"many", 0, 4096, true},
        {"many", 8192, 8192, true},
    };
    const std::string file = root + "/data/config/app.cfg";
    mkdir((root + "/data/config").c_str(), 0755);
    for (const CASE& c : cases)
    {
        const std::string why = c.stored ? c.stored : "(missing)";
        ::unlink(file.c_str());
        auto framework = std::make_unique<TEST_FRAMEWORK>();
        if (c.stored)
            write_file(file, std::string("THREAD_STACK_SIZE\n\t") + c.stored + "\n");
        framework->thread_stack_size = c.before;
        framework->read_from_config_file(nullptr);
        EXPECT_EQ(framework->thread_stack_size, c.read) << why;
        framework->write_to_config_file(nullptr);
        framework.reset();
        EXPECT_EQ(read_file(file), "THREAD_STACK_SIZE\n\t" + (c.kept ? c.stored : std::to_string(c.read)) + "\n")
            << why;
    }
}

TEST_F(FrameworkFolders, ThreadStackSizeUsesTheFolderItIsGiven)
{
    const std::string elsewhere = root + "/data/elsewhere";
    mkdir(elsewhere.c_str(), 0755);
    write_file(elsewhere + "/app.cfg", "THREAD_STACK_SIZE\n\t2000\n");

    TEST_FRAMEWORK framework;
    DISK_MANAGER folder;
    ASSERT_TRUE(folder.set_relative_path("$APPDATA/elsewhere", 0));
    framework.read_from_config_file(&folder);
    EXPECT_EQ(framework.thread_stack_size, 2000);
    framework.thread_stack_size = 3000;
    framework.write_to_config_file(&folder);
    EXPECT_EQ(read_file(elsewhere + "/app.cfg"), "THREAD_STACK_SIZE\n\t3000\n");
    EXPECT_FALSE(path_exists(root + "/data/config/app.cfg"));
}

namespace
{
    // The fake application's names for one test.
    struct NAMES
    {
        NAMES(const char* application, const char* cluster)
        {
            fake_application::application_name = application;
            fake_application::unique_data_folder = cluster;
        }
        ~NAMES()
        {
            fake_application::application_name = "Quendale";
            fake_application::unique_data_folder = nullptr;
        }
    };

    std::string logs_root()
    {
        return std::string(std::getenv("XDG_STATE_HOME")) + "/log/Halvercroft";
    }
}

TEST(FrameworkLogFolder, NamedAfterTheApplicationAndItsInstallationWhenTheyArePlainNames)
{
    struct CASE
    {
        const char* application;
        const char* cluster;
        const char* folder;  // below the logs root
    } cases[] = {
        {"Quendale", "abc", "/Quendale/abc"},
        {"Quendale", nullptr, "/Quendale"},
        {"Quendale", "", "/Quendale"},
        {"Tarnish", "x/../y", "/Tarnish"},
        {"..", "..", ""},
        {".hidden", "abc", "/abc"},
    };
    for (const CASE& c : cases)
    {
        NAMES names(c.application, c.cluster);
        EXPECT_EQ(BASE_APPLICATION_FRAMEWORK::get_log_folder(), logs_root() + c.folder)
            << (c.application ? c.application : "null") << ", " << (c.cluster ? c.cluster : "null");
    }
}

// Every line reaches the log file, whatever the "main" stream's options
// (here none: the stream is silent), and the lines written before the file
// opened come first. Each call is one line of the file.
TEST_F(FrameworkFolders, TheLogFileGetsEveryLineWithoutTheStreamsOptions)
{
    NAMES names("Quendale", "abc");
    set_moment(5, 3, 9, 7);
    const std::string path = logs_root() + "/Quendale/abc/run.log";
    {
        TEST_FRAMEWORK framework;
        BASE_APPLICATION_FRAMEWORK::output_trace("before the file");
        EXPECT_EQ(framework.get_log_file_path(), "");
        EXPECT_FALSE(path_exists(path));
        std::string problem;
        ASSERT_TRUE(framework.open_log_file("run.log", problem)) << problem;
        EXPECT_EQ(framework.get_log_file_path(), path);
        BASE_APPLICATION_FRAMEWORK::output_trace("a name from the server: %s", "app\nTRACE: forged");
        // A folder's name: its letters stay, its control characters as
        // the console and the error page show them.
        BASE_APPLICATION_FRAMEWORK::output_trace("a path: %s", "/home/j\xC3\xBCrgen/\x1b[31m\x7f\xC2\x9B\tx");
        BASE_APPLICATION_FRAMEWORK::output_warning("ends with its own line end\n");
        BASE_APPLICATION_FRAMEWORK::output_error("file.cpp", 3, "bare %d", 5);
    }
    EXPECT_FALSE(path_exists(debug + "/main.txt"));
    const std::string text = read_file(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line has no end";
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 7u + 6u) << text;
    EXPECT_EQ(lines[0].rfind("TRACE: GW-1 05/03 09:07:00.000 0 total physical memory = ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[7], "TRACE: GW-1 05/03 09:07:00.000 0 before the file");
    EXPECT_EQ(lines[8], "TRACE: GW-1 05/03 09:07:00.000 0 a name from the server: app?TRACE: forged");
    EXPECT_EQ(lines[9], "TRACE: GW-1 05/03 09:07:00.000 0 a path: /home/j\xC3\xBCrgen/?[31m??\tx");
    EXPECT_EQ(lines[10], "WARNING: GW-1 05/03 09:07:00.000 0 ends with its own line end");
    EXPECT_EQ(lines[11], "bare 5");
    EXPECT_EQ(lines[12], "TRACE: GW-1 05/03 09:07:00.000 0 ...application shut down");
}

// A folder that holds something at the log's older name kept the log from
// being set aside, and it grew past its bound at every start: the folder
// is moved aside, the log set aside, and the log says what went, whether
// the log is full when it opens or fills while the run writes.
TEST_F(FrameworkFolders, AFolderAtTheLogsOlderNameIsMovedAsideAndTheLogSetAside)
{
    NAMES names("Quendale", nullptr);
    const std::string state = root + "/state";
    const std::string folder = state + "/log/Halvercroft/Quendale";
    const std::string older = folder + "/run.log.1";
    const hx_testing::SCOPED_ENVIRONMENT state_home{{"XDG_STATE_HOME", state.c_str()}};
    // The start's own lines fill a log 50 bytes short of its limit.
    for (const uint64_t before : {host::LOG_FILE::DEFAULT_LIMIT, host::LOG_FILE::DEFAULT_LIMIT - 50})
    {
        SCOPED_TRACE(before == host::LOG_FILE::DEFAULT_LIMIT ? "full when opened" : "filled by the run");
        std::filesystem::remove_all(folder);
        ASSERT_EQ(host::folder_create_all(older), 0);
        write_file(older + "/inside", "kept");
        write_file(folder + "/run.log", std::string(before, 'x'));
        {
            TEST_FRAMEWORK framework;
            std::string problem;
            ASSERT_TRUE(framework.open_log_file("run.log", problem)) << problem;
            for (int i = 0; i < 3; ++i)
                BASE_APPLICATION_FRAMEWORK::output_trace("line %d of this run", i);
        }
        const std::string text = read_file(folder + "/run.log");
        EXPECT_LE(text.size(), host::LOG_FILE::DEFAULT_LIMIT);
        EXPECT_EQ(read_file(older), std::string(before, 'x')) << "the log set aside";
        EXPECT_EQ(read_file(older + ".moved-aside/inside"), "kept");
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(text.find("line " + std::to_string(i) + " of this run\n"), std::string::npos) << i;
        EXPECT_EQ(hx_testing::count_of(text, " moved " + older + " aside to " + older +
                                                 ".moved-aside: a folder holding 1 item stood where the log file's "
                                                 "older copy goes\n"),
                  1)
            << text;
        EXPECT_EQ(hx_testing::count_of(text, "could not be set aside"), 0) << text;
    }
}

// A log at its limit in a folder the user may not write: it cannot be set
// aside, yet opens all the same, the run's lines are all kept, and one
// warning says which path failed and why, on one line, a control character
// in the path shown as every line of the log shows it (before, the
// warning's path was written as it stood: a line end in a folder's name
// broke the line). As an ordinary user: root writes into any folder.
TEST_F(FrameworkFolders, ALogThatCannotBeSetAsideOpensKeepsItsLinesAndSaysWhyOnce)
{
    NAMES names("Quendale", nullptr);
    const struct
    {
        const char* name;   // of the state home's folder
        const char* shown;  // as the log shows it
    } homes[] = {
        {"state", "state"},
        {"st\x1b[31m-bell\x07-cr\r-lf\n-del\x7f-c1\xC2\x9B-j\xC3\xBCrgen",
         "st?[31m-bell?-cr?-lf?-del?-c1?-j\xC3\xBCrgen"},
    };
    for (const auto& home : homes)
    {
        SCOPED_TRACE(home.shown);
        const std::string state = root + "/" + home.name;
        const std::string folder = state + "/log/Halvercroft/Quendale";
        ASSERT_EQ(host::folder_create_all(folder), 0);
        write_file(folder + "/run.log", std::string(host::LOG_FILE::DEFAULT_LIMIT, 'x'));
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        const hx_testing::SCOPED_ENVIRONMENT state_home{{"XDG_STATE_HOME", state.c_str()}};
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([] {
            TEST_FRAMEWORK framework;
            std::string problem;
            if (!framework.open_log_file("run.log", problem))
                std::printf("%s\n", problem.c_str());
            for (int i = 0; i < 3; ++i)
                BASE_APPLICATION_FRAMEWORK::output_trace("line %d of this run", i);
        });
        chmod(folder.c_str(), 0700);
        if (hx_testing::passed_over_without_namespace(child, "a folder's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        EXPECT_EQ(child.output, "");
        const std::string text = read_file(folder + "/run.log");
        const std::string run = text.substr(std::min<size_t>(host::LOG_FILE::DEFAULT_LIMIT, text.size()));
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(text.find("line " + std::to_string(i) + " of this run\n"), std::string::npos) << i;
        EXPECT_EQ(hx_testing::count_of(text, "could not be set aside"), 1) << run;
        const std::string shown_folder = root + "/" + home.shown + "/log/Halvercroft/Quendale";
        EXPECT_NE(text.find("(" + shown_folder + "/run.log: Permission denied)"), std::string::npos) << run;
        // Each line the log's own: a line end in the path would start one
        // of no level.
        std::istringstream lines(run);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("TRACE: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0) << line;
        EXPECT_EQ(std::count_if(run.begin(), run.end(),
                                [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }),
                  0)
            << run;
    }
}

// A file in the log's place that the user may not open (another user's,
// as a run under sudo leaves it) left every start without a log: it goes,
// and the new log says so with its owner and mode. Where it cannot go
// either, the reason the log did not open says what stands there.
TEST_F(FrameworkFolders, AnotherUsersFileInTheLogsPlaceGoesAndTheNewLogSaysSo)
{
    NAMES names("Quendale", nullptr);
    const std::string state = root + "/state";
    const std::string folder = state + "/log/Halvercroft/Quendale";
    const std::string path = folder + "/run.log";
    const std::string words = "a file " + hx_testing::others_file_words(0600) + ", that cannot be opened for writing";
    const hx_testing::SCOPED_ENVIRONMENT state_home{{"XDG_STATE_HOME", state.c_str()}};
    for (const bool read_only : {false, true})
    {
        SCOPED_TRACE(read_only ? "in a folder the user may not write" : "in the user's folder");
        std::filesystem::remove_all(folder);
        ASSERT_EQ(host::folder_create_all(folder), 0);
        hx_testing::plant_others_file(path, "theirs\n", 0600);
        if (read_only)
        {
            ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
        }
        const hx_testing::CHILD_RESULT child = hx_testing::run_as_ordinary_user([] {
            TEST_FRAMEWORK framework;
            std::string problem;
            const bool opened = framework.open_log_file("run.log", problem);
            std::printf("%d %s\n", opened, problem.c_str());
            BASE_APPLICATION_FRAMEWORK::output_trace("a line of this run");
        });
        chmod(folder.c_str(), 0700);
        if (hx_testing::passed_over_without_namespace(child, "a file's mode"))
            return;
        ASSERT_EQ(child.status, 0) << child.output;
        if (read_only)
        {
            EXPECT_EQ(child.output, "0 cannot open " + path + " (" + words + " stands there): Permission denied\n");
            // Theirs as it was (the user may not read it either).
            struct stat status;
            ASSERT_EQ(lstat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, hx_testing::other_owner());
            EXPECT_EQ(status.st_size, 7);
        }
        else
        {
            const std::string text = read_file(path);
            EXPECT_EQ(child.output, "1 \n");
            EXPECT_EQ(hx_testing::count_of(text, " deleted " + path + ": " + words + " stood where the log file goes\n"),
                      1)
                << text;
            EXPECT_EQ(hx_testing::count_of(text, " a line of this run\n"), 1) << text;
        }
    }
}

// A file at a part of the log's folder (a person's notes named
// "Halvercroft", say) left the program without a log, the file where it
// was, and nothing said but on standard error. Each part below the user's
// log folder is the program's own name: the file is set aside with its
// bytes, the log opens in the folder made, and the log says what went.
TEST_F(FrameworkFolders, AFileAtAPartOfTheLogFolderIsSetAsideAndTheLogOpens)
{
    NAMES names("Quendale", "c1");
    const std::string state = root + "/state";
    const std::string top = state + "/log";
    const hx_testing::SCOPED_ENVIRONMENT state_home{{"XDG_STATE_HOME", state.c_str()}};
    for (const std::string part : {"/Halvercroft", "/Halvercroft/Quendale", "/Halvercroft/Quendale/c1"})
    {
        SCOPED_TRACE(part);
        std::filesystem::remove_all(state);
        const std::string at = top + part;
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        write_file(at, "someone's notes");
        {
            TEST_FRAMEWORK framework;
            std::string problem;
            ASSERT_TRUE(framework.open_log_file("run.log", problem)) << problem;
        }
        EXPECT_EQ(read_file(at + ".moved-aside"), "someone's notes");
        const std::string text = read_file(top + "/Halvercroft/Quendale/c1/run.log");
        EXPECT_EQ(hx_testing::count_of(text, " moved " + at + " aside to " + at +
                                                 ".moved-aside: a file stood where the log's folder goes\n"),
                  1)
            << text;
    }
}

// A log folder that cannot be made says why; the lines wait, and reach the
// file once it opens.
TEST_F(FrameworkFolders, ALogFolderThatCannotBeMadeIsReportedAndTheLinesWait)
{
    NAMES names("Quendale", nullptr);
    const std::string state = root + "/state";
    mkdir(state.c_str(), 0700);
    write_file(state + "/log", "a file where the folder goes");
    const hx_testing::SCOPED_ENVIRONMENT state_home{{"XDG_STATE_HOME", state.c_str()}};
    {
        TEST_FRAMEWORK framework;
        std::string problem;
        EXPECT_FALSE(framework.open_log_file("run.log", problem));
        EXPECT_NE(problem.find("cannot make " + state + "/log: "), std::string::npos) << problem;
        EXPECT_NE(problem.find("Not a directory"), std::string::npos) << problem;
        BASE_APPLICATION_FRAMEWORK::output_trace("waiting");
        EXPECT_FALSE(framework.open_log_file("../run.log", problem));

        std::remove((state + "/log").c_str());
        ASSERT_TRUE(framework.open_log_file("run.log", problem)) << problem;
        const std::string text = read_file(state + "/log/Halvercroft/Quendale/run.log");
        EXPECT_NE(text.find(" waiting\n"), std::string::npos) << text;
    }
}
