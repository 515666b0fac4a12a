// Debug streams: options only from their file in "$APPDATA/debug", the
// console, file and alert outputs, the 8191-character cut, and options
// written back only where the folder exists.
#include "tarn_libs/platform/code/debug_tools.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using hx_testing::make_temp_dir;
using hx_testing::path_exists;
using hx_testing::read_file;
using hx_testing::write_file;

namespace
{
    // The program in <root>/bin, its application data in <root>/data.
    class DebugStream : public ::testing::Test
    {
    protected:
        // Each test gets a tree named after itself, with the base folder at bin and an empty data
        // folder beside it. The debug folder is left unmade on purpose: whether it exists decides
        // if a stream loads or saves anything, so each test makes it when it needs it.
        void SetUp() override
        {
            char resolved[4096];
            const std::string made = make_temp_dir("ds_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
            root = realpath(made.c_str(), resolved);
            mkdir((root + "/bin").c_str(), 0755);
            mkdir((root + "/data").c_str(), 0755);
            debug = root + "/data/debug";
            DISK_MANAGER::set_base_folder_for_tests((root + "/bin").c_str());
        }
        // The base folder is static state of DISK_MANAGER, so it is reset here or the next test in
        // the process would inherit this one's tree.
        void TearDown() override { DISK_MANAGER::set_base_folder_for_tests(nullptr); }

        // Plants the options file a stream of this name reads in its constructor, so it must run
        // before the stream is made. The mkdir fails harmlessly when an earlier call already made
        // the folder.
        void options_file(const char* stream, const std::string& content)
        {
            mkdir(debug.c_str(), 0755);
            write_file(debug + "/" + stream + "_release.cfg", content);
        }

        std::string root, debug;
    };
}

TEST_F(DebugStream, OptionsComeOnlyFromTheFile)
{
    // 255 characters is the longest name taken from the file. With one more, the whole value is
    // dropped and the stream keeps its default, its own name plus ".txt".
    const std::string f255(255, 'f');
    const std::string long_name = "filename\n\t" + f255 + "\n", longer_name = "filename\n\t" + f255 + "f\n";
    struct CASE
    {
        const char* why;
        const char* file;  // null: no options file
        // The expected bits follow from the cases: console is 0x1, file 0x4 and stream name 0x40,
        // and all nine keys together fill 0x1FF. Values are cut to their low byte before the test
        // for zero, so 256 becomes 0 and leaves its bit clear, while 257 becomes 1 and sets it.
        uint16_t options;
        const char* filename;
    } cases[] = {
        {"no file: silent", nullptr, 0, "s.txt"},
        {"console and file", "write_to_console\n\t1\nwrite_to_file\n\t1\n", 0x5, "s.txt"},
        {"disabled wins", "disabled\n\t1\nwrite_to_console\n\t1\n", 0, "s.txt"},
        {"only the low 8 bits count", "write_to_console\n\t256\nwrite_stream_name\n\t257\n", 0x40, "s.txt"},
        {"every key", "write_to_console\n\t1\nwrite_to_popup_dialog\n\t1\nwrite_to_file\n\t1\n"
                      "truncate_file_on_first_write\n\t1\nkeep_file_open\n\t1\nwrite_file_header\n\t1\n"
                      "write_stream_name\n\t1\nwrite_code_location\n\t1\ntrigger_breakpoint\n\t1\n",
         0x1FF, "s.txt"},
        {"a file name of its own", "filename\n\tother.log\nwrite_to_file\n\t1\n", 0x4, "other.log"},
        {"an empty file name", "filename\n\t\n", 0, ""},
        // One longer than its field is not used cut, which would name
        // another file.
        {"a file name that fits exactly", long_name.c_str(), 0, f255.c_str()},
        {"a file name one byte too long: its own name", longer_name.c_str(), 0, "s.txt"},
    };
    for (const CASE& c : cases)
    {
        // The cases share one file name, so a case without a file must remove what an earlier one
        // could have left.
        if (c.file)
            options_file("s", c.file);
        else
            ::unlink((debug + "/s_release.cfg").c_str());
        // Console output is requested here, yet most cases expect its bit clear: with LOAD_OPTIONS
        // the file decides, and a missing file means 0 rather than the flags passed in.
        DEBUG_STREAM stream("s", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        EXPECT_EQ(stream.options, c.options) << c.why;
        EXPECT_STREQ(stream.filename, c.filename) << c.why;
        stream.options = 0;  // nothing to save that the next case would read
    }
}

TEST_F(DebugStream, NothingAnywhereWithoutTheDebugFolder)
{
    {
        DEBUG_STREAM stream("quiet", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        EXPECT_EQ(stream.options, 0);
        stream.write_to_stream(nullptr, 0, "lost", 1);
    }
    // Neither the write nor the destructor may create the folder; its absence is what keeps a
    // stream silent.
    EXPECT_FALSE(path_exists(debug));

    // With the folder, destruction writes the options back.
    mkdir(debug.c_str(), 0755);
    {
        DEBUG_STREAM stream("saved", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
    }
    // Keys are saved in alphabetical order, and options of 0 are saved as disabled 1. The file
    // name is the default, since none was loaded.
    EXPECT_EQ(read_file(debug + "/saved_release.cfg"),
              "disabled\n\t1\nfilename\n\tsaved.txt\nkeep_file_open\n\t0\ntrigger_breakpoint\n\t0\n"
              "truncate_file_on_first_write\n\t0\nwrite_code_location\n\t0\nwrite_file_header\n\t0\n"
              "write_stream_name\n\t0\nwrite_to_console\n\t0\nwrite_to_file\n\t0\nwrite_to_popup_dialog\n\t0\n");
    {
        DEBUG_STREAM again("saved", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        EXPECT_EQ(again.options, 0);
        // Saved when the scope ends. The new file must no longer disable the stream, because
        // disabled beats every other key and the third stream would then read 0.
        again.options = DEBUG_STREAM::WRITE_TO_FILE | DEBUG_STREAM::WRITE_STREAM_NAME;
    }
    DEBUG_STREAM third("saved", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
    EXPECT_EQ(third.options, DEBUG_STREAM::WRITE_TO_FILE | DEBUG_STREAM::WRITE_STREAM_NAME);
}

TEST_F(DebugStream, FileGetsOneHeaderPerRun)
{
    options_file("run", "write_to_file\n\t1\ntruncate_file_on_first_write\n\t1\nwrite_file_header\n\t1\n"
                        "write_stream_name\n\t1\nwrite_code_location\n\t1\n");
    // Old content that the first write has to truncate away.
    write_file(debug + "/run.txt", "from an earlier run\n");
    // The second stream truncates again, so the text checked below is the second run's alone, with
    // one header although three messages were written.
    for (int run = 0; run < 2; ++run)
    {
        DEBUG_STREAM stream("run", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        // The last argument asks for a line end. The location appears only when a source file is
        // given, so the null one below prints none.
        stream.write_to_stream("source.cpp", 12, "first", 1);
        stream.printf("second %d", 2);
        stream.write_to_stream(nullptr, 0, "", 1);
    }
    // The header's date is today's, in the form "Thu, 01 Jan 1970 00:00:00 GMT".
    const std::string head = "======================================\n> Debug stream: run\n> Written: ";
    // printf adds no line end, so the third message's prefix follows "second 2" directly. An empty
    // message still gets its prefix and line end.
    const std::string tail = "\n\n<run>: (source.cpp,12) first\n<run>: second 2<run>: \n";
    const std::string text = read_file(debug + "/run.txt");
    // 29 is the length of a date in the form above. This has to be an ASSERT: substr throws when
    // its start lies beyond the end of a shorter text.
    ASSERT_EQ(text.size(), head.size() + 29 + tail.size()) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size() + 29), tail);
    char weekday[4] = {}, month[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The width in %3s stops the weekday before its comma and fits the four-byte buffers with
    // their terminator. 7 is the number of fields converted.
    EXPECT_EQ(std::sscanf(text.c_str() + head.size(), "%3s, %2d %3s %4d %2d:%2d:%2d GMT", weekday, &day, month, &year,
                          &hour, &minute, &second),
              7)
        << text;
    EXPECT_GE(year, 2024);
}

TEST_F(DebugStream, LongMessagesAreCutAndTheLineEndStillWritten)
{
    options_file("long", "write_to_file\n\t1\nwrite_to_console\n\t1\nwrite_stream_name\n\t1\n");
    const std::string message(9000, 'm');
    const auto child = hx_testing::run_in_child([&] {
        DEBUG_STREAM stream("long", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        stream.write_to_stream(nullptr, 0, message.c_str(), 1);
        stream.options = 0;
    });
    // The limit covers the prefix too: "<long>: " takes 8 of the 8191 characters, leaving 8183 of
    // the message. The line end comes after the cut, making 8192 bytes.
    const std::string cut = "<long>: " + std::string(8191 - 8, 'm') + "\n";
    EXPECT_EQ(child.output, cut);
    EXPECT_EQ(read_file(debug + "/long.txt"), cut);
}

TEST_F(DebugStream, AlertsLeaveOutTheStreamName)
{
    options_file("pop", "write_to_popup_dialog\n\t1\nwrite_to_file\n\t1\nwrite_stream_name\n\t1\n");
    const auto child = hx_testing::run_in_child([] {
        // Alerts go to standard error, while the child's captured output is checked below, so the
        // two are joined first.
        dup2(1, 2);
        DEBUG_STREAM stream("pop", DEBUG_STREAM::LOAD_OPTIONS | DEBUG_STREAM::WRITE_TO_CONSOLE);
        stream.write_to_stream(nullptr, 0, "look", 0);
        handle_assert("it broke", "x > 0");
        handle_assert("plain", nullptr);
        // An assertion without a message reports nothing, even with an expression; one without an
        // expression only loses the parentheses.
        handle_assert(nullptr, "ignored");
        stream.options = 0;
    });
    // An assertion's text ends in a line end, which standard error's one
    // line of each alert leaves out.
    EXPECT_EQ(child.output, "pop: look\nAssert failed: Assertion (x > 0) failed: it broke\n"
                            "Assert failed: Assertion failed: plain\n");
    // The file keeps the stream name that the alert drops, and gets no line end because none was
    // asked for. The assertions do not reach this stream's file.
    EXPECT_EQ(read_file(debug + "/pop.txt"), "<pop>: look");
}

TEST_F(DebugStream, StreamsAreFoundByName)
{
    EXPECT_EQ(DEBUG_STREAM::find_stream("platform_debug_stream"), &platform_debug_stream);
    {
        DEBUG_STREAM a("twin", 0);
        DEBUG_STREAM b("twin", 0);
        DEBUG_STREAM unnamed(nullptr, 0);
        // With two streams of one name, the one constructed first is found.
        EXPECT_EQ(DEBUG_STREAM::find_stream("twin"), &a);
        // A null name is replaced by a generated one with this prefix; rfind from position 0 tests
        // only the start. The stream can be looked up by that name.
        EXPECT_EQ(std::string(unnamed.name).rfind("Debug Stream ", 0), 0u);
        EXPECT_EQ(DEBUG_STREAM::find_stream(unnamed.name), &unnamed);
    }
    // Destruction takes a stream off the list; an entry left behind would be a pointer to a dead
    // object.
    EXPECT_EQ(DEBUG_STREAM::find_stream("twin"), nullptr);
    EXPECT_EQ(DEBUG_STREAM::find_stream(nullptr), nullptr);
}
