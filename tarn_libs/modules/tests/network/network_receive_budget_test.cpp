// The receive step reading on while bytes are ready: frames that are all
// waiting are delivered in one step and in order, the byte budget splits
// them over several steps without reordering or losing any, and a callback
// that switches the connection to stream mode or drops it ends the reading
// there, leaving what follows untouched.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

namespace
{
    using namespace net_test;

    constexpr uint16_t ID = 2000;

    // A listening manager with one raw peer accepted, and the peer's first
    // ping read, so that nothing but the test's bytes travels.
    struct LINK
    {
        LINK() : manager(1, 1)
        {
            EXPECT_TRUE(manager.listen(0, RECORDER::message, &recorder, RECORDER::connect, RECORDER::disconnected,
                                       RECORDER::removed, &recorder));
            peer = RAW_SOCKET::connect_to(manager.get_listening_port(0));
            EXPECT_TRUE(wait_for([&] { return !recorder.connected.empty(); }, pump()));
            EXPECT_TRUE(peer.next_frame(pump()));
            connection = manager.get_connection(0);
            // Budgets no machine reaches in one step unless a case lowers them.
            manager.receive_step_time_limit_ms = 600000;
        }

        PUMP pump() { return pump_of({&manager}); }

        // Writes the bytes and waits until all of them wait in the
        // manager's socket, so that one step can find them together.
        void write_all(const std::string& bytes)
        {
            peer.write(bytes);
            const int fd = connection->socket->get_socket_reference();
            ASSERT_TRUE(wait_for(
                [&] {
                    int ready = 0;
                    return ioctl(fd, FIONREAD, &ready) == 0 && size_t(ready) >= bytes.size();
                },
                {}));
        }

        RECORDER recorder;
        NETWORK_MANAGER manager;
        RAW_SOCKET peer;
        NETWORK_CONNECTION connection;
    };

    // Twelve frames: small ones, and bodies that need the buffer to grow
    // in several steps.
    std::vector<std::string> mixed_bodies()
    {
        std::vector<std::string> bodies;
        for (int i = 0; i < 12; ++i)
        {
            const size_t size = i % 3 == 0 ? 12000 + size_t(i) * 1000 : size_t(i) * 7;
            bodies.push_back(body(uint16_t(ID + i), std::string(size, char('a' + i))));
        }
        return bodies;
    }

    TEST(NetworkReceiveBudget, WaitingFramesAreDeliveredInOrderInOneStepOrSplitByTheByteBudget)
    {
        struct CASE
        {
            const char* why;
            uint32_t byte_limit;
            bool one_step;
        };
        const CASE cases[] = {
            {"every frame waiting is taken in one step", NETWORK_MANAGER::STEP_BYTE_LIMIT, true},
            {"a budget of one byte: one receive call a step, as a slow pass", 1, false},
            {"a budget of 30000 bytes cuts inside frames", 30000, false},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            LINK link;
            link.manager.receive_step_byte_limit = c.byte_limit;
            const std::vector<std::string> bodies = mixed_bodies();
            std::string bytes;
            for (const std::string& b : bodies)
                bytes += frame(message_bytes(b));
            link.write_all(bytes);

            int steps = 0;
            while (link.recorder.messages.size() < bodies.size() && steps < 100000)
            {
                link.manager.monitor_receive();
                ++steps;
            }
            if (c.one_step)
                EXPECT_EQ(steps, 1);
            else
                EXPECT_GT(steps, 1);
            ASSERT_EQ(link.recorder.messages.size(), bodies.size());
            for (size_t i = 0; i < bodies.size(); ++i)
                EXPECT_EQ(link.recorder.messages[i].body, bodies[i]) << i;
            EXPECT_EQ(link.connection->receive_count, 0u) << "nothing half-read is left";
            EXPECT_EQ(link.manager.get_number_of_connections(), 1);
        }
    }

    TEST(NetworkReceiveBudget, AFrameWhoseHeaderAndBodyAreBothThereTakesOneStep)
    {
        LINK link;
        link.write_all(frame(message_bytes(body(ID, "answer"))));
        EXPECT_TRUE(link.manager.monitor_receive());
        ASSERT_EQ(link.recorder.messages.size(), 1u);
        EXPECT_EQ(link.recorder.messages[0].body, body(ID, "answer"));
    }

    TEST(NetworkReceiveBudget, AMessageThatStartsAStreamLeavesTheRawBytesToTheOwner)
    {
        LINK link;
        link.recorder.on_message = [](NETWORK_MANAGER&, NETWORK_CONNECTION from, NETWORK_MESSAGE&) {
            from->stream_mode = 1;
        };
        const std::string raw = "RAW STREAM BYTES THAT LOOK NOTHING LIKE A FRAME";
        link.write_all(frame(message_bytes(body(ID, "start"))) + raw);
        link.manager.monitor_receive();
        ASSERT_EQ(link.recorder.messages.size(), 1u);
        EXPECT_EQ(link.connection->receive_count, 0u) << "the step read nothing past the message";

        std::string got;
        uint8_t buffer[256];
        uint32_t count = 0;
        ASSERT_TRUE(link.manager.receive_stream_data(link.connection, buffer, sizeof buffer, count));
        got.assign(reinterpret_cast<char*>(buffer), count);
        EXPECT_EQ(got, raw);
        EXPECT_EQ(link.manager.get_number_of_connections(), 1);
    }

    TEST(NetworkReceiveBudget, AMessageThatDropsItsConnectionEndsTheReading)
    {
        LINK link;
        link.recorder.on_message = [](NETWORK_MANAGER& manager, NETWORK_CONNECTION from, NETWORK_MESSAGE&) {
            manager.disconnect(from, 3);
        };
        link.write_all(frame(message_bytes(body(ID, "one"))) + frame(message_bytes(body(ID + 1, "two"))));
        link.manager.monitor_receive();
        for (int i = 0; i < 5; ++i)
            link.manager.monitor();
        ASSERT_EQ(link.recorder.messages.size(), 1u);
        EXPECT_EQ(link.recorder.messages[0].id, ID);
        EXPECT_EQ(link.recorder.count("disconnect 3"), 1u);
        EXPECT_TRUE(link.connection->dead);
    }

    TEST(NetworkReceiveBudget, WaitingForDataWakesOnBytesAndOnTheEnd)
    {
        LINK link;
        EXPECT_FALSE(link.manager.wait_for_data(link.connection, 0)) << "nothing is there";
        link.write_all("x");
        EXPECT_TRUE(link.manager.wait_for_data(link.connection, 600000));
        uint8_t byte = 0;
        link.connection->stream_mode = 1;
        uint32_t count = 0;
        ASSERT_TRUE(link.manager.receive_stream_data(link.connection, &byte, 1, count));
        EXPECT_EQ(count, 1u);
        link.peer.close();
        EXPECT_TRUE(link.manager.wait_for_data(link.connection, 600000)) << "the peer's close is news too";
        EXPECT_FALSE(link.manager.wait_for_data(NETWORK_CONNECTION(), 10));
    }
}
