// The core runtime's log handler: the line it builds from a message's
// flags, and that it writes only flagged messages to a stream that has
// options.
#include "tarn_libs/platform/code/hxcore_support.h"

#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/logging/log_message.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // A message on a channel with the values "a", "b" and the number 7.
    struct MESSAGE
    {
        explicit MESSAGE(uint32_t flags) : message("source.cpp", "Jan  2 2031", "handle", 42, flags)
        {
            HXCORE::LOGGABLE head;
            head << "value " << 7 << "!";
            message.take_loggables(head);
            message.set_channel(&channel);
        }
        HXCORE::LOG_CHANNEL channel{"patch"};
        HXCORE::LOG_MESSAGE message;
    };
}

TEST(LogHandler, LineFollowsTheFlags)
{
    struct CASE
    {
        uint32_t flags;
        double time;
        const char* line;
    } cases[] = {
        {0x8, 125.5, "value 7!"},
        {0x8 | 0x80, 125.5, "2:5.50 value 7!"},
        {0x8 | 0x80, 59.994, "0:59.99 value 7!"},
        {0x8 | 0x80, 3725.25, "62:5.25 value 7!"},
        {0x8 | 0x40, 0, "patch: value 7!"},
        {0x8 | 0x100, 61, "1:1.00 patch: value 7! (in handle(), source.cpp, 42 Jan  2 2031)"},
    };
    for (const CASE& c : cases)
    {
        MESSAGE m(c.flags);
        EXPECT_EQ(TARN_LOG_HANDLER::build_line(m.message, c.time), c.line) << std::hex << c.flags;
    }
}

TEST(LogHandler, WritesOnlyFlaggedMessagesToAStreamWithOptions)
{
    const auto child = hx_testing::run_in_child([] {
        TARN_LOG_HANDLER handler;
        EXPECT_EQ(handler.stream.options, 0);  // no options file
        EXPECT_STREQ(handler.stream.name, "hxcore");
        handler.output(MESSAGE(0x8).message);
        handler.stream.options = DEBUG_STREAM::WRITE_TO_CONSOLE;
        handler.output(MESSAGE(0x8).message);
        handler.output(MESSAGE(0x10).message);
        handler.output(MESSAGE(0x40).message);
        EXPECT_EQ(handler.output(MESSAGE(0x8 | 0x40).message), 0u);
        handler.stream.options = 0;
    });
    EXPECT_EQ(child.output, "value 7!\npatch: value 7!\n");
}
