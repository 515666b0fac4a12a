// The network manager's incoming half over loopback: messages between two
// managers in both byte orders, frames written by a raw peer in pieces and
// with hostile lengths, buffer growth, trailer and decryption refusals,
// reply routing and its refusal, failed connects, stream mode, and
// callbacks that drop connections in the middle of the receive step.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"
#include "testing/held_port.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    using namespace net_test;

    // 1234 is 0x04D2, two different bytes, so an id read in the wrong byte order shows up as
    // 0xD204. Tests that send several messages add 1 or 2 to tell them apart.
    constexpr uint16_t ID = 1234;

    // A manager listening on a free port, recording everything.
    struct SERVER
    {
        // stop sets whether message calls are stopped: with 1, an echoed callback token counts as
        // a violation, with 0 it may route a reply. A constructor cannot hold the fatal ASSERT
        // macros, so a failed listen is only recorded and the test runs on.
        explicit SERVER(uint8_t stop = 1, uint8_t no_protocol = 1) : manager(stop, no_protocol)
        {
            // The manager is given the recorder's address twice, as the user word of the message
            // callback and of the connection callbacks. A SERVER must therefore stay where it was
            // built while its manager can still call back.
            EXPECT_TRUE(manager.listen(0, RECORDER::message, &recorder, RECORDER::connect, RECORDER::disconnected,
                                       RECORDER::removed, &recorder));
            // Listening on port 0 lets the system pick a free port, so the real number has to be
            // read back before a peer can connect.
            port = manager.get_listening_port(0);
            EXPECT_NE(port, 0);
        }

        // A raw peer connected and accepted.
        RAW_SOCKET raw_peer()
        {
            RAW_SOCKET peer = RAW_SOCKET::connect_to(port);
            // The count is taken before pumping starts, so the accept that is recorded during the
            // wait raises it. Comparing with the earlier count rather than with zero lets a test
            // call this several times.
            const size_t before = recorder.connected.size();
            EXPECT_TRUE(wait_for([&] { return recorder.connected.size() > before; }, pump()));
            return peer;
        }

        // The pump is built on the manager's address, so it must not be used after this SERVER is
        // gone.
        PUMP pump() { return pump_of({&manager}); }

        // Members are destroyed in reverse order, so the recorder, declared first, outlives the
        // manager that holds its address.
        RECORDER recorder;
        NETWORK_MANAGER manager;
        uint16_t port = 0;
    };

    // The receiver must decode each message by the order its sender chose: the body bytes differ
    // between the two messages, while the ids read from them come out right.
    TEST(NetworkFrames, TwoManagersExchangeMessagesInBothByteOrders)
    {
        SERVER server;
        RECORDER client_recorder;
        NETWORK_MANAGER client(1, 1);
        client_recorder.attach(client);
        NETWORK_CONNECTION connection = client.connect(LOOPBACK, server.port, RECORDER::message, &client_recorder);
        ASSERT_TRUE(connection);
        // Nothing has been pumped yet, so the connect callback has run inside connect itself.
        EXPECT_EQ(client_recorder.events, std::vector<std::string>{"connect 1"});
        // Both managers are driven from this one thread. Each wait needs the two of them, because
        // one side's sending only helps once the other side receives.
        const PUMP pump = pump_of({&server.manager, &client});

        NETWORK_MESSAGE big;
        big << ID;
        big << uint32_t(0x01020304);
        NETWORK_MESSAGE little;
        little.byte_order = BYTEORDER_LITTLE;
        little << uint16_t(ID + 1);
        little << uint32_t(0x01020304);
        ASSERT_TRUE(client.send(connection, big, nullptr, nullptr, 0));
        ASSERT_TRUE(client.send(connection, little, nullptr, nullptr, 0));
        ASSERT_TRUE(wait_for([&] { return server.recorder.messages.size() == 2; }, pump));

        const RECEIVED& first = server.recorder.messages[0];
        EXPECT_EQ(first.id, ID);
        EXPECT_EQ(first.order, 1);
        // Order 1 puts the high byte first: 1234 is 04 d2.
        EXPECT_EQ(first.body, hx_testing::hex_bytes("04d2 01020304"));
        const RECEIVED& second = server.recorder.messages[1];
        EXPECT_EQ(second.id, ID + 1);
        EXPECT_EQ(second.order, 0);
        // Order 0 puts the low byte first: 1235 is 0x04D3 and arrives as d3 04, and the 32-bit
        // value is reversed in the same way.
        EXPECT_EQ(second.body, hx_testing::hex_bytes("d304 04030201"));

        // The server answers in the received message; the client's own
        // callback gets it (the echoed tokens are 0).
        server.recorder.on_message = [](NETWORK_MANAGER& manager, NETWORK_CONNECTION from, NETWORK_MESSAGE& message) {
            // The received message is reused for the answer, so its old payload has to go first.
            // Otherwise 4321 would not be the id at the front of the body.
            message.reset_payload();
            message << uint16_t(4321);
            manager.send(from, message, nullptr, nullptr, 0);
        };
        NETWORK_MESSAGE again;
        again << ID;
        client.send(connection, again, nullptr, nullptr, 0);
        ASSERT_TRUE(wait_for([&] { return client_recorder.messages.size() == 1; }, pump));
        EXPECT_EQ(client_recorder.messages[0].id, 4321);
        // The callback is handed the same record that connect returned, so a client can tell its
        // connections apart by comparing pointers.
        EXPECT_EQ(client_recorder.messages[0].connection, connection.get());
        EXPECT_EQ(server.recorder.count("disconnect 0"), 0u);
    }

    // TCP keeps no message borders, so the receive step must cope with a frame split at any byte
    // and with several frames arriving together.
    TEST(NetworkFrames, FramesWrittenInPiecesReassemble)
    {
        SERVER server;
        RAW_SOCKET peer = server.raw_peer();
        const PUMP pump = server.pump();

        const std::string one = frame(message_bytes(body(ID, "first")));
        const std::string two = frame(message_bytes(body(ID + 1, std::string(3000, 'y'))));
        const std::string three = frame(message_bytes(body(ID + 2, "third")));

        // The header alone, one byte per receive call.
        for (size_t i = 0; i < 5; ++i)
        {
            peer.write(one.substr(i, 1));
            // receive_count counts header bytes until the header is complete, here 1 to 4. The
            // fifth byte fixes receive_length and the count starts again for the message, so that
            // last round is recognised by the length instead.
            ASSERT_TRUE(wait_for([&] { return server.manager.get_connection(0)->receive_count == i + 1 ||
                                              server.manager.get_connection(0)->receive_length != 0; },
                                 pump));
        }
        // The length in a frame header leaves out the five header bytes themselves: one order byte
        // and four length bytes.
        EXPECT_EQ(server.manager.get_connection(0)->receive_length, one.size() - 5);
        // The message in two odd pieces, then two frames in one write: each
        // complete frame is delivered whole and none is read early.
        peer.write(one.substr(5, 7));
        // 5 header bytes and 7 message bytes have gone out, so the rest starts at offset 12.
        peer.write(one.substr(12));
        ASSERT_TRUE(wait_for([&] { return server.recorder.messages.size() == 1; }, pump));
        peer.write(two + three);
        ASSERT_TRUE(wait_for([&] { return server.recorder.messages.size() == 3; }, pump));

        EXPECT_EQ(server.recorder.messages[0].body, body(ID, "first"));
        EXPECT_EQ(server.recorder.messages[1].body, body(ID + 1, std::string(3000, 'y')));
        EXPECT_EQ(server.recorder.messages[2].body, body(ID + 2, "third"));
        EXPECT_EQ(server.manager.get_number_of_connections(), 1);
    }

    // The length is checked as soon as the five header bytes are in. No case sends a byte of the
    // message itself, so a refusal can only come from the header.
    TEST(NetworkFrames, FrameLengthsOutsideTheLimitsDropTheConnection)
    {
        struct CASE
        {
            // The order byte and then the four length bytes, as hex. Only order byte 1 makes the
            // length big-endian.
            const char* header;
            bool accepted;
            const char* why;
        };
        const CASE cases[] = {
            {"01 00000011", false, "17: shorter than a header and one byte"},
            {"01 00000012", true, "18: the shortest"},
            {"01 009FFFFF", true, "0x9FFFFF: the longest"},
            {"01 00A00000", false, "0xA00000: one too many"},
            {"00 00000020", false, "order 0 reads the bytes little-endian: 536870912"},
            {"00 20000000", true, "order 0, 32 little-endian"},
            {"07 20000000", true, "any order but 1 is little-endian"},
            {"01 FFFFFFFF", false, "a length that would wrap a 32-bit sum"},
        };
        // Each case gets a new server and peer, so the counts of disconnects and connections start
        // from zero.
        for (const CASE& c : cases)
        {
            SERVER server;
            RAW_SOCKET peer = server.raw_peer();
            peer.write(hx_testing::hex_bytes(c.header));
            const PUMP pump = server.pump();
            if (c.accepted)
            {
                ASSERT_TRUE(wait_for([&] { return server.manager.get_connection(0)->receive_length != 0; }, pump))
                    << c.why;
                // Further rounds give a late refusal the chance to show: an accepted header must
                // leave the connection waiting for its message.
                for (int i = 0; i < 20; ++i)
                    pump();
                EXPECT_EQ(server.manager.get_number_of_connections(), 1) << c.why;
                // Even when the header announces 0x9FFFFF bytes, the buffer stays at the first
                // step of 10240. Memory follows the bytes that arrive, not the length that the
                // peer claims.
                EXPECT_LE(server.manager.get_connection(0)->receive_capacity, 10240u) << c.why;
            }
            else
            {
                EXPECT_TRUE(peer.wait_closed(pump)) << c.why;
                EXPECT_EQ(server.recorder.count("disconnect 0"), 1u) << c.why;
                EXPECT_EQ(server.manager.get_number_of_connections(), 0) << c.why;
            }
        }
    }

    // The buffer starts at 10240 bytes and grows by 10240 when a receive begins with fewer than
    // 1024 bytes free, capped at the frame's length. The steps sit on both sides of each of these
    // borders.
    TEST(NetworkFrames, ReceiveBufferGrowsInStepsNeverBeyondTheFrame)
    {
        SERVER server;
        RAW_SOCKET peer = server.raw_peer();
        const PUMP pump = server.pump();
        // A message is a 17-byte header, the body and a 5-byte trailer, and the body opens with a
        // 2-byte id. 17 + 2 + 29976 + 5 gives the 30000 that the last growth step must stop at.
        const std::string message = message_bytes(body(ID, std::string(30000 - 17 - 2 - 5, 'g')));
        ASSERT_EQ(message.size(), 30000u);
        const std::string bytes = frame(message);
        // The handle is taken once and kept, so every step looks at the same record.
        NETWORK_CONNECTION record = server.manager.get_connection(0);

        // Bytes sent so far (after the header), and the capacity expected
        // once they have all arrived.
        struct STEP
        {
            size_t upto;
            uint32_t capacity;
        };
        // At 9217 bytes, 10240 - 9217 leaves 1023 free, but that receive began with 1024 and did
        // not grow. The single byte after it begins with 1023 free and brings 20480. The pair
        // 19457 and 19458 repeats this at the second border.
        const STEP steps[] = {
            {0, 10240},       // the header allocates the first step
            {9216, 10240},    // 1024 bytes free: no growth yet
            {9217, 10240},    // grows only at the next receive
            {9218, 20480},    // 1023 free at the start of that receive
            {19457, 20480},
            {19458, 30000},   // 20480 + 10240 would pass the frame's length
        };
        size_t written = 0;
        for (const STEP& step : steps)
        {
            // upto counts message bytes, while written also counts the 5 header bytes. The first
            // step sends just the header, the second 5 + 9216 - 5 = 9216 bytes, and the third a
            // single byte.
            peer.write(bytes.substr(written, 5 + step.upto - written));
            written = 5 + step.upto;
            // In the first step the count is 0 before anything arrives as well, so the wait also
            // needs a non-zero receive_length, which shows that the header was read.
            ASSERT_TRUE(wait_for([&] { return record->receive_count == step.upto && record->receive_length != 0; },
                                 pump))
                << step.upto;
            EXPECT_EQ(record->receive_capacity, step.capacity) << step.upto;
        }
        peer.write(bytes.substr(written));
        ASSERT_TRUE(wait_for([&] { return server.recorder.messages.size() == 1; }, pump));
        // Dropping the 17 header bytes in front and the 5 trailer bytes behind leaves the body:
        // 30000 - 22 = 29978 bytes.
        EXPECT_EQ(server.recorder.messages[0].body, message.substr(17, message.size() - 22));
        EXPECT_EQ(record->receive_buffer, nullptr) << "the message took the buffer";
    }

    // Each of these frames has an acceptable length, so the refusal comes from checking the
    // finished message. The connection goes too, not just the message.
    TEST(NetworkFrames, MessagesFailingTheirTrailerAreWarnedAboutNotDeliveredAndDropped)
    {
        struct CASE
        {
            const char* why;
            std::string message;
            const char* warning;
        };
        std::string bad_crc = message_bytes(body(ID, "payload"));
        // One flipped bit in the last trailer byte is enough for the checksum to disagree.
        bad_crc.back() ^= 0x01;
        std::string bad_flag = message_bytes(body(ID, "payload"), {1, 2, 2});
        std::string version_0 = message_bytes(body(ID, "payload"));
        // The version byte opens the 5-byte trailer, ahead of the four checksum bytes, hence size
        // - 5.
        version_0[version_0.size() - 5] = 0;
        const CASE cases[] = {
            {"wrong CRC", bad_crc, "WARNING: Message failed validation INVALID CHECKSUM \n"},
            {"encrypted flag 2", bad_flag, "WARNING: Message failed validation INVALID CHECKSUM \n"},
            {"version byte 0", version_0, "WARNING: Message failed validation INVALID VERSION \n"},
            {"no room for a trailer", message_bytes(body(ID, "ab"), {1, 0}), "WARNING: Message failed validation INVALID LENGTH \n"},
        };
        for (const CASE& c : cases)
        {
            SERVER server;
            RAW_SOCKET peer = server.raw_peer();
            // The capture starts after the peer is accepted and before the frame is written, so it
            // holds just what the refusal prints. The exact comparison below also rules out a
            // second warning.
            STDOUT_CAPTURE output;
            peer.write(frame(c.message));
            EXPECT_TRUE(peer.wait_closed(server.pump())) << c.why;
            EXPECT_EQ(output.text(), c.warning) << c.why;
            EXPECT_TRUE(server.recorder.messages.empty()) << c.why;
            EXPECT_EQ(server.recorder.count("disconnect 0"), 1u) << c.why;
        }
    }

    TEST(NetworkFrames, AnEncryptedBodyWithoutAnAgreedKeyIsRefused)
    {
        // Properly encrypted under the all-zero key that a record holds
        // before any exchange: decrypting it would "work", but no key was
        // agreed on this connection, so it is refused.
        NETWORK_MESSAGE encrypted;
        fill(encrypted, ID, "no key was agreed");
        // The order matters: the header is packed first, the body is then encrypted, and the
        // trailer is appended last to finish the message.
        encrypted.pack_header(0, 0, 0, 0);
        encrypted.encrypted = 1;
        const int32_t zero_key[4] = {};
        ASSERT_TRUE(encrypted.encrypt_message(zero_key));
        encrypted.append_trailer(1);
        SERVER server;
        RAW_SOCKET peer = server.raw_peer();
        // The finished bytes are copied out by length, not as a C string, since they can contain
        // zeros. frame then adds the five-byte header that a manager would have sent.
        peer.write(frame(std::string(reinterpret_cast<const char*>(encrypted.get_buffer()),
                                     size_t(encrypted.get_length()))));
        EXPECT_TRUE(peer.wait_closed(server.pump()));
        EXPECT_TRUE(server.recorder.messages.empty());
        EXPECT_EQ(server.recorder.count("disconnect 0"), 1u);
    }

    TEST(NetworkFrames, EchoedCallbackTokensWithMessageCallsStopped)
    {
        // The echoed callback token of a message that is not ours to route:
        // the line, no delivery, the connection dropped. A ping with the same
        // header is a system message and is still answered.
        std::string tokens(16, '\0');
        // The 16 token bytes begin at byte 1 of the message, so index 8 here is byte 9. One
        // non-zero byte is enough to make the echoed token non-zero.
        tokens[8] = 0x7F;  // byte 9: the echoed callback token
        const MESSAGE_SPEC echoed{1, 1, 0, tokens};

        {
            SERVER server(1, 1);
            RAW_SOCKET peer = server.raw_peer();
            STDOUT_CAPTURE output;
            peer.write(frame(message_bytes(body(40000, "x"), echoed)));
            ASSERT_TRUE(peer.wait_closed(server.pump()));
            // The line names the port of the remote end as the server sees it, which is the peer's
            // own local port. The peer's descriptor is still needed here to ask for it.
            sockaddr_in local{};
            socklen_t size = sizeof local;
            getsockname(peer.fd, reinterpret_cast<sockaddr*>(&local), &size);
            // The id is printed as a signed 16-bit number: 40000 - 65536 = -25536.
            EXPECT_EQ(output.text(), "ERROR: VIOLATION OF stop_message_function_calls : Message ID = -25536 IP = "
                                     "127.0.0.1 PORT = " +
                                         std::to_string(ntohs(local.sin_port)) + "\n");
            EXPECT_TRUE(server.recorder.messages.empty());
        }
        {
            SERVER server(1, 1);
            RAW_SOCKET peer = server.raw_peer();
            peer.write(frame(message_bytes(body(30000), echoed)));
            std::optional<std::string> pong;
            // The server sends pings of its own, so the first frame back need not be the answer.
            // Up to five frames are read until one carries id 30010, found at offset 17, just
            // behind the message header.
            for (int i = 0; i < 5 && !(pong && read_u16(*pong, 17) == 30010); ++i)
                pong = peer.next_frame(server.pump());
            ASSERT_TRUE(pong);
            EXPECT_EQ(read_u16(*pong, 17), 30010);
            EXPECT_EQ(server.manager.get_number_of_connections(), 1);
        }
    }

    struct REPLY_SINK
    {
        int calls = 0;
        uint16_t id = 0;
        NETWORK_MANAGER_INFO* connection = nullptr;

        // The user word given to send comes back as the last argument and leads to the sink, so
        // this static function needs no global state. The id is the first value in the payload.
        static void reply(NETWORK_MANAGER&, NETWORK_CONNECTION connection, NETWORK_MESSAGE& message, void* user)
        {
            auto* self = static_cast<REPLY_SINK*>(user);
            ++self->calls;
            message >> self->id;
            self->connection = connection.get();
        }
    };

    TEST(NetworkFrames, ReplyTokensRouteOnlyToCallbacksThisSideRegistered)
    {
        // Without the stop flag, an echoed token routes the answer to the
        // reply callback given to send, with its user word.
        SERVER server(0, 1);
        // The server answers in the received message without a reply callback of its own. The
        // tokens that came with the request go back with the answer and lead it to the client's
        // sink.
        server.recorder.on_message = [](NETWORK_MANAGER& manager, NETWORK_CONNECTION from, NETWORK_MESSAGE& message) {
            message.reset_payload();
            message << uint16_t(777);
            manager.send(from, message, nullptr, nullptr, 0);
        };
        RECORDER client_recorder;
        NETWORK_MANAGER client(0, 1);
        NETWORK_CONNECTION connection = client.connect(LOOPBACK, server.port, RECORDER::message, &client_recorder);
        ASSERT_TRUE(connection);
        REPLY_SINK sink;
        NETWORK_MESSAGE request;
        request << ID;
        ASSERT_TRUE(client.send(connection, request, REPLY_SINK::reply, &sink, 0));
        // The sink's own count ends the wait, so an answer that went to the client's ordinary
        // callback instead would time out here.
        ASSERT_TRUE(wait_for([&] { return sink.calls == 1; }, pump_of({&server.manager, &client})));
        EXPECT_EQ(sink.id, 777);
        EXPECT_EQ(sink.connection, connection.get());
        EXPECT_TRUE(client_recorder.messages.empty()) << "routed to the reply callback only";

        // A token this side never handed out names nothing: the message is
        // not delivered and the connection goes.
        SERVER other(0, 1);
        RAW_SOCKET peer = other.raw_peer();
        std::string tokens(16, '\0');
        tokens[8] = 0x05;
        peer.write(frame(message_bytes(body(ID), {1, 1, 0, tokens})));
        EXPECT_TRUE(peer.wait_closed(other.pump()));
        EXPECT_TRUE(other.recorder.messages.empty());
    }

    // Accepted connections with no callback of their own fall back on the manager's default, which
    // this test first leaves empty and then sets.
    TEST(NetworkFrames, DefaultCallbackAndNobody)
    {
        // An accepted connection's messages reach the default callback; with
        // none, they are dropped silently and the connection stays.
        RECORDER recorder;
        NETWORK_MANAGER manager(1, 1);
        // The message callback and its user word are null, while the connection callbacks still
        // reach the recorder.
        ASSERT_TRUE(manager.listen(0, nullptr, nullptr, RECORDER::connect, RECORDER::disconnected, nullptr, &recorder));
        RAW_SOCKET peer = RAW_SOCKET::connect_to(manager.get_listening_port(0));
        const PUMP pump = pump_of({&manager});
        ASSERT_TRUE(wait_for([&] { return manager.get_number_of_connections() == 1; }, pump));
        peer.write(frame(message_bytes(body(ID))));
        // Delivered ordinary messages count in the receive rate: the header,
        // then the message.
        ASSERT_TRUE(wait_for([&] { return manager.get_connection(0)->receive_index == 2; }, pump));
        // The message has been read by now. These rounds leave time for a disconnect that should
        // not come.
        for (int i = 0; i < 20; ++i)
            pump();
        EXPECT_EQ(manager.get_number_of_connections(), 1);

        // The default is set after the connection was accepted and still applies to it, so it is
        // looked up when a message is delivered. The earlier message is lost, not kept: the first
        // one recorded below is ID + 1.
        manager.default_message_callback = RECORDER::message;
        manager.default_message_user = &recorder;
        peer.write(frame(message_bytes(body(ID + 1))));
        ASSERT_TRUE(wait_for([&] { return recorder.messages.size() == 1; }, pump));
        EXPECT_EQ(recorder.messages[0].id, ID + 1);
    }

    // A failed connect reports the failure first, with host, port and error, and then calls the
    // connect callback with an empty connection. Nothing is pumped, so both have run before
    // connect returns.
    TEST(NetworkFrames, FailedConnectCallsBackInOrder)
    {
        // Nothing listens there, and no other test can take it meanwhile.
        const hx_testing::HELD_PORT closed;
        ASSERT_NE(closed.port, 0);
        const uint16_t refused_port = closed.port;
        static const auto unresolvable = [](const char*, uint32_t&) -> int32_t { return -1; };
        struct CASE
        {
            const char* host;
            bool resolves;
            int error;
        };
        const CASE cases[] = {{LOOPBACK, true, HX_SOCKET::TCPIP_SOCKET::SOCKET_FAILED},
                              {"nowhere.invalid", false, HX_SOCKET::TCPIP_SOCKET::HOST_NOT_FOUND}};
        for (const CASE& c : cases)
        {
            // The resolver is shared by the whole process, so the previous one is put back
            // straight after the connect, before the checks. The plus sign turns the lambda into a
            // plain function pointer, so both branches of the choice have one type.
            auto previous = HX_SOCKET::TCPIP_SOCKET::set_resolver(c.resolves ? nullptr : +unresolvable);
            RECORDER recorder;
            NETWORK_MANAGER manager(1, 1);
            recorder.attach(manager);
            EXPECT_FALSE(manager.connect(c.host, refused_port, RECORDER::message, &recorder)) << c.host;
            HX_SOCKET::TCPIP_SOCKET::set_resolver(previous);
            const std::vector<std::string> expected = {
                "connect failed " + std::string(c.host) + " " + std::to_string(refused_port) + " " +
                    std::to_string(c.error),
                "connect 1 empty"};
            EXPECT_EQ(recorder.events, expected) << c.host;
            EXPECT_EQ(manager.get_number_of_connections(), 0);
        }
    }

    // In stream mode the manager neither reads nor writes the socket in its own steps. The owner
    // moves raw bytes with the two stream calls, and queued frames wait until the mode is switched
    // off.
    TEST(NetworkFrames, StreamModeLeavesTheSocketToTheOwner)
    {
        SERVER server;
        RAW_SOCKET peer = server.raw_peer();
        NETWORK_CONNECTION connection = server.manager.get_connection(0);
        const PUMP pump = server.pump();
        // The ping is taken off first, so that the empty inbox checked later shows that nothing
        // was sent in stream mode.
        ASSERT_TRUE(peer.next_frame(pump)) << "the first ping";
        uint8_t buffer[64];
        uint32_t got = 99;
        EXPECT_FALSE(server.manager.receive_stream_data(connection, buffer, sizeof buffer, got));
        EXPECT_EQ(got, 99u) << "untouched outside stream mode";

        connection->stream_mode = 1;
        NETWORK_MESSAGE message;
        message << ID;
        // send still succeeds in stream mode, but it only queues the frame.
        ASSERT_TRUE(server.manager.send(connection, message, nullptr, nullptr, 0));
        peer.write("RAW BYTES, NOT A FRAME");
        for (int i = 0; i < 30; ++i)
            pump();
        peer.poll();
        EXPECT_TRUE(peer.inbox.empty()) << "queued frames wait";
        EXPECT_TRUE(server.manager.is_send_waiting());
        EXPECT_EQ(connection->receive_count, 0u) << "the receive step read nothing";

        std::string raw;
        // The empty pump means that no manager step runs, so the bytes can only come through the
        // call in the condition. It must return true on a quiet but open connection as well,
        // setting got to 0. Reading 4 at a time, the 22 bytes need at least six calls.
        ASSERT_TRUE(wait_for(
            [&] {
                EXPECT_TRUE(server.manager.receive_stream_data(connection, buffer, 4, got));
                raw.append(reinterpret_cast<char*>(buffer), got);
                return raw.size() == 22;
            },
            {}));
        EXPECT_EQ(raw, "RAW BYTES, NOT A FRAME");
        uint32_t sent = 0;
        // These bytes go straight to the socket, so they reach the peer ahead of the frame that
        // was queued before them.
        ASSERT_TRUE(server.manager.send_stream_data(connection, reinterpret_cast<const uint8_t*>("back"), 4, sent));
        EXPECT_EQ(sent, 4u);

        connection->stream_mode = 0;
        ASSERT_TRUE(wait_for([&] { return !server.manager.is_send_waiting(); }, pump));
        ASSERT_TRUE(wait_for([&] { peer.poll(); return peer.inbox.size() >= 4; }, {}));
        EXPECT_EQ(peer.inbox.substr(0, 4), "back");
        // The raw bytes have no frame header, so they must be cut off before the inbox is read as
        // frames again.
        peer.inbox.erase(0, 4);
        std::optional<std::string> frame_after = peer.next_ordinary_frame(pump);
        ASSERT_TRUE(frame_after);
        EXPECT_EQ(read_u16(*frame_after, 17), ID);

        // A lost connection in stream mode is dropped by the transfer, and
        // the frames it still had queued are discarded, not kept for ever.
        connection->stream_mode = 1;
        NETWORK_MESSAGE stranded;
        stranded << ID;
        ASSERT_TRUE(server.manager.send(connection, stranded, nullptr, nullptr, 0));
        peer.close();
        // The closed peer is noticed by the stream call itself, which turns false without any
        // manager step.
        EXPECT_TRUE(wait_for([&] { return !server.manager.receive_stream_data(connection, buffer, 4, got); }, {}));
        EXPECT_EQ(server.recorder.count("disconnect 0"), 1u);
        // The handle keeps the record readable after the drop, so its owner can still see that it
        // is dead.
        EXPECT_TRUE(connection->dead);
        // One send step is enough to throw away the frames of a dead connection. Otherwise
        // is_send_waiting would stay true with nobody left to send to.
        server.manager.monitor_send();
        EXPECT_FALSE(server.manager.is_send_waiting());
    }

    TEST(NetworkFrames, AddressesMatchAboveTheShiftedBits)
    {
        // The bits are how many low bits to ignore. With 8, 0x7F000001 and 0x7F0000FE both shift
        // to 0x7F0000 and match, while 0x7F000101 gives 0x7F0001 and does not. From 32 up any two
        // addresses match; that needs its own case, since C++ leaves shifting a 32-bit value by 32
        // or more undefined.
        const struct
        {
            uint32_t a, b;
            uint8_t bits;
            bool matches;
        } cases[] = {
            {0x7F000001, 0x7F000001, 0, true},   {0x7F000001, 0x7F000002, 0, false},
            {0x7F000001, 0x7F0000FE, 8, true},   {0x7F000001, 0x7F000101, 8, false},
            {0x01020304, 0xFF020304, 32, true},  {0x01020304, 0xFF020304, 200, true},
        };
        for (const auto& c : cases)
            EXPECT_EQ(NETWORK_MANAGER::ip_matches(c.a, c.b, c.bits) != 0, c.matches) << std::hex << c.a << " " << c.b << " " << int(c.bits);
    }

    // The receive step walks the connections while a callback removes some of them. It must
    // neither skip the one that moves up nor go on to read one that has been dropped.
    TEST(NetworkFrames, CallbacksThatDropConnectionsDuringTheReceiveStep)
    {
        SERVER server;
        std::vector<RAW_SOCKET> peers;
        // Each peer is accepted before the next one connects, so the connection indexes match the
        // order of peers.
        for (int i = 0; i < 3; ++i)
            peers.push_back(server.raw_peer());
        ASSERT_EQ(server.manager.get_number_of_connections(), 3);
        // The first message's callback drops its own connection and the
        // last one, whose message is then never delivered.
        NETWORK_MANAGER_INFO* third = server.manager.get_connection(2).get();
        server.recorder.on_message = [&](NETWORK_MANAGER& manager, NETWORK_CONNECTION from, NETWORK_MESSAGE&) {
            // The recorder stores a message before it calls this, so a size of 1 means the first
            // message and the drops happen once.
            if (server.recorder.messages.size() != 1)
                return;
            // The record leaves the list at once and the later ones move down: the second becomes
            // index 0 and the third index 1.
            manager.disconnect(from, 7);
            manager.disconnect(manager.get_connection(1), 8);  // the third, once the first has gone
        };
        for (int i = 0; i < 3; ++i)
            peers[size_t(i)].write(frame(message_bytes(body(uint16_t(ID + i), std::string(100, 'm')))));
        // All three frames are waiting before the step that reads them.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(wait_for([&] { return server.recorder.messages.size() >= 2; }, server.pump()));
        // More steps after the second message give the third every chance to turn up wrongly.
        for (int i = 0; i < 20; ++i)
            server.manager.monitor();

        ASSERT_EQ(server.recorder.messages.size(), 2u);
        EXPECT_EQ(server.recorder.messages[0].id, ID);
        EXPECT_EQ(server.recorder.messages[1].id, ID + 1);
        // The different reasons, 7 and 8, show that each drop was reported once and for its own
        // connection.
        EXPECT_EQ(server.recorder.count("disconnect 7"), 1u);
        EXPECT_EQ(server.recorder.count("disconnect 8"), 1u);
        EXPECT_EQ(server.manager.get_number_of_connections(), 1);
        // One connection is left, and it is not the third. With the first dropped as well, it is
        // the second.
        EXPECT_NE(server.manager.get_connection(0).get(), third);
    }
}
