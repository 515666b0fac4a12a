// Log channels, messages and loggables, and the log manager on one thread:
// direct printing, delivery on the application thread, handler set-up and
// removal.
#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/generic/strings/string.h"
#include "hxlibs/hxcore/tests/fresh_process.h"
#include "hxlibs/hxcore/tests/log_test_support.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

using namespace HXCORE;
using hxcore_tests::events;
using hxcore_tests::log_text;
using hxcore_tests::RECORDING_HANDLER;

namespace
{
    int probes_destroyed = 0;

    // Counts its destructions, to show when a chain frees its nodes. A test zeroes the counter
    // before it builds its chain.
    struct PROBE_LOGGABLE : LOGGABLE
    {
        ~PROBE_LOGGABLE() override { ++probes_destroyed; }
    };

    // Lets the C library produce the expected digits of a huge number instead of spelling them
    // out. 512 characters hold even the largest double in this format, which needs 316.
    std::string printed(const char* format, double value)
    {
        char text[512];
        std::snprintf(text, sizeof text, format, value);
        return text;
    }

    // Keeps the low byte of each unit, which is enough for the ASCII renderings compared here. A
    // null text gives "", so a missing rendering fails the comparison instead of crashing.
    std::string narrow(const char16_t* text)
    {
        std::string result;
        for (; text && *text; ++text)
            result += static_cast<char>(*text);
        return result;
    }
}

