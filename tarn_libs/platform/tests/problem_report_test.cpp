// Problem reports: texts reach the platform stream with one line end, a
// recorder takes them instead of the stream, and the platform's reporters
// (colour, length-prefixed strings, settings files) all come through it.
#include "tarn_libs/platform/code/problem_report.h"

#include "tarn_libs/platform/code/colour.h"
#include "tarn_libs/platform/code/config_file.h"
#include "tarn_libs/platform/code/debug_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/tarn_utils.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TEXTS = std::vector<std::string>;

TEST(ProblemReport, GoesToThePlatformStreamWithOneLineEnd)
{
    // The reports run in a child process, so the changed stream options stay there and everything
    // it prints can be compared as one string.
    const auto child = hx_testing::run_in_child([] {
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        report_problem("first");
        // A null text adds nothing, not even an empty line: the expected output goes straight from
        // "first" to "second 2 of three".
        report_problem(nullptr);
        report_problem_format("second %d of %s", 2, "three");
    });
    EXPECT_EQ(child.output, "first\nsecond 2 of three\n");

    // Silent while the stream has no options: the release default.
    const auto silent = hx_testing::run_in_child([] {
        platform_debug_stream.options = 0;
        report_problem("nobody reads this");
    });
    EXPECT_EQ(silent.output, "");
}

TEST(ProblemReport, ARecorderTakesTheReportsInsteadOfTheStream)
{
    const auto child = hx_testing::run_in_child([] {
        platform_debug_stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        {
            PROBLEM_RECORDER outer;
            report_problem("to outer");
            {
                // Recorders nest. While this one lives it takes the reports, and when its scope
                // ends they go to outer again, so inner holds 1 and outer ends with 2. The printed
                // counts also show that no recorded text reached the console in between.
                PROBLEM_RECORDER inner;
                report_problem("to inner");
                std::printf("[inner %zu]", inner.reports().size());
            }
            report_problem("to outer again");
            std::printf("[outer %zu]", outer.reports().size());
        }
        report_problem("to the stream");
    });
    EXPECT_EQ(child.output, "[inner 1][outer 2]to the stream\n");
}

TEST(ProblemReport, ThePlatformsReportersUseIt)
{
    PROBLEM_RECORDER recorder;

    COLOUR colour(0xFF808080);
    colour.darken(101);
    // 0x80 halves to 0x40 and alpha stays 0xFF. The expected colour also proves that the refused
    // 101 changed nothing.
    colour.darken(50);  // valid: nothing reported
    EXPECT_EQ(colour.argb, 0xFF404040u);

    // One character more than a single length byte can count (255).
    const std::string long_text(256, 'y');
    C_TO_P_STR(long_text.c_str());

    const std::string base = hx_testing::make_temp_dir("reports");
    DISK_MANAGER::set_base_folder_for_tests(base.c_str());
    DISK_MANAGER folder;
    const bool found = folder.goto_path(FOLDER_BASE);
    char value[256];
    CONFIG_FILE config("missing.cfg", 0, FOLDER_BASE, 0);
    config.read(folder, "A", value);
    // Reset before the assertion below, because a failing ASSERT leaves the test at once and later
    // tests would keep this base folder.
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
    ASSERT_TRUE(found);

    EXPECT_EQ(recorder.reports(),
              (TEXTS{"COLOUR::darken() - invalid percentage",
                     "*** ERROR *** - string too big for pascal string (" + long_text + ")",
                     "CONFIG_FILE::read() - file open failed"}));
}
