// The network manager's outgoing half over loopback with a raw peer: frame
// bytes, refusals, partial writes and their order, the backlog warning,
// keep-alive, idle limit and purge on the settable clock, destruction, and
// dropping connections.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using namespace net_test;
    using hx_testing::hex_bytes;

    constexpr uint16_t ID = 1234;

    // The message is queued before the first pass queues its ping, so the peer must get the two
    // frames in that order. Reading with send_only writes out the queue without running further
    // passes.
    TEST(NetworkSend, FramesOnTheWireByteForByte)
    {
        OUTGOING out;
        ASSERT_TRUE(out.send(ID, hex_bytes("01020304")));
        out.manager.monitor();  // the first pass pings
        std::optional<std::string> message = out.peer.next_frame(out.send_only());
        std::optional<std::string> ping = out.peer.next_frame(out.send_only());
        ASSERT_TRUE(message && ping);

        // The order byte 01, sixteen zero token bytes, the id 1234 as 04d2, then the four body
        // bytes. The version byte 1 and the checksum over all of this follow as the trailer.
        const std::string expected_message = hex_bytes("01 00000000 00000000 00000000 00000000  04d2 01020304");
        EXPECT_EQ(frame(*message), frame(expected_message + "\1" + u32(sampled_crc(expected_message))));
        // The ping: [01][u32 24] header, 7530, version 1 trailer with the
        // CRC of 75 00 00 00 00 00 00 00 00 00.
        EXPECT_EQ(hx_testing::to_hex(frame(*ping)),
                  hx_testing::to_hex(hex_bytes("01 00000018  01 00000000 00000000 00000000 00000000  7530  01 f3ea26aa")));
    }

    TEST(NetworkSend, SendRefusesWhatCannotGo)
    {
        NETWORK_MANAGER manager(1, 1);
        NETWORK_MESSAGE message;
        fill(message, ID);
        EXPECT_FALSE(manager.send(NETWORK_CONNECTION(), message, nullptr, nullptr, 0)) << "no connection";

        struct CASE
        {
            size_t body;
            bool sent;
            const char* why;
        };
        // The limit is on the whole message: 17 header bytes, the body with its id, and 5 trailer
        // bytes. The first body is 10485759 - 17 - 5 = 10485737 bytes long, which brings the
        // message to exactly 0x9FFFFF.
        const CASE cases[] = {
            {0x9FFFFF - 17 - 5, true, "the longest frame a peer accepts"},
            {0x9FFFFF - 17 - 5 + 1, false, "one byte more: the peer would drop the connection"},
        };
        OUTGOING out;
        for (const CASE& c : cases)
        {
            NETWORK_MESSAGE big;
            big.allocate_buffer(int32_t(c.body + 17));
            // fill writes the two id bytes itself, so the rest is two bytes shorter than the body
            // the case asks for.
            fill(big, ID, std::string(c.body - 2, 'b'));
            EXPECT_EQ(out.manager.send(out.connection, big, nullptr, nullptr, 0), c.sent) << c.why;
        }
        out.manager.disconnect(out.connection, 1);
        EXPECT_FALSE(out.send(ID)) << "a dropped connection";
    }

    TEST(NetworkSend, PartialWritesKeepEachConnectionsFramesInOrder)
    {
        // A small send buffer on the manager's side and a peer with a small
        // window that does not read yet: the big frame cannot go at once.
        OUTGOING a(1, 1, 4096);
        int small = 4096;
        // Together with the peer's 4096-byte receive buffer this leaves the kernel room for a
        // small part of the 1 MiB frame, so the first write has to stop in the middle.
        setsockopt(a.connection->socket->get_socket_reference(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        RAW_LISTENER second;
        NETWORK_CONNECTION b = a.manager.connect(LOOPBACK, second.port, nullptr, nullptr);
        ASSERT_TRUE(b);
        RAW_SOCKET b_peer = second.accept_one();

        // Frames 1 and 2 go to the first connection and 3 to the second. One send pass must write
        // part of 1, hold back 2 so that it cannot land inside 1, and still deliver 3.
        const std::string big(1 << 20, 'B');
        ASSERT_TRUE(a.send(1, big));
        ASSERT_TRUE(a.send(2, "after the big one"));
        NETWORK_MESSAGE other;
        fill(other, 3, "other connection");
        ASSERT_TRUE(a.manager.send(b, other, nullptr, nullptr, 0));

        EXPECT_TRUE(a.manager.monitor_send()) << "a frame was left partly written";
        EXPECT_TRUE(a.manager.is_send_waiting());
        EXPECT_GT(a.connection->send_index, 0) << "the written part counts in the send rate";
        // The pump is empty, so no further send pass runs while waiting: frame 3 must have left in
        // the single pass above.
        std::optional<std::string> on_b = b_peer.next_frame({});
        ASSERT_TRUE(on_b) << "the other connection progressed in the same pass";
        EXPECT_EQ(read_u16(*on_b, 17), 3);

        // Queued after the pass gave the rest back: it goes after them.
        ASSERT_TRUE(a.send(4, "queued later"));
        std::vector<uint16_t> ids;
        std::string first_body;
        for (int i = 0; i < 3; ++i)
        {
            std::optional<std::string> message = a.peer.next_frame(a.send_only(), 20000);
            ASSERT_TRUE(message) << i;
            ids.push_back(read_u16(*message, 17));
            // The body text starts after the 17 header bytes and the 2 id bytes. With the 5
            // trailer bytes, 24 bytes of the message are not text.
            if (i == 0)
                first_body = message->substr(19, message->size() - 24);
        }
        EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 4}));
        EXPECT_EQ(first_body, big) << "the frame went on where it stopped";
        EXPECT_FALSE(a.manager.is_send_waiting());
    }

    // Keeps the queue length given to each call, so a test can check both how often the warning
    // came and with what number.
    struct BACKLOG
    {
        std::vector<int32_t> calls;
        static void callback(NETWORK_MANAGER&, int32_t queued, void* user)
        {
            static_cast<BACKLOG*>(user)->calls.push_back(queued);
        }
    };

    TEST(NetworkSend, BacklogWarningAboveTwoThousand)
    {
        // The warning needs more than 2000 queued messages: 2000 gives no call, 2001 gives one
        // call that carries 2001.
        const struct
        {
            int queued;
            std::vector<int32_t> calls;
        } cases[] = {{2000, {}}, {2001, {2001}}};
        for (const auto& c : cases)
        {
            OUTGOING out;
            BACKLOG backlog;
            out.manager.backlog_callback = BACKLOG::callback;
            out.manager.backlog_user = &backlog;
            // Sending only queues. Nothing is pumped inside this loop, so the whole number is
            // still waiting when the one send pass below looks at it.
            for (int i = 0; i < c.queued; ++i)
                ASSERT_TRUE(out.send(ID));
            out.manager.monitor_send();
            EXPECT_EQ(backlog.calls, c.calls) << c.queued;
        }
    }

    TEST(NetworkSend, PingsIdleLimitAndPurgeOnTheSettableClock)
    {
        // Declared before the manager, so it is destroyed after it: the manager's own destruction
        // still runs on the test clock.
        TEST_CLOCK clock(1000000);
        OUTGOING out;
        const PUMP pump = out.pump();
        std::vector<std::string> expected;

        out.manager.monitor();
        expected.push_back("ping 1 0 0 0.0 0.0");
        EXPECT_EQ(out.later_events(), expected) << "the first pass pings";
        clock.advance(30000);
        out.manager.monitor();
        EXPECT_EQ(out.later_events(), expected) << "30000 ms is not more than the interval";
        clock.advance(1);
        out.manager.monitor();
        expected.push_back("ping 1 0 0 0.0 0.0");
        EXPECT_EQ(out.later_events(), expected);

        // The pong's two rates are read in the pong's own byte order.
        clock.advance(37);
        out.peer.write(frame(message_bytes(body(30010, f64(1.5) + f64(2.5)))));
        // The recorder also holds the connect event, which expected leaves out. The list is
        // therefore one longer than expected already, and the pong makes it two.
        ASSERT_TRUE(wait_for([&] { return out.recorder.events.size() == expected.size() + 2; }, pump));
        expected.push_back("ping 0 0 37 1.5 2.5");
        clock.advance(3);
        // No ping went out in between, so this second pong is measured from the same ping: 37 + 3
        // = 40 ms. Order 0 makes the header, the id, both rates and the checksum little-endian.
        out.peer.write(frame(message_bytes(body(30010, f64(0.5, 0) + f64(8.0, 0), 0), {0, 1})));
        ASSERT_TRUE(wait_for([&] { return out.recorder.events.size() == expected.size() + 2; }, pump));
        expected.push_back("ping 0 0 40 0.5 8.0");
        EXPECT_EQ(out.later_events(), expected);

        // The last bytes arrived now; the idle limit is more than 150000 ms.
        for (int step = 0; step < 5; ++step)
        {
            clock.advance(30000);
            out.manager.monitor();
        }
        EXPECT_EQ(out.recorder.count("disconnect 0"), 0u) << "exactly 150000 ms idle";
        clock.advance(1);
        out.manager.monitor();
        const std::vector<std::string> tail(out.recorder.events.end() - 2, out.recorder.events.end());
        // The time-out is reported through the ping callback first, with its flag set and the last
        // known round trip of 40 ms, and the drop follows.
        EXPECT_EQ(tail, (std::vector<std::string>{"ping 0 1 40 0.0 0.0", "disconnect 0"}));
        EXPECT_TRUE(out.peer.wait_closed({}));

        // Purged more than 120000 ms after its death.
        clock.advance(120000);
        out.manager.monitor();
        EXPECT_EQ(out.recorder.count("removed 0"), 0u);
        clock.advance(1);
        out.manager.monitor();
        EXPECT_EQ(out.recorder.count("removed 0"), 1u);
        out.manager.monitor_send();  // discards the pings queued for the dead connection
        // The recorder keeps a handle for each connect event. With that one released, the
        // fixture's own handle must be the last reference.
        out.recorder.connected.clear();
        EXPECT_EQ(out.connection->get_reference_count(), 1u) << "the manager let go of the record";
    }

    TEST(NetworkSend, FirstPassPingsWhateverTheClockReads)
    {
        // A last_ping of 0 is not "far back" near the clock's start or just
        // after its 49.7-day wrap.
        const uint64_t starts[] = {0, 1000, 29999, 0xFFFFFFF0, 0x100000005};
        for (uint64_t start : starts)
        {
            TEST_CLOCK clock(start);
            OUTGOING out;
            out.manager.monitor();
            EXPECT_EQ(out.recorder.count("ping 1 0 0 0.0 0.0"), 1u) << start;
            clock.advance(30001);
            out.manager.monitor();
            EXPECT_EQ(out.recorder.count("ping 1 0 0 0.0 0.0"), 2u) << start << ": the next one across the wrap";
        }
    }

    TEST(NetworkSend, PongWithoutAPingGivesTheFirstRoundTrip)
    {
        TEST_CLOCK clock(500000);
        OUTGOING out;
        out.peer.write(frame(message_bytes(body(30010, f64(3.0) + f64(4.0)))));
        // The receive step alone: the pass would ping first.
        ASSERT_TRUE(wait_for([&] { return out.recorder.events.size() == 2; },
                             [&] { out.manager.monitor_receive(); }));
        // With no ping to measure from, the reported round trip is the 100 ms a fresh record
        // starts with, while the two rates still come from the pong.
        EXPECT_EQ(out.recorder.events[1], "ping 0 0 100 3.0 4.0");
    }

    TEST(NetworkSend, PingIsAnsweredWithAPong)
    {
        TEST_CLOCK clock(500000);
        OUTGOING out;
        out.peer.write(frame(message_bytes(body(30000, {}, 0), {0, 1})));  // a little-endian ping
        std::optional<std::string> pong;
        // The manager's own first-pass ping can arrive before the answer, so up to three frames
        // are read until one carries the pong's id.
        for (int i = 0; i < 3 && !(pong && read_u16(*pong, 17) == 30010); ++i)
            pong = out.peer.next_frame(out.pump());
        ASSERT_TRUE(pong);
        // A new message, big-endian; both rates 0.0 on a frozen clock.
        const std::string expected = hex_bytes("01") + std::string(16, '\0') + body(30010, f64(0.0) + f64(0.0));
        EXPECT_EQ(*pong, expected + "\1" + u32(sampled_crc(expected)));
        EXPECT_EQ(out.recorder.messages.size(), 0u) << "system messages reach no callback";
    }

    TEST(NetworkSend, DestructionDropsThenPurgesAndWritesNothing)
    {
        RECORDER recorder;
        RAW_LISTENER listener;
        RAW_SOCKET peers[2];
        {
            // The inner scope destroys the manager while the recorder and the peers live on, so
            // its last callbacks have somewhere to go and the sockets can still be read. No pass
            // runs before that, so both messages are still queued.
            NETWORK_MANAGER manager(1, 1);
            recorder.attach(manager);
            for (RAW_SOCKET& peer : peers)
            {
                NETWORK_CONNECTION connection = manager.connect(LOOPBACK, listener.port, nullptr, nullptr);
                ASSERT_TRUE(connection);
                peer = listener.accept_one();
                NETWORK_MESSAGE message;
                fill(message, ID, "never sent");
                ASSERT_TRUE(manager.send(connection, message, nullptr, nullptr, 0));
            }
        }
        // Both connections are dropped before either is removed; the two steps do not alternate
        // per connection.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"connect 1", "connect 1", "disconnect 0", "disconnect 0",
                                                             "removed 0", "removed 0"}));
        for (RAW_SOCKET& peer : peers)
        {
            // Waiting for the close reads everything sent before it into the inbox, so an empty
            // inbox afterwards proves that the queued messages were discarded.
            EXPECT_TRUE(peer.wait_closed({}));
            EXPECT_TRUE(peer.inbox.empty());
        }
    }

    // Counts the drops it is told of and drops the same connection again from inside the callback.
    // If the nested call were announced too, the count would pass 1 and the recursion would not
    // end.
    struct REDROP
    {
        int calls = 0;
        static void callback(NETWORK_MANAGER& manager, NETWORK_CONNECTION connection, void* user, uint8_t)
        {
            ++static_cast<REDROP*>(user)->calls;
            manager.disconnect(connection, 9);  // again, from inside its own drop
        }
    };

    TEST(NetworkSend, AConnectionIsDroppedOnce)
    {
        OUTGOING out;
        out.manager.disconnect(out.connection, 1);
        out.manager.disconnect(out.connection, 1);
        out.manager.disconnect_all(2);
        out.manager.disconnect(NETWORK_CONNECTION(), 1);
        // The first reason is the one reported. Dropping the connection again, dropping all and
        // dropping an empty handle add no event.
        EXPECT_EQ(out.later_events(), std::vector<std::string>{"disconnect 1"});
        EXPECT_TRUE(out.connection->dead);
        EXPECT_EQ(out.manager.get_number_of_connections(), 0);

        OUTGOING again;
        REDROP redrop;
        again.manager.disconnect_callback = REDROP::callback;
        // The callbacks share one user pointer. The recorder's removed callback would take the
        // REDROP for a RECORDER when the manager's destruction removes the connection, so it has
        // to go before the pointer is changed.
        again.manager.removed_callback = nullptr;
        again.manager.callback_user = &redrop;
        again.manager.disconnect(again.connection, 1);
        EXPECT_EQ(redrop.calls, 1);
        EXPECT_TRUE(again.connection->dead);
    }

    TEST(NetworkSend, AWriteErrorDropsTheConnectionAndDiscardsItsFrames)
    {
        OUTGOING out;
        linger reset{1, 0};  // close with a reset: the next writes fail
        setsockopt(out.peer.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        out.peer.close();
        ASSERT_TRUE(wait_for(
            [&] {
                // Queues a new frame each round, because a write can succeed before the failure
                // shows. The result is ignored: once the connection is dropped, send refuses.
                out.send(ID, "into the void");
                return out.recorder.count("disconnect 0") == 1;
            },
            out.send_only()));
        out.manager.monitor_send();
        EXPECT_FALSE(out.manager.is_send_waiting());
        EXPECT_TRUE(out.connection->dead);
    }
}
