// The key-exchange handshake and held messages over loopback: a raw peer
// plays the accepting side with exponents it chooses, so the test can
// derive the key itself; two managers agree and encrypt; the give-up on the
// settable clock; malformed handshake messages; and an encrypted body whose
// ciphertext begins like a ping.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"
#include "tarn_libs/platform/code/diffie_hellman_key_exchanger.h"
#include "tarn_libs/platform/code/xxtea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    using namespace net_test;
    using DH = DIFFIE_HELLMAN_KEY_EXCHANGER;

    // Two residues below 46337 multiply to at most 46336 * 46336 = 2147024896, which still fits in
    // a signed 32-bit integer. A larger prime can lose that property.
    constexpr int32_t PRIME = 46337;
    constexpr int32_t BASE = 3;

    // The raw peer's side of the exchange.
    struct PEER_KEYS
    {
        // Four independent exponents, one per key word. The public words are computed from them in
        // the constructor, so changing private_key afterwards would leave public_key out of step.
        int32_t private_key[4];
        int32_t public_key[4] = {};

        explicit PEER_KEYS(std::array<int32_t, 4> exponents)
        {
            // The exponents have to be in place before the public words are derived. Exponent 5,
            // for instance, gives 3^5 = 243, which is below the prime and so is the public word
            // itself.
            std::copy(exponents.begin(), exponents.end(), private_key);
            DH::get_public_key(public_key, private_key, PRIME, BASE, 4);
        }

        std::string request_body(uint8_t order = 1, int words = 4) const
        {
            // Version 1, the prime and the base come before the public words. With the two-byte id
            // in front, the prime sits at body offset 6, which the malformed cases rely on. A full
            // request body is 2 + 12 + 16 = 30 bytes; passing words = 3 makes it 4 bytes short.
            std::string fields = u32(1, order) + u32(PRIME, order) + u32(BASE, order);
            for (int i = 0; i < words; ++i)
                fields += u32(uint32_t(public_key[i]), order);
            return body(30100, fields, order);
        }

        // The key from the words of a 30110.
        std::array<int32_t, 4> key_from(const std::string& response, uint8_t order = 1) const
        {
            int32_t theirs[4];
            // The words start after the 17-byte header, the two-byte id and the four-byte version,
            // so they are read at offsets 23, 27, 31 and 35, in the byte order the response was
            // written in.
            for (int i = 0; i < 4; ++i)
                theirs[i] = int32_t(read_u32(response, size_t(17 + 2 + 4 + 4 * i), order));
            std::array<int32_t, 4> key{};
            // Raising the other side's public words to this side's exponents gives the same key as
            // the manager gets from public_key, so the test never has to see the manager's own
            // exponents.
            DH::get_shared_key(key.data(), private_key, theirs, PRIME, 4);
            return key;
        }
    };

    // Trailer of a message read off the wire: version (1 or 2) and flag.
    std::pair<int, int> trailer_of(const std::string& message)
    {
        // The trailer is read from the end, because the body length varies. The version is the
        // fifth byte from the end in both formats, and version 2 puts its encrypted flag just
        // before it. A version 1 trailer has no flag, so 0 is reported.
        const uint8_t version = uint8_t(message[message.size() - 5]);
        return version >= 2 ? std::pair<int, int>{2, uint8_t(message[message.size() - 6])}
                            : std::pair<int, int>{version, 0};
    }

    // Decrypts a message read off the wire with a version-2 trailer.
    std::string decrypted_body(const std::string& message, const std::array<int32_t, 4>& key)
    {
        // Rebuilds the received message in a fresh object: write_data_block supplies what follows
        // the header, and the 17 header bytes are then copied in from the wire. The message must
        // be longer than 17 bytes, or the length passed would not be positive.
        NETWORK_MESSAGE decoded;
        decoded.write_data_block(reinterpret_cast<const uint8_t*>(message.data()) + 17, int64_t(message.size()) - 17);
        std::memcpy(decoded.get_buffer(), message.data(), 17);
        decoded.byte_order = message[0] == 0 ? BYTEORDER_LITTLE : BYTEORDER_BIG;
        // The trailer comes off before decryption, because it was appended after encryption and is
        // not part of the cipher text. Taking it off also sets the encrypted flag tested next.
        // These are EXPECT checks because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(decoded.remove_trailer(), NETWORK_MESSAGE::TRAILER_OK);
        EXPECT_TRUE(decoded.encrypted);
        EXPECT_TRUE(decoded.decrypt_message(key.data()));
        return std::string(reinterpret_cast<const char*>(decoded.get_buffer()) + 17, size_t(decoded.get_length() - 17));
    }

    // Plays the accepting side by hand, so the order of frames on the wire can be checked: nothing
    // before the request, then the answer, then what was held, and only after that encrypted
    // bodies.
    TEST(NetworkHandshake, HeldMessagesFollowTheAnswerThenBodiesAreEncrypted)
    {
        OUTGOING client(1, 0);
        const PUMP pump = client.pump();
        ASSERT_TRUE(client.send(1001, "first"));
        ASSERT_TRUE(client.send(1002, "second asks for encryption", 1));
        for (int i = 0; i < 20; ++i)
            pump();  // the first pass's ping is held too
        client.peer.poll();
        EXPECT_TRUE(client.peer.inbox.empty()) << "nothing leaves before the exchange";

        const PEER_KEYS keys({5, 600, 7, 999});
        client.peer.write(frame(message_bytes(keys.request_body())));
        std::vector<std::string> frames;
        // Four frames are due: the answer, the two messages sent above and the held ping.
        // next_frame is used because the ping is one of the frames being checked.
        for (int i = 0; i < 4; ++i)
        {
            std::optional<std::string> message = client.peer.next_frame(pump);
            ASSERT_TRUE(message) << i;
            frames.push_back(*message);
        }
        // The answer first, with a version 1 trailer; then the held
        // messages in their order, in clear, with version 2 trailers.
        EXPECT_EQ(read_u16(frames[0], 17), 30110);
        EXPECT_EQ(read_u32(frames[0], 19), 1u) << "protocol version";
        EXPECT_EQ(trailer_of(frames[0]), (std::pair<int, int>{1, 0}));
        const uint16_t held_ids[] = {1001, 1002, 30000};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(read_u16(frames[size_t(i + 1)], 17), held_ids[i]);
            EXPECT_EQ(trailer_of(frames[size_t(i + 1)]), (std::pair<int, int>{2, 0})) << held_ids[i];
        }
        // Offset 19 is the 17-byte header plus the two-byte id, and the text is 26 characters
        // long. Finding it readable proves that the request for encryption did not apply to a
        // message held before the key existed.
        EXPECT_EQ(frames[2].substr(19, 26), "second asks for encryption");

        // From now on a message that asks for encryption is encrypted with
        // the key both sides derived.
        const std::array<int32_t, 4> key = keys.key_from(frames[0]);
        ASSERT_TRUE(client.send(1003, "now secret", 1));
        std::optional<std::string> secret = client.peer.next_ordinary_frame(pump);
        ASSERT_TRUE(secret);
        EXPECT_EQ(trailer_of(*secret), (std::pair<int, int>{2, 1}));
        // The 12-byte body (id and ten characters) is filled up to 64 bytes. The encrypted form
        // takes 2 * 64 + 6 = 134 bytes, between the 17-byte header and the six-byte version 2
        // trailer.
        EXPECT_EQ(secret->size(), 17u + 134 + 6);
        EXPECT_EQ(decrypted_body(*secret, key), body(1003, "now secret"));

        // And the peer's encrypted messages are read.
        NETWORK_MESSAGE reply;
        fill(reply, 2002, "from the peer");
        reply.pack_header(0, 0, 0, 0);  // the byte-order byte
        reply.encrypted = 1;
        // Encryption comes before the trailer: the receiver needs the trailer's flag in clear to
        // know that the body has to be decrypted at all.
        ASSERT_TRUE(reply.encrypt_message(key.data()));
        reply.append_trailer(1);
        client.peer.write(frame(std::string(reinterpret_cast<const char*>(reply.get_buffer()), size_t(reply.get_length()))));
        // A count of exactly 1, with 2002 as the first entry, also shows that the 30100 request
        // was consumed by the manager and never passed to the message callback.
        ASSERT_TRUE(wait_for([&] { return client.recorder.messages.size() == 1; }, pump));
        EXPECT_EQ(client.recorder.messages[0].body, body(2002, "from the peer"));
        EXPECT_EQ(client.recorder.messages[0].encrypted, 1);
    }

    TEST(NetworkHandshake, TwoManagersAgreeOnAKeyAndEncrypt)
    {
        // Each recorder is declared before the manager that holds a pointer to it. Locals are
        // destroyed in reverse order, so the recorder outlives any callback made while its manager
        // shuts down.
        RECORDER server_recorder;
        NETWORK_MANAGER server(1, 0);
        ASSERT_TRUE(server.listen(0, RECORDER::message, &server_recorder, RECORDER::connect, RECORDER::disconnected,
                                  RECORDER::removed, &server_recorder));
        RECORDER client_recorder;
        NETWORK_MANAGER client(1, 0);
        NETWORK_CONNECTION connection =
            client.connect(LOOPBACK, server.get_listening_port(0), RECORDER::message, &client_recorder);
        ASSERT_TRUE(connection);
        // Both managers have to be pumped, since each step of the exchange waits for the other
        // side to read and answer.
        const PUMP pump = pump_of({&server, &client});

        NETWORK_MESSAGE early;
        fill(early, 1001, "held until the key is agreed");
        early.encrypted = 1;
        ASSERT_TRUE(client.send(connection, early, nullptr, nullptr, 0));
        EXPECT_EQ(early.get_length(), 0) << "the held message took the content";
        ASSERT_TRUE(wait_for([&] { return server_recorder.messages.size() == 1; }, pump));
        EXPECT_EQ(server_recorder.messages[0].body, body(1001, "held until the key is agreed"));
        EXPECT_EQ(server_recorder.messages[0].encrypted, 0) << "held messages leave in clear";

        // The accepted connection is looked up only after a message has arrived through it, so it
        // is sure to exist and its side of the exchange is finished.
        NETWORK_CONNECTION accepted = server.get_connection(0);
        ASSERT_TRUE(accepted->handshake_done && connection->handshake_done);
        EXPECT_EQ(accepted->peer_version, 1u);
        EXPECT_EQ(connection->peer_version, 1u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(accepted->shared_key[i], connection->shared_key[i]) << i;

        // A body far larger than one 64-byte block: 5002 bytes with the id, so 54 bytes of filler
        // bring it to 5056. The comparison below fails if the filler is not cut off exactly.
        const std::string long_text(5000, 'L');
        NETWORK_MESSAGE secret;
        fill(secret, 1002, long_text);
        secret.encrypted = 1;
        ASSERT_TRUE(client.send(connection, secret, nullptr, nullptr, 0));
        NETWORK_MESSAGE answer;
        fill(answer, 2002, "back");
        answer.encrypted = 1;
        ASSERT_TRUE(server.send(accepted, answer, nullptr, nullptr, 0));
        // The two directions are independent, so the wait covers both recorders before either is
        // read.
        ASSERT_TRUE(wait_for([&] { return server_recorder.messages.size() == 2 && client_recorder.messages.size() == 1; },
                             pump));
        EXPECT_EQ(server_recorder.messages[1].body, body(1002, long_text));
        EXPECT_EQ(server_recorder.messages[1].encrypted, 1);
        EXPECT_EQ(client_recorder.messages[0].body, body(2002, "back"));
        EXPECT_EQ(client_recorder.messages[0].encrypted, 1);
    }

    TEST(NetworkHandshake, HeldMessagesGoInClearAfterFiveSecondsWithoutAnAnswer)
    {
        // The clock is installed before the connection is made, so every time the manager takes
        // for it comes from the settable clock. The message is held at 2000000, still held at
        // 2005000 and released at 2005001.
        TEST_CLOCK clock(2000000);
        OUTGOING client(1, 0);
        const PUMP pump = client.pump();
        ASSERT_TRUE(client.send(1001, "waiting", 1));
        pump();
        clock.advance(5000);
        for (int i = 0; i < 10; ++i)
            pump();
        client.peer.poll();
        EXPECT_TRUE(client.peer.inbox.empty()) << "5000 ms is not more than the limit";

        clock.advance(1);
        std::optional<std::string> first = client.peer.next_frame(pump);
        std::optional<std::string> second = client.peer.next_frame(pump);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(read_u16(*first, 17), 1001);
        EXPECT_EQ(first->substr(19, 7), "waiting");
        // A version 1 trailer has no room for an encrypted flag. With no answer there is neither a
        // key nor a known peer version, so the message goes in clear although it asked for
        // encryption.
        EXPECT_EQ(trailer_of(*first), (std::pair<int, int>{1, 0}));
        EXPECT_EQ(read_u16(*second, 17), 30000);
        EXPECT_TRUE(client.connection->handshake_done);
        EXPECT_EQ(client.connection->peer_version, 0u);

        // Giving up is final for the connection: handshake_done is set, so a later message is not
        // held for another five seconds.
        ASSERT_TRUE(client.send(1002, "at once"));
        std::optional<std::string> later = client.peer.next_ordinary_frame(pump);
        ASSERT_TRUE(later);
        EXPECT_EQ(read_u16(*later, 17), 1002);
        EXPECT_EQ(trailer_of(*later), (std::pair<int, int>{1, 0}));
    }

    TEST(NetworkHandshake, TheGiveUpCountsFromTheFirstHeldMessageNotFromTheConnection)
    {
        TEST_CLOCK clock(3000000);
        OUTGOING client(1, 0);
        const PUMP pump = client.pump();
        // Nothing held: the exchange stays outstanding however long it takes.
        clock.advance(60000);
        // The clock now stands 60000 ms past the connection. A limit counted from the connection
        // would have run out here and set handshake_done.
        client.manager.monitor_send();
        EXPECT_FALSE(client.connection->handshake_done);

        ASSERT_TRUE(client.send(1001, "held from now"));
        // The message was held at 3060000, so this moves to 3065000, exactly on the limit; the
        // single millisecond added further down crosses it.
        clock.advance(5000);
        for (int i = 0; i < 10; ++i)
            pump();
        client.peer.poll();
        EXPECT_TRUE(client.peer.inbox.empty()) << "5000 ms after the first held message, not 65000";
        EXPECT_FALSE(client.connection->handshake_done);

        clock.advance(1);
        std::optional<std::string> first = client.peer.next_frame(pump);
        ASSERT_TRUE(first);
        EXPECT_EQ(read_u16(*first, 17), 1001);
        EXPECT_TRUE(client.connection->handshake_done);
    }

    TEST(NetworkHandshake, WithoutProtocolNothingIsHeldButARequestIsAnswered)
    {
        // The launcher's manager: never opens, never holds, still answers,
        // in the byte order of the request.
        for (uint8_t order : {uint8_t(1), uint8_t(0)})
        {
            // A new connection for each byte order, because a finished exchange would otherwise
            // carry its key over into the second round. The second argument, 1, is what turns
            // holding off.
            OUTGOING client(1, 1);
            const PUMP pump = client.pump();
            ASSERT_TRUE(client.send(1001, "at once", 1));
            std::optional<std::string> first = client.peer.next_ordinary_frame(pump);
            ASSERT_TRUE(first);
            EXPECT_EQ(read_u16(*first, 17), 1001);
            EXPECT_EQ(trailer_of(*first), (std::pair<int, int>{1, 0})) << "no key yet: in clear";

            // The exponents include the two edge values. Exponent 0 makes that key word 1 whatever
            // the manager picks, and exponent 1 sends the base itself, 3, and leaves the manager's
            // public word unchanged as the key word.
            const PEER_KEYS keys({17, 0, 999, 1});
            client.peer.write(frame(message_bytes(keys.request_body(order), {order, 1})));
            std::optional<std::string> response = client.peer.next_ordinary_frame(pump);
            ASSERT_TRUE(response);
            EXPECT_EQ(uint8_t((*response)[0]), order) << "the answer is in the request's byte order";
            EXPECT_EQ(read_u16(*response, 17, order), 30110);
            EXPECT_EQ(read_u32(*response, 19, order), 1u);
            const std::array<int32_t, 4> key = keys.key_from(*response, order);

            ASSERT_TRUE(client.send(1002, "encrypted now", 1));
            std::optional<std::string> secret = client.peer.next_ordinary_frame(pump);
            ASSERT_TRUE(secret);
            // Declining to open an exchange does not rule out encryption: once the peer's request
            // has been answered, the agreed key is used for messages that ask for it.
            EXPECT_EQ(trailer_of(*secret), (std::pair<int, int>{2, 1})) << int(order);
            EXPECT_EQ(decrypted_body(*secret, key), body(1002, "encrypted now")) << int(order);
        }
    }

    TEST(NetworkHandshake, MalformedHandshakeMessagesAreTakenAndIgnored)
    {
        const PEER_KEYS keys({5, 6, 7, 8});
        std::string prime_0 = keys.request_body();
        // Offset 6 skips the two-byte id and the four-byte version, so only the prime changes and
        // the request keeps its full length.
        prime_0.replace(6, 4, u32(0));
        std::string prime_minus_1 = keys.request_body();
        prime_minus_1.replace(6, 4, u32(0xFFFFFFFF));
        struct CASE
        {
            const char* why;
            std::string body;
        };
        // The short request lacks 4 bytes, fewer than the five or more a trailer takes up, so a
        // length check that still counted the trailer would accept it. The full response body is 2
        // + 4 + 16 = 22 bytes, the short one 18.
        const CASE cases[] = {
            {"a request one word short (the trailer would fill it)", keys.request_body(1, 3)},
            {"a request with prime 0 (would divide by zero)", prime_0},
            {"a request with prime -1", prime_minus_1},
            {"a response to a request this side never sent", body(30110, u32(1) + std::string(16, '\1'))},
            {"a response one word short", body(30110, u32(1) + std::string(12, '\1'))},
        };
        for (const CASE& c : cases)
        {
            // Each case gets its own connection, so state left by one malformed message cannot
            // hide the effect of the next.
            OUTGOING client(1, 1);
            const PUMP pump = client.pump();
            client.peer.write(frame(message_bytes(c.body)));
            // An ordinary message follows on the same stream. Since bytes arrive in order, its
            // delivery shows that the malformed one was already dealt with and that the connection
            // survived it.
            client.peer.write(frame(message_bytes(body(2000, "after it"))));
            ASSERT_TRUE(wait_for([&] { return client.recorder.messages.size() == 1; }, pump)) << c.why;
            EXPECT_EQ(client.recorder.messages[0].id, 2000) << c.why << ": the handshake message reached nobody";
            EXPECT_FALSE(client.connection->handshake_done) << c.why;
            EXPECT_FALSE(client.connection->key_agreed) << c.why;

            // Any answer to the malformed message would have been queued before this marker, so
            // the marker being the next ordinary frame shows that there was none.
            ASSERT_TRUE(client.send(1001, "marker"));
            std::optional<std::string> next = client.peer.next_ordinary_frame(pump);
            ASSERT_TRUE(next) << c.why;
            EXPECT_EQ(read_u16(*next, 17), 1001) << c.why << ": no answer was sent";
            EXPECT_EQ(client.manager.get_number_of_connections(), 1) << c.why;
        }
    }

    // The encrypted body with zero filler: the cipher text of the body and
    // its filler, the filler count, then zeros up to twice the blocks + 6.
    std::string encrypted_with_zero_filler(const std::string& plain, const uint32_t key[4])
    {
        // The cipher runs over a multiple of 64 bytes. A 6-byte body gets 58 bytes of filler,
        // giving blocks = 64 and 134 bytes in all; a body of exactly 64 gets none.
        const size_t filler = plain.size() % 64 ? 64 - plain.size() % 64 : 0;
        const size_t blocks = plain.size() + filler;
        std::string out(2 * blocks + 6, '\0');
        std::memcpy(out.data(), plain.data(), plain.size());
        std::vector<uint32_t> words(blocks / 4);
        // The bytes are packed into words lowest byte first by shifting, so the result is the same
        // on any host. words starts as zeros, which the |= depends on.
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t b = 0; b < 4; ++b)
                words[i] |= uint32_t(uint8_t(out[4 * i + b])) << (8 * b);
        XXTEA::xxtea_encode(words.data(), int32_t(words.size()), key);
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t b = 0; b < 4; ++b)
                out[4 * i + b] = char(words[i] >> (8 * b));
        // The count is written after encoding and outside the encoded range, so it stays in clear
        // right behind the cipher text. It is at most 63 here.
        out[blocks] = char(filler);
        return out;
    }

    TEST(NetworkHandshake, AnEncryptedBodyIsNeverTakenForAPing)
    {
        // A peer with exponents 0 sends public words 1, so the key is
        // 1, 1, 1, 1 whatever this side picks.
        OUTGOING client(1, 1);
        const PUMP pump = client.pump();
        const PEER_KEYS keys({0, 0, 0, 0});
        client.peer.write(frame(message_bytes(keys.request_body())));
        // The crafted body can only be read once the key exists, so the peer waits for the
        // agreement before sending it.
        ASSERT_TRUE(wait_for([&] { return client.connection->key_agreed != 0; }, pump));
        const int32_t key[4] = {1, 1, 1, 1};
        ASSERT_EQ(std::vector<int32_t>(client.connection->shared_key, client.connection->shared_key + 4),
                  std::vector<int32_t>(key, key + 4));

        // A body whose ciphertext starts with 75 30, the id of a ping, as a
        // peer that leaves its filler zero can send (this side's own
        // encryption never makes one).
        const uint32_t cipher_key[4] = {1, 1, 1, 1};
        std::string encrypted;
        uint32_t counter = 0;
        // A given pair of leading bytes turns up about once in 65536 tries, so 4194304 tries leave
        // ample room. Key, body and filler are all fixed, so the search stops at the same counter
        // on every run.
        for (; counter < (1u << 22); ++counter)
        {
            encrypted = encrypted_with_zero_filler(body(1300, u32(counter)), cipher_key);
            if (encrypted.compare(0, 2, "\x75\x30") == 0)
                break;
        }
        ASSERT_LT(counter, 1u << 22) << "no such body found";
        NETWORK_MESSAGE crafted;
        // The body is already cipher text, so encrypt_message is not called. Setting encrypted by
        // hand before append_trailer is what makes the trailer announce it.
        crafted.write_data_block(reinterpret_cast<const uint8_t*>(encrypted.data()), int64_t(encrypted.size()));
        crafted.pack_header(0, 0, 0, 0);
        crafted.encrypted = 1;
        crafted.append_trailer(1);
        client.peer.write(frame(std::string(reinterpret_cast<const char*>(crafted.get_buffer()),
                                            size_t(crafted.get_length()))));
        ASSERT_TRUE(wait_for([&] { return client.recorder.messages.size() == 1; }, pump));
        // Matching the whole body shows that the id was taken from the decrypted bytes, 1300, and
        // not from the cipher text, which reads as 30000.
        EXPECT_EQ(client.recorder.messages[0].body, body(1300, u32(counter)));
        EXPECT_EQ(client.recorder.messages[0].encrypted, 1);

        // No pong was sent for it: the next frame after the answer and the
        // pings is the marker.
        ASSERT_TRUE(client.send(1001, "marker"));
        std::vector<uint16_t> ids;
        // next_frame lets pings and pongs through, so all ids up to the marker are collected. A
        // pong for the crafted message would come before the marker, which was sent after that
        // message had been delivered. The empty test keeps back() from being called on an empty
        // vector.
        for (int i = 0; i < 10 && (ids.empty() || ids.back() != 1001); ++i)
        {
            std::optional<std::string> next = client.peer.next_frame(pump);
            ASSERT_TRUE(next);
            ids.push_back(read_u16(*next, 17));
        }
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 30010), 0);
    }
}