TEST(Loggable, Renderings)
{
    // Each value appended to its own head; the XML form with the id 5.
    struct CASE
    {
        const char* what;
        // A function rather than a value, because the overload of << is chosen by the static type
        // of its argument: 'A' and 65 would otherwise not be told apart.
        std::function<LOGGABLE&(LOGGABLE&)> append;
        std::string c8;
        std::string xml;  // "" when the kind has none
    } cases[] = {
        {"long", [](LOGGABLE& h) -> LOGGABLE& { return h << -43L; }, "-43", "<integer id=\"5|\" value=\"-43\" />"},
        {"unsigned char", [](LOGGABLE& h) -> LOGGABLE& { return h << static_cast<unsigned char>(200); }, "200",
         "<integer id=\"5|\" value=\"200\" />"},
        {"char is an integer", [](LOGGABLE& h) -> LOGGABLE& { return h << 'A'; }, "65",
         "<integer id=\"5|\" value=\"65\" />"},
        {"signed char widens with its sign", [](LOGGABLE& h) -> LOGGABLE& { return h << static_cast<signed char>(-1); },
         "-1", "<integer id=\"5|\" value=\"-1\" />"},
        {"unsigned long long", [](LOGGABLE& h) -> LOGGABLE& { return h << ULLONG_MAX; }, "18446744073709551615",
         "<integer id=\"5|\" value=\"18446744073709551615\" />"},
        {"long long", [](LOGGABLE& h) -> LOGGABLE& { return h << LLONG_MIN; }, "-9223372036854775808",
         "<integer id=\"5|\" value=\"-9223372036854775808\" />"},
        {"bool", [](LOGGABLE& h) -> LOGGABLE& { return h << true; }, "true", "<true/>"},
        {"false", [](LOGGABLE& h) -> LOGGABLE& { return h << false; }, "false", "<false/>"},
        {"double", [](LOGGABLE& h) -> LOGGABLE& { return h << 1.5; }, "1.500000", "<real id=\"5|\" value=\"1.500000\" />"},
        {"float is widened", [](LOGGABLE& h) -> LOGGABLE& { return h << 0.25f; }, "0.250000",
         "<real id=\"5|\" value=\"0.250000\" />"},
        {"long texts stop at 63 characters", [](LOGGABLE& h) -> LOGGABLE& { return h << 1e70; },
         printed("%lf", 1e70).substr(0, 63), printed("<real id=\"5|\" value=\"%lf\" />", 1e70).substr(0, 63)},
        {"8-bit text", [](LOGGABLE& h) -> LOGGABLE& { return h << "Error code: "; }, "Error code: ", ""},
    };
    // Checks the link from the head first, then the 8-bit, 16-bit and XML forms of the same node.
    for (const CASE& c : cases)
    {
        LOGGABLE head;
        LOGGABLE& node = c.append(head);
        EXPECT_EQ(head.next, &node) << c.what;
        EXPECT_EQ(node.next, nullptr) << c.what;
        // Must stop the test on null, since the next line compares the pointer with a std::string,
        // which is undefined for a null pointer.
        ASSERT_NE(node.get_as_c8(), nullptr) << c.what;
        EXPECT_EQ(node.get_as_c8(), c.c8) << c.what;
        if (c.xml.empty())
        {
            // Plain text has no XML form and answers null, so the remaining checks are skipped for
            // it.
            EXPECT_EQ(node.get_as_xml(0, 5), nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(narrow(node.get_as_c16()), c.c8) << c.what;
        EXPECT_EQ(narrow(node.get_as_xml(0, 5)), c.xml) << c.what;
    }

    LOGGABLE head;
    LOGGABLE& wide = head << u"\u0141ódź";
    // 16-bit text appended directly has no 8-bit form. A STRING with the same kind of text does
    // have one, as PointersAndStrings shows.
    EXPECT_EQ(wide.get_as_c8(), nullptr);
    EXPECT_EQ(std::u16string(wide.get_as_c16()), u"\u0141ódź");
}

TEST(Loggable, PointersAndStrings)
{
    LOGGABLE head;
    // Addresses are padded to at least eight hex digits and grow beyond that when needed. The
    // pointers are made-up numbers, so rendering must not read what they point to.
    EXPECT_STREQ((head << reinterpret_cast<void*>(0x1234)).get_as_c8(), "<pointer: 0x00001234>");
    EXPECT_STREQ((head << reinterpret_cast<const int*>(0x7FFF12345678)).get_as_c8(), "<pointer: 0x7fff12345678>")
        << "all 64 bits of a pointer";
    // The cast gives the null a pointer type, so that it goes to the pointer overload.
    EXPECT_STREQ((head << static_cast<void*>(nullptr)).get_as_c8(), "<pointer: 0x00000000>");

    STRING wide;
    wide.set(u"\u0141x");
    LOGGABLE& node = head << wide;
    EXPECT_EQ(std::u16string(node.get_as_c16()), u"\u0141x");
    // U+0141 has the low byte 0x41, which is 'A', so the narrowed text is "Ax".
    EXPECT_STREQ(node.get_as_c8(), "Ax") << "8-bit text keeps the low byte of each unit";
}

TEST(Loggable, StringValuesOutliveTheTextTheyReferTo)
{
    // A queued message can be rendered on another thread after the sender's
    // text is gone: referenced 8-bit text is copied into the node.
    LOGGABLE head;
    // Five letters and the terminating zero.
    char* text = new char[6];
    std::strcpy(text, "alive");
    {
        STRING referring;
        // In this mode the STRING keeps pointing at the caller's characters, so the node has to
        // make the copy itself.
        referring.set(text, -1, COPY_MODE_REFERENCE);
        ASSERT_TRUE(referring.is_8bit());
        head << referring;
    }
    // Overwritten as well as freed, because freed memory may keep its old letters and a node still
    // pointing there could then pass by luck.
    std::strcpy(text, "dead!");
    delete[] text;
    EXPECT_STREQ(head.next->get_as_c8(), "alive");
}

TEST(Loggable, StringChainFreedFromTheHeadDropsEveryBufferReference)
{
    STRING first, second;
    first.set("first", -1, COPY_MODE_COPY);
    second.set("second", -1, COPY_MODE_COPY);
    // Plain pointers, which add no reference. They stay valid to the end because first and second
    // hold their buffers throughout, so the counts go 1, 2, 1.
    STRING_BUFFER* buffers[] = {first.get_string_buffer(), second.get_string_buffer()};
    {
        LOGGABLE head;
        // << returns the node it added, so second is hung behind first's node and not behind the
        // head.
        head << first << second;
        EXPECT_EQ(buffers[0]->get_reference_count(), 2u) << "the node shares the buffer";
        EXPECT_EQ(buffers[1]->get_reference_count(), 2u);
        EXPECT_STREQ(head.next->get_as_c8(), "first");
        EXPECT_STREQ(head.next->next->get_as_c8(), "second");
    }
    EXPECT_EQ(buffers[0]->get_reference_count(), 1u);
    EXPECT_EQ(buffers[1]->get_reference_count(), 1u);
}

TEST(Loggable, ChainsAreBuiltInOrderAndOwnedFromTheHead)
{
    probes_destroyed = 0;
    {
        LOGGABLE head;
        // The result of the whole expression is the newest node, here the one for -43, which is
        // where further values must be appended.
        LOGGABLE& last = head << "Error code: " << -43L;
        EXPECT_EQ(head.next->next, &last);
        EXPECT_STREQ(head.next->get_as_c8(), "Error code: ");
        EXPECT_STREQ(last.get_as_c8(), "-43");

        // The chain takes over the new node, so the test does not delete it.
        append_loggable(last, new PROBE_LOGGABLE);
        append_loggable(*last.next, new PROBE_LOGGABLE);
        // Appending to a node replaces what followed it.
        append_loggable(last, new PROBE_LOGGABLE);
        // The chain was last, probe, probe. Putting a third probe behind last destroyed the first
        // one, and that one took the second with it.
        EXPECT_EQ(probes_destroyed, 2) << "the replaced tail was not destroyed";
    }
    EXPECT_EQ(probes_destroyed, 3) << "destroying the head destroys the chain";
}

TEST(LogChannel, EnabledOnlyWhenNoAncestorIsDisabled)
{
    // Declared from the top down, so that they are destroyed from the bottom up and no child is
    // left pointing to a parent that is gone.
    LOG_CHANNEL grandparent("grandparent", 0x1);
    LOG_CHANNEL parent("parent", 0x8, &grandparent);
    LOG_CHANNEL child("child", 0x8, &parent);
    EXPECT_FALSE(child.is_enabled());
    EXPECT_FALSE(parent.is_enabled());
    // Only the grandparent changes here, yet the answer for the child changes too: is_enabled
    // follows the parents at the time of the call and no result is stored in the child.
    grandparent.set_flags(0x8);
    EXPECT_TRUE(child.is_enabled());
    child.set_flags(LOG_CHANNEL::DEFAULT_CHANNEL_FLAGS);
    EXPECT_FALSE(child.is_enabled());
    // Disabling works downwards only: the child's own flags do not touch its parent.
    EXPECT_TRUE(parent.is_enabled());
}

TEST(LogChannel, HandlerDataSlots)
{
    LOG_CHANNEL channel("slots");
    int data = 0, other = 0;
    EXPECT_EQ(channel.get_handler_data(0), nullptr);
    // Setting a slot beyond the end grows the table up to it: slot 5 makes six slots, and the five
    // in between read as null. The channel must not free the data, which is a local variable here.
    channel.set_handler_data(5, &data);
    EXPECT_EQ(channel.get_handler_data_count(), 6u);
    for (uint32_t id = 0; id < 5; ++id)
        EXPECT_EQ(channel.get_handler_data(id), nullptr) << "slot " << id;
    EXPECT_EQ(channel.get_handler_data(5), &data);
    // Reading past the end answers null and does not grow the table, as the unchanged count of 6
    // below confirms.
    EXPECT_EQ(channel.get_handler_data(6), nullptr) << "past the slots";
    channel.set_handler_data(2, &other);
    EXPECT_EQ(channel.get_handler_data_count(), 6u) << "the slots never shrink";
    EXPECT_EQ(channel.get_handler_data(2), &other);
    EXPECT_EQ(channel.get_handler_data(5), &data);
}

TEST(LogChannel, StaticChannels)
{
    struct CASE
    {
        // A reference, because the test is about the static objects themselves.
        LOG_CHANNEL& channel;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {DEFAULT_LOG, "default", 0x2E8},
        {DEFAULT_ASSERT, "assert", 0x233A},
        {RESULT_CHANNEL, "RESULT_CHANNEL", 0xE9},
        {MEMORY_CHANNEL, "MEMORY_CHANNEL", 0xE9},
        {POOL_REPORT_CHANNEL, "POOL_REPORT_CHANNEL", 0xE9},
    };
    for (const CASE& c : cases)
    {
        EXPECT_STREQ(c.channel.get_name(), c.name);
        // The manager may have marked them installed.
        EXPECT_EQ(c.channel.get_flags() & ~uint32_t(LOG_FLAG_INSTALLED), c.flags) << c.name;
        EXPECT_EQ(c.channel.get_parent(), nullptr);
    }
    EXPECT_TRUE(DEFAULT_LOG.is_enabled());
    // Disabled from the start, which is why the result code test further down has to clear
    // LOG_FLAG_DISABLED first.
    EXPECT_FALSE(RESULT_CHANNEL.is_enabled());
}

TEST(LogMessage, FlagsAndChannel)
{
    LOG_MESSAGE message("file.cpp", "Jan  1 2000", "function", 12, 0x4);
    // A message without a channel answers an empty name, not null, so it can be printed as it is.
    EXPECT_STREQ(message.get_channel_name(), "");
    message.set_channel(&DEFAULT_ASSERT);
    message.merge_flags(0x233A);
    // merge_flags adds to the flags given at construction: 0x4 | 0x233A is 0x233E.
    EXPECT_EQ(message.get_flags(), 0x233Eu);
    EXPECT_TRUE(message.is_flag_set(0x8));
    // 0x9 is 0x8 and 0x1, of which just 0x8 is set. That makes both is_flag_set and is_flag_clear
    // false, so neither may be used as the opposite of the other.
    EXPECT_FALSE(message.is_flag_set(0x9)) << "every bit of the mask must be set";
    EXPECT_TRUE(message.is_flag_clear(0x1));
    EXPECT_FALSE(message.is_flag_clear(0x9)) << "no bit of the mask may be set";
    EXPECT_TRUE(message.is_enabled());
    EXPECT_STREQ(message.get_channel_name(), "assert");
    // This message was never sent, so its time still reads 0.
    EXPECT_EQ(message.get_time(), 0.0);
}

TEST(LogManager, StoppedManagerPrintsStraightToStandardOutput)
{
    // A child process lets the test read back what is written to standard output.
    auto child = hx_testing::run_in_child([] {
        probes_destroyed = 0;
        LOGGABLE head;
        head << "text";
        // With no handler to answer, the result is 0.
        const uint32_t result = DEFAULT_LOG.log(head, 0, __FILE__, __LINE__, __DATE__, __func__);
        // The sender's head gives its values away.
        if (result != 0 || head.next != nullptr)
            std::printf("FAILED");
        // No channel name without 0x40 or 0x100; values without 8-bit text
        // print nothing.
        LOG_CHANNEL bare("bare", 0x8);
        LOGGABLE values;
        // The 16-bit text is the value that prints nothing, so "a", 2 and "b" come out joined as
        // "a2b".
        values << "a" << u"wide" << 2 << "b";
        bare.log(values, 0, __FILE__, __LINE__, __DATE__, __func__);
        std::printf("%d", LOG_MANAGER::process_queue());
    });
    EXPECT_EQ(child.status, 0);
    // The closing 0 is the result of process_queue, which finds nothing to do without a running
    // manager. DEFAULT_LOG has the 0x40 flag and prints its name, while bare has not.
    EXPECT_EQ(child.output, "default: text\na2b\n0");
}

TEST(LogManager, AfterShutdownMessagesGoStraightToStandardOutput)
{
    auto child = hx_testing::run_in_child([] {
        // Thread services start before the log manager and end after it, in the same order as in
        // the RUNNING_LOG_MANAGER fixture.
        THREAD::initialise();
        LOG_MANAGER::initialise();
        // The manager owns the handler from here on and deletes it in shutdown.
        LOG_MANAGER::install_handler(new RECORDING_HANDLER);
        LOG_MANAGER::shutdown();
        THREAD::shutdown();
        // Logging stays possible after shutdown: the handler is gone, so the text takes the direct
        // route to standard output.
        log_text(DEFAULT_LOG, "late");
        std::printf("%d", LOG_MANAGER::process_queue());
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "default: late\n0");
}

namespace log_probe
{
    // Sends to the channel itself, not through a helper that an
    // unoptimised build would leave as a frame of its own.
    [[gnu::noinline]] void send_assert()
    {
        LOGGABLE head;
        head << "boom";
        DEFAULT_ASSERT.log(head, 0, __FILE__, __LINE__, __DATE__, __func__);
        // An empty statement that the compiler may neither drop nor move across the call. It keeps
        // the call from being the last act of the function, where it could become a jump and take
        // send_assert off the stack.
        asm volatile("" ::: "memory");
    }
}

TEST(LogManager, AssertWithoutHandlersPrintsTheStackAndCarriesOn)
{
    // The assert channel prints the stack and asks for a debugger break. Reaching the second print
    // shows that the process went on.
    auto child = hx_testing::run_in_child([] {
        log_probe::send_assert();
        std::printf("after");
    });
    EXPECT_EQ(child.status, 0) << "the debugger break must not end a process without debugger";
    // The stack starts with the sender of the message.
    const std::string start = "assert: boom\nstack:\n\tlog_probe::send_assert()\n\t";
    // Compares the start alone, since the deeper frames belong to whatever runs the child.
    EXPECT_EQ(child.output.substr(0, start.size()), start) << child.output;
    // The last six characters are a newline and "after", so the stack ends its own line.
    EXPECT_EQ(child.output.substr(child.output.size() - 6), "\nafter");
}

// Installed handlers belong to the manager, which deletes them when TearDown shuts it down. The
// tests therefore keep plain pointers, which are valid only until that shutdown.
class LogManagerRunning : public hxcore_tests::RUNNING_LOG_MANAGER
{
};

TEST_F(LogManagerRunning, ApplicationThreadMessagesReachEveryHandlerBeforeLogReturns)
{
    // The two handlers answer different bits, so 0x11 can come out only if both ran and neither
    // result replaced the other.
    auto* first = new RECORDING_HANDLER([](const LOG_MESSAGE&) { return 0x1u; });
    auto* second = new RECORDING_HANDLER([](const LOG_MESSAGE&) { return 0x10u; });
    LOG_MANAGER::install_handler(first);
    LOG_MANAGER::install_handler(second);
    LOG_CHANNEL channel("app", 0x48);
    // Drops the events of installing handlers and channel, so that the comparison below sees the
    // output events alone.
    events().take();

    EXPECT_EQ(log_text(channel, "hello", 0x4), 0x11u) << "the handlers' results are ORed";
    const std::string second_id = second->name(), first_id = first->name();
    EXPECT_EQ(events().take(), (std::vector<std::string>{"output " + second_id + " app: hello",
                                                         "output " + first_id + " app: hello"}))
        << "the most recently installed handler runs first";
    // The channel's 0x48 and the sender's 0x4 make 0x4C. The installed flag comes on top, because
    // the channel registered itself with the running manager when it was constructed.
    EXPECT_EQ(first->last_flags.load(), 0x4Cu | LOG_FLAG_INSTALLED) << "the sender's flags ORed with the channel's";
    // Nothing is left waiting: the message was delivered inside the log call.
    EXPECT_EQ(LOG_MANAGER::get_queued_count(), 0u);
}

TEST_F(LogManagerRunning, MessagesAreTimedFromTheManagersStart)
{
    // Starts negative, so the test fails if the handler is never called.
    double time = -1;
    LOG_MANAGER::install_handler(new RECORDING_HANDLER([&time](const LOG_MESSAGE& message) {
        time = message.get_time();
        return 0u;
    }));
    // 3000 microseconds are 0.003 of the seconds that get_time counts. The manager started
    // earlier, in SetUp, so the time cannot be less. The wide upper bound just rules out a time
    // counted from some distant epoch.
    usleep(3000);
    log_text(DEFAULT_LOG, "t");
    EXPECT_GE(time, 0.003);
    EXPECT_LT(time, 60.0);
}

TEST_F(LogManagerRunning, MessageMeetingABusyManagerIsPrinted)
{
    // A handler that logs while it outputs: the nested message is printed,
    // not queued behind the one being processed.
    // Handler numbers count on through the process, so the record names
    // the handler "H" rather than by the number earlier tests left it.
    auto child = hx_testing::run_in_child([] {
        // Reacts to "outer" alone, so that a nested message delivered to this handler would show
        // up in the record rather than log again without end.
        auto* handler = new RECORDING_HANDLER([](const LOG_MESSAGE& message) {
            if (hxcore_tests::message_text(message) == "outer")
                log_text(DEFAULT_LOG, "nested");
            return 0u;
        });
        LOG_MANAGER::install_handler(handler);
        // The spaces around the number make it match as a whole word, so that digits inside other
        // text are left alone.
        const std::string number = " " + handler->name() + " ";
        events().take();
        log_text(DEFAULT_LOG, "outer");
        // Takes a copy of each event, because the number in it is replaced before printing.
        for (std::string event : events().take())
        {
            if (const size_t at = event.find(number); at != std::string::npos)
                event.replace(at, number.size(), " H ");
            std::printf("[%s]", event.c_str());
        }
    });
    EXPECT_EQ(child.status, 0);
    // "nested" was printed while "outer" was still being output, so it comes before the printed
    // record. It is missing from the record itself, which shows that it never reached the handler.
    EXPECT_EQ(child.output, "default: nested\n[output H default: outer]");
}

TEST_F(LogManagerRunning, ChannelsAndHandlersAreAnnouncedAndCleanedUp)
{
    // Constructed while the manager runs, so it is registered at once, before there is a handler
    // to tell.
    LOG_CHANNEL before("before", 0x8);
    EXPECT_TRUE(before.get_flags() & LOG_FLAG_INSTALLED);
    auto* handler = new RECORDING_HANDLER;
    LOG_MANAGER::install_handler(handler);
    // Copied now, because shutdown deletes the handler and the events after that are still
    // compared by its name.
    const std::string id = handler->name();
    std::vector<std::string> seen = events().take();
    // front() needs at least one event, so an empty record must end the test here.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "installed " + id);
    EXPECT_EQ(seen[1], "initialise " + id + " before") << "channels in list order, newest first";

    {
        // A channel that appears after the handler is announced to it straight away, and its
        // destructor has the handler clean up for it.
        LOG_CHANNEL later("later", 0x8);
        EXPECT_EQ(events().take(), std::vector<std::string>{"initialise " + id + " later"});
    }
    EXPECT_EQ(events().take(), std::vector<std::string>{"cleanup " + id + " later"})
        << "a channel that goes away leaves the list";

    // Shut down by hand to watch the order: a handler first cleans up its channels, then is
    // removed, then deleted. The cleanups of the static channels fall in between and are not
    // compared.
    LOG_MANAGER::shutdown();
    seen = events().take();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "cleanup " + id + " before");
    EXPECT_EQ(seen[seen.size() - 2], "removed " + id);
    EXPECT_EQ(seen.back(), "deleted " + id);
    // Both lists are emptied, although the channel "before" itself still exists at this point.
    EXPECT_EQ(LOG_MANAGER::get_handlers(), nullptr);
    EXPECT_EQ(LOG_MANAGER::get_channels(), nullptr);
    EXPECT_EQ(LOG_MANAGER::process_queue(), 0u) << "a stopped manager has no queue to process";
    ASSERT_EQ(LOG_MANAGER::initialise().get_value(), 0);  // for TearDown
}

TEST_F(LogManagerRunning, InstallingAnInstalledChannelIsAnInternalError)
{
    // The flag claims that the channel is already in the manager's list, so registering it in the
    // constructor is refused with a printed message. The process carries on, hence the status 0.
    auto child = hx_testing::run_in_child([] { LOG_CHANNEL twice("twice", 0x8 | LOG_FLAG_INSTALLED); });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "internal log manager error");
}

TEST_F(LogManagerRunning, ResultCodesAreLoggedOnlyWhenTheirChannelIsEnabled)
{
    auto* handler = new RECORDING_HANDLER([](const LOG_MESSAGE&) { return uint32_t(LOG_RESULT_PAUSE); });
    LOG_MANAGER::install_handler(handler);
    events().take();
    RESULT::log_code(-43);
    EXPECT_EQ(events().count("output"), 0u) << "RESULT_CHANNEL is disabled";
    // RESULT_CHANNEL is shared by the whole process, so its flags are saved here and put back
    // after the two calls.
    const uint32_t flags = RESULT_CHANNEL.get_flags();
    RESULT_CHANNEL.set_flags(flags & ~uint32_t(LOG_FLAG_DISABLED));
    // Logs nothing even with the channel enabled: the one event expected below belongs to -43.
    RESULT::log_code(0);
    RESULT::log_code(-43);  // the handler asks for a pause: no debugger, so it carries on
    RESULT_CHANNEL.set_flags(flags);
    EXPECT_EQ(events().take(), std::vector<std::string>{"output " + handler->name() + " RESULT_CHANNEL: Error code: -43"});
}

TEST(LogManager, StaticChannelsAndHandlerNumbering)
{
    // The check gathers its problems as text, because the exit code of the new process depends on
    // the returned string alone and a failed EXPECT in there would go unnoticed.
    EXPECT_IN_FRESH_PROCESS([]() -> std::string {
        THREAD::initialise();
        LOG_MANAGER::initialise();
        std::string problems;
        // These channels were constructed before the manager started, so initialise itself must
        // have found and marked them.
        for (LOG_CHANNEL* channel : {&DEFAULT_LOG, &DEFAULT_ASSERT, &RESULT_CHANNEL, &MEMORY_CHANNEL,
                                     &POOL_REPORT_CHANNEL})
            if (!(channel->get_flags() & LOG_FLAG_INSTALLED))
                problems += std::string(channel->get_name()) + " not marked installed. ";
        events().take();
        RECORDING_HANDLER* installed[3];
        for (RECORDING_HANDLER*& handler : installed)
        {
            handler = new RECORDING_HANDLER;
            LOG_MANAGER::install_handler(handler);
        }
        // Channels are announced newest first, so the one constructed last leads and "default"
        // closes the list.
        const std::vector<std::string> expected_for_one = {"installed 1",
                                                           "initialise 1 POOL_REPORT_CHANNEL",
                                                           "initialise 1 MEMORY_CHANNEL",
                                                           "initialise 1 RESULT_CHANNEL",
                                                           "initialise 1 assert",
                                                           "initialise 1 default"};
        const std::vector<std::string> seen = events().take();
        // Three handlers with six events each make 18, and events 6 to 11 are those of handler 1.
        if (seen.size() != 18 || std::vector<std::string>(seen.begin() + 6, seen.begin() + 12) != expected_for_one)
            problems += "handler 1 was not announced the five static channels once each. ";
        // Checked before the shutdown below, which deletes the handlers and leaves these pointers
        // dangling.
        for (uint32_t id = 0; id < 3; ++id)
            if (installed[id]->get_id() != id)
                problems += "handler ids are not 0, 1, 2. ";
        LOG_MANAGER::shutdown();
        // Three handlers times five static channels make 15 cleanups. count leaves the record as
        // it is, so it can be asked three times.
        if (events().count("deleted") != 3 || events().count("removed") != 3 || events().count("cleanup") != 15)
            problems += "shutdown did not clean up and delete each handler once. ";
        return problems;
    });
}
