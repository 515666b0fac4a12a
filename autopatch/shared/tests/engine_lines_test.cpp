// The engine's lines: the room a stop names, and the one rule of whether
// what a clearing did is said or is the cause of the caller's stop.
#include "autopatch/shared/code/engine_lines.h"

#include "testing/test_support.h"
#include "testing/trace_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
    // A full disk's cause says the room it needs: in MB alone, 20 KB read
    // "0.0 MB".
    TEST(EngineLines, RoomIsSaidInAUnitThatNeverReadsAsNothing)
    {
        const struct
        {
            uint64_t bytes;
            const char* said;
        } cases[] = {
            {0, "0 bytes"},
            {1023, "1023 bytes"},
            {1024, "1024 bytes (1.0 KB)"},
            {20480, "20480 bytes (20.0 KB)"},
            // One decimal would print 1024.0 KB: the next unit reads 1.0.
            {1048550, "1048550 bytes (1.0 MB)"},
            {2621440, "2621440 bytes (2.5 MB)"},
            {5368709120ull, "5368709120 bytes (5.0 GB)"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(engine_lines::room_words(c.bytes), c.said) << c.bytes;
    }

    install_names::CLEARED refused_at(const std::string& path)
    {
        install_names::CLEARED cleared;
        cleared.name = install_names::NAME::RECORD_STAGING;
        cleared.done = install_names::DONE::REFUSED;
        cleared.whose = install_names::WHOSE::NOT_A_FOLDER;
        cleared.path = path;
        cleared.what = "a folder holding 1 item";
        cleared.error = -EPERM;
        return cleared;
    }

    // Where a name cannot be had, its line is the caller's cause or is
    // said, never both; where no cause is asked for, the line waits while
    // the start holds its lines, and the install that meets the same name
    // and stops on it drops it: the name is said once. An immutable folder
    // at the record's staging name was said by the start's save, by the
    // record's look and by the cause.
    TEST(EngineLines, AClearingIsSaidOrIsTheCauseOnceAStart)
    {
        const std::string base = hx_testing::make_temp_dir("engine_lines");
        const std::string line_end =
            " is a folder holding 1 item, in the way of the record file's staging copy, and cannot be cleared: "
            "Operation not permitted";
        hx_testing::TRACE_CAPTURE said;

        // A caller's stop: the line is its cause, and nothing says it.
        std::string cause;
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/a"), std::string(), &cause));
        EXPECT_EQ(cause, base + "/a" + line_end);
        EXPECT_EQ(said.count(base + "/a"), 0) << said.all();

        // No stop to say it: said, once a process.
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/b"), std::string()));
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/b"), std::string()));
        EXPECT_EQ(said.count(base + "/b" + line_end), 1) << said.all();

        // The start-up's refusal waits; the install's stop at the same name
        // is the one that says it.
        engine_lines::hold();
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/c"), std::string()));
        engine_lines::release({base + "/c"});
        EXPECT_EQ(said.count(base + "/c"), 0) << said.all();
        cause.clear();
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/c"), std::string(), &cause));
        EXPECT_EQ(cause, base + "/c" + line_end);
        engine_lines::hand_back();
        EXPECT_EQ(said.count(base + "/c"), 0) << said.all();

        // Where no install takes the name, the start says it once it knows.
        engine_lines::hold();
        EXPECT_FALSE(engine_lines::settle(refused_at(base + "/d"), std::string()));
        EXPECT_EQ(said.count(base + "/d"), 0) << said.all();
        engine_lines::release({});
        EXPECT_EQ(said.count(base + "/d" + line_end), 1) << said.all();

        // What was done where the name is had is said, and there is no
        // cause.
        install_names::CLEARED deleted = refused_at(base + "/e");
        deleted.done = install_names::DONE::DELETED;
        deleted.error = 0;
        cause.clear();
        EXPECT_TRUE(engine_lines::settle(deleted, std::string(), &cause));
        EXPECT_EQ(cause, "");
        EXPECT_EQ(said.count("deleted " + base + "/e: a folder holding 1 item stood where the record file's staging "
                             "copy goes"),
                  1)
            << said.all();
    }
}