namespace
{
    // An encrypted body whose filler count reaches back before the header
    // is refused with the four warnings: never delivered, and the peer that
    // sent it is dropped.
    TEST(NetworkHandshake, AnEncryptedBodyWhoseFillerPointsBeforeItsHeaderIsNotDelivered)
    {
        OUTGOING client(1, 1);
        const PUMP pump = client.pump();
        const PEER_KEYS keys({0, 0, 0, 0});  // the key is 1, 1, 1, 1
        client.peer.write(frame(message_bytes(keys.request_body())));
        ASSERT_TRUE(wait_for([&] { return client.connection->key_agreed != 0; }, pump));

        const uint32_t key[4] = {1, 1, 1, 1};
        // The id and 62 characters make exactly 64 bytes, so no filler is needed and the count
        // byte lies at offset 64, right behind the cipher text.
        std::string encrypted = encrypted_with_zero_filler(body(1300, std::string(62, 'p')), key);
        ASSERT_EQ(encrypted.size(), 134u);
        // Only the count is changed; the cipher text still decodes. The byte has to be read as
        // unsigned: 200 gives 17 + 64 - 200 = -119, while the same bits read as signed are -56 and
        // would give 137.
        encrypted[64] = char(200);  // 17 + 64 - 200 bytes left: before the header
        NETWORK_MESSAGE crafted;
        crafted.write_data_block(reinterpret_cast<const uint8_t*>(encrypted.data()), int64_t(encrypted.size()));
        crafted.pack_header(0, 0, 0, 0);
        crafted.encrypted = 1;
        crafted.append_trailer(1);

        std::string printed;
        {
            STDOUT_CAPTURE capture;
            client.peer.write(frame(std::string(reinterpret_cast<const char*>(crafted.get_buffer()),
                                                size_t(crafted.get_length()))));
            const bool dropped = wait_for([&] { return client.recorder.count("disconnect 0") == 1; }, pump);
            printed = capture.text();
            ASSERT_TRUE(dropped);
        }
        // The whole output is compared, so an extra line, a missing one or another order fails
        // too. The position 64 counts from the start of the body, whereas the size -119 includes
        // the 17-byte header.
        EXPECT_EQ(printed,
                  "ENCRYPTION WARNING: Invalid buffer size.\n"
                  "ENCRYPTION WARNING: new_buffer_sz = -119\n"
                  "ENCRYPTION WARNING: buffer_padding_pos = 64\n"
                  "ENCRYPTION WARNING: buffer_padding = 200\n");
        EXPECT_TRUE(client.recorder.messages.empty()) << "not delivered";
        EXPECT_EQ(client.manager.get_number_of_connections(), 0);
    }
}
