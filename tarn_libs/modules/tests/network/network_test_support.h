// Fixtures for the network manager's tests: a peer of plain sockets that
// writes and reads raw bytes, frames and messages built here from the wire
// format (not with the manager's own classes), a recorder of callbacks,
// and bounded pumping. Loopback only.
#pragma once

#include "host/shell.h"
#include "testing/test_support.h"
#include "tarn_libs/modules/code/network/network_manager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace net_test
{
    constexpr const char* LOOPBACK = "127.0.0.1";

    // Order 0 means little-endian and any other value big-endian: 0x04d2 becomes 04 d2, or d2 04
    // for order 0. The string is built with an explicit length because either byte may be zero.
    inline std::string u16(uint16_t value, uint8_t order = 1)
    {
        const char big[2] = {char(value >> 8), char(value)};
        const char little[2] = {big[1], big[0]};
        return order == 0 ? std::string(little, 2) : std::string(big, 2);
    }

    inline std::string u32(uint32_t value, uint8_t order = 1)
    {
        const char big[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        const char little[4] = {big[3], big[2], big[1], big[0]};
        return order == 0 ? std::string(little, 4) : std::string(big, 4);
    }

    // Copies the bits out with memcpy, which avoids reading a double through an integer pointer,
    // and writes them as two halves. Big-endian puts the high half first: 1.5 gives 3f f8 and six
    // zero bytes. Little-endian reverses all eight, so the low half leads.
    inline std::string f64(double value, uint8_t order = 1)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return order == 0 ? u32(uint32_t(bits), 0) + u32(uint32_t(bits >> 32), 0)
                          : u32(uint32_t(bits >> 32)) + u32(uint32_t(bits));
    }

    // The caller must make sure that four bytes exist at the position. Each byte goes through
    // uint8_t first, since a signed char of 0x80 or more would otherwise spread its sign over the
    // upper bits.
    inline uint32_t read_u32(const std::string& bytes, size_t at, uint8_t order = 1)
    {
        const auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
        return order == 0 ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    }

    inline uint16_t read_u16(const std::string& bytes, size_t at, uint8_t order = 1)
    {
        const uint16_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
        return order == 0 ? uint16_t(a | b << 8) : uint16_t(a << 8 | b);
    }

    // zlib CRC-32 of the ten bytes at 17, 22, ..., 62 (0 past the end).
    inline uint32_t sampled_crc(const std::string& message)
    {
        // With nothing after the 17-byte header there is no byte to sample, and the checksum is a
        // plain 0 instead of the CRC of ten zeros.
        if (message.size() <= 17)
            return 0;
        unsigned char sample[10];
        // A message with an empty body beyond its id has 19 bytes: index 17 gives the first id
        // byte, and index 22 and later lie past the end and count as 0.
        for (size_t k = 0; k < 10; ++k)
            sample[k] = 17 + 5 * k < message.size() ? uint8_t(message[17 + 5 * k]) : 0;
        return uint32_t(crc32(0, sample, 10));
    }

    // Braces fill the fields in order, so {0, 1} is a little-endian message with a version 1
    // trailer, no flag and zero tokens.
    struct MESSAGE_SPEC
    {
        uint8_t order = 1;
        int trailer = 1;  // 0 none, 1, 2
        uint8_t flag = 0;  // the encrypted flag of a version 2 trailer
        std::string tokens = std::string(16, '\0');
    };

    // Header, body, trailer.
    inline std::string message_bytes(const std::string& body, const MESSAGE_SPEC& spec = {})
    {
        std::string message = std::string(1, char(spec.order)) + spec.tokens + body;
        // Taken before the trailer is added, since the checksum covers header and body alone. On a
        // short message the sample positions would otherwise fall into the trailer.
        const uint32_t crc = sampled_crc(message);
        // Version 1 adds 5 bytes: the version and the checksum. Version 2 adds 6, with the flag in
        // front, so the version byte is the fifth from the end in both. Any other value leaves the
        // message without a trailer.
        if (spec.trailer == 1)
            message += std::string(1, '\1') + u32(crc, spec.order);
        else if (spec.trailer == 2)
            message += std::string(1, char(spec.flag)) + std::string(1, '\2') + u32(crc, spec.order);
        return message;
    }

    // Puts the 5-byte frame header in front: the order byte and the length, which does not count
    // the header itself. The frame's byte order is independent of the message's own, and any value
    // but 1 writes the length little-endian.
    inline std::string frame(const std::string& message, uint8_t frame_order = 1)
    {
        return std::string(1, char(frame_order)) + u32(uint32_t(message.size()), frame_order == 1 ? 1 : 0) + message;
    }

    using PUMP = std::function<void()>;

    // Calls pump, then tests done, at most rounds times with a 1 ms pause.
    template <class DONE>
    bool wait_for(DONE done, const PUMP& pump, int rounds = 3000)
    {
        // The pump runs before each test of the condition, so even a condition that already holds
        // gets one pump. The 3000 default rounds with their pauses give at least three seconds
        // before it gives up.
        for (int i = 0; i < rounds; ++i)
        {
            if (pump)
                pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    inline PUMP pump_of(std::initializer_list<NETWORK_MANAGER*> managers)
    {
        // Copies the pointers, because the array behind an initializer_list is gone once the call
        // ends, while the returned function lives on. The managers themselves must outlive it.
        std::vector<NETWORK_MANAGER*> list(managers);
        return [list] {
            for (NETWORK_MANAGER* manager : list)
            {
                manager->monitor();
                // Runs after the monitor pass, so that what the pass queued, such as a ping or a
                // pong, can be written in the same round.
                manager->monitor_send();
            }
        };
    }

    // One end of a TCP connection made of plain sockets.
    class RAW_SOCKET
    {
    public:
        RAW_SOCKET() = default;
        // Adds the non-blocking flag to the flags already set. Without it poll would hang on an
        // empty socket and the test could not pump the manager in between.
        explicit RAW_SOCKET(int fd) : fd(fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
        // The source gives up its descriptor, otherwise its destructor would close the socket
        // under the new owner.
        RAW_SOCKET(RAW_SOCKET&& other) noexcept : fd(other.fd), inbox(std::move(other.inbox)) { other.fd = -1; }
        RAW_SOCKET& operator=(RAW_SOCKET&& other) noexcept
        {
            // Swapping hands the old descriptor to the other object, whose destructor closes it.
            // Assigning to a default-made socket leaves the other with -1 and nothing to close.
            std::swap(fd, other.fd);
            std::swap(inbox, other.inbox);
            return *this;
        }
        ~RAW_SOCKET() { close(); }

        static RAW_SOCKET connect_to(uint16_t port)
        {
            // The socket is still blocking during connect, so the call returns once the connection
            // stands. The constructor switches it to non-blocking afterwards.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(port);
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return RAW_SOCKET(fd);
        }

        bool valid() const { return fd >= 0; }
        void close()
        {
            // The -1 left behind lets a test close the socket early and the destructor run later
            // without closing a descriptor number that may belong to something else by then.
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }

        // Writes every byte (the socket is non-blocking: waits while full,
        // pumping the manager so that it can drain).
        void write(const std::string& bytes, const PUMP& pump = {})
        {
            size_t done = 0;
            for (int rounds = 0; done < bytes.size() && rounds < 20000; ++rounds)
            {
                // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it the
                // SIGPIPE signal would end the whole test process.
                const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n > 0)
                    done += size_t(n);
                else
                {
                    if (pump)
                        pump();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            // A fatal assertion leaves this function alone. The test that called it is marked as
            // failed but goes on.
            ASSERT_EQ(done, bytes.size());
        }

        // Reads what is waiting into inbox; false once the peer has closed.
        bool poll()
        {
            char chunk[65536];
            for (;;)
            {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n > 0)
                {
                    inbox.append(chunk, size_t(n));
                    continue;
                }
                if (n == 0)
                    return false;
                // An empty socket or an interrupted call means the connection still stands. Any
                // other error, such as a reset, counts as closed. What was read before stays in
                // the inbox in both cases.
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            }
        }

        // The next complete frame's message bytes, taken off the inbox.
        std::optional<std::string> take_frame()
        {
            if (inbox.size() < 5)
                return std::nullopt;
            // The first byte tells the byte order of the length that follows: 1 is big-endian,
            // anything else little-endian.
            const uint32_t length = read_u32(inbox, 1, uint8_t(inbox[0]) == 1 ? 1 : 0);
            // The sum is done in size_t, as a length near the 32-bit limit could wrap in 32 bits
            // and make an incomplete frame look complete. Until the last byte is there the inbox
            // stays untouched.
            if (inbox.size() < 5 + size_t(length))
                return std::nullopt;
            std::string message = inbox.substr(5, length);
            inbox.erase(0, 5 + size_t(length));
            return message;
        }

        // Waits (pumping) for the next frame.
        std::optional<std::string> next_frame(const PUMP& pump, int rounds = 3000)
        {
            std::optional<std::string> message;
            wait_for(
                [&] {
                    // The result is ignored on purpose: a frame that came just before the peer
                    // closed is in the inbox and still has to be taken. If the rounds run out, the
                    // last empty result is what the caller gets.
                    poll();
                    message = take_frame();
                    return message.has_value();
                },
                pump, rounds);
            return message;
        }

        // Frames until one whose body id is not a ping or pong.
        std::optional<std::string> next_ordinary_frame(const PUMP& pump, int rounds = 3000)
        {
            for (int i = 0; i < 100; ++i)
            {
                std::optional<std::string> message = next_frame(pump, rounds);
                // A message under 19 bytes has a header of 17 but no full id after it, so it is
                // handed back as it is. The same return passes on a time-out.
                if (!message || message->size() < 19)
                    return message;
                const uint16_t id = read_u16(*message, 17, uint8_t((*message)[0]) == 0 ? 0 : 1);
                if (id != 30000 && id != 30010)
                    return message;
            }
            return std::nullopt;
        }

        // Waits (pumping) until the other side has closed the connection.
        bool wait_closed(const PUMP& pump, int rounds = 3000)
        {
            // Each poll also collects the waiting bytes, so a test can look into the inbox
            // afterwards to see what came before the close.
            return wait_for([&] { return !poll(); }, pump, rounds);
        }

        int fd = -1;
        std::string inbox;
    };

    // A plain listening socket on 127.0.0.1.
    class RAW_LISTENER
    {
    public:
        // receive_buffer: SO_RCVBUF of the accepted sockets, set before the
        // handshake so that the advertised window stays that small.
        explicit RAW_LISTENER(int receive_buffer = 0)
        {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (receive_buffer > 0)
                setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
            // The port stays 0, so the kernel picks a free one and tests do not collide.
            // getsockname below reads back which one it was.
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
            // The backlog lets the kernel complete several connections by itself, so a test can
            // connect from the same thread and accept afterwards.
            EXPECT_EQ(::listen(fd, 16), 0);
            socklen_t size = sizeof where;
            getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
            port = ntohs(where.sin_port);
        }
        ~RAW_LISTENER() { ::close(fd); }

        // The connection the kernel has already completed (connect returns
        // before anything is accepted).
        RAW_SOCKET accept_one()
        {
            // The listening socket is blocking, so this must be called after a connect has
            // succeeded, or the test would hang here.
            const int accepted = ::accept(fd, nullptr, nullptr);
            EXPECT_GE(accepted, 0);
            return RAW_SOCKET(accepted);
        }

        int fd = -1;
        uint16_t port = 0;
    };

    // What one delivered message looked like.
    struct RECEIVED
    {
        uint16_t id = 0;
        std::string body;  // from the id on
        uint8_t order = 1;
        uint8_t encrypted = 0;
        // A bare pointer for comparing: it holds no reference, so it does not keep the record
        // alive.
        NETWORK_MANAGER_INFO* connection = nullptr;
    };

    // Records every callback of a manager as a line of text, and every
    // delivered message.
    struct RECORDER
    {
        std::vector<std::string> events;
        std::vector<RECEIVED> messages;
        std::vector<NETWORK_CONNECTION> connected;
        // Called for each delivered message, after it was recorded.
        std::function<void(NETWORK_MANAGER&, NETWORK_CONNECTION, NETWORK_MESSAGE&)> on_message;

        static void message(NETWORK_MANAGER& manager, NETWORK_CONNECTION connection, NETWORK_MESSAGE& message,
                            void* user)
        {
            auto* self = static_cast<RECORDER*>(user);
            RECEIVED received;
            received.order = uint8_t(message.byte_order);
            received.encrypted = message.encrypted;
            received.connection = connection.get();
            const int64_t start = message.get_pos();
            uint8_t byte = 0;
            // Reads byte by byte until the message has no more. The position is saved before and
            // put back after, so the on_message hook can read the same body from its start.
            while (message >> byte)
                received.body.push_back(char(byte));
            message.set_pos(start, 0);
            if (received.body.size() >= 2)
                received.id = read_u16(received.body, 0, received.order == 0 ? 0 : 1);
            // Stored before the hook runs, so a hook that drops the connection or changes its mode
            // does not lose the message.
            self->messages.push_back(received);
            if (self->on_message)
                self->on_message(manager, connection, message);
        }

        static void user(NETWORK_MANAGER&, NETWORK_CONNECTION connection, void* user, uint8_t value)
        {
            (void)connection;
            static_cast<RECORDER*>(user)->events.push_back("user " + std::to_string(value));
        }

        static void connect(NETWORK_MANAGER&, NETWORK_CONNECTION connection, void* user, uint8_t value)
        {
            auto* self = static_cast<RECORDER*>(user);
            // An empty handle is recorded as text and not kept, so a test can tell the two cases
            // apart by the event line.
            self->events.push_back(std::string("connect ") + std::to_string(value) + (connection ? "" : " empty"));
            if (connection)
                self->connected.push_back(connection);
        }

        static void disconnected(NETWORK_MANAGER&, NETWORK_CONNECTION, void* user, uint8_t reason)
        {
            static_cast<RECORDER*>(user)->events.push_back("disconnect " + std::to_string(reason));
        }

        static void removed(NETWORK_MANAGER&, NETWORK_CONNECTION, void* user, uint8_t value)
        {
            static_cast<RECORDER*>(user)->events.push_back("removed " + std::to_string(value));
        }

        static void ping(NETWORK_MANAGER&, NETWORK_CONNECTION, uint8_t sent, uint8_t timed_out, uint32_t round_trip,
                         double receive_kbps, double send_kbps, void* user)
        {
            char line[120];
            // The order is sent, timed out, round trip, then the receive and send rates with one
            // decimal. A pong after 37 ms with rates 1.5 and 2.5 reads "ping 0 0 37 1.5 2.5".
            std::snprintf(line, sizeof line, "ping %u %u %u %.1f %.1f", sent, timed_out, round_trip, receive_kbps,
                          send_kbps);
            static_cast<RECORDER*>(user)->events.push_back(line);
        }

        static void connect_failed(NETWORK_MANAGER&, const char* host, uint16_t port, int8_t error, void* user)
        {
            static_cast<RECORDER*>(user)->events.push_back("connect failed " + std::string(host) + " " +
                                                           std::to_string(port) + " " + std::to_string(error));
        }

        // Every callback of the manager, except the message callbacks.
        void attach(NETWORK_MANAGER& manager)
        {
            manager.connect_callback = connect;
            manager.disconnect_callback = disconnected;
            manager.removed_callback = removed;
            // One pointer serves the connect, disconnect and removed callbacks. The manager still
            // calls the last two while it is destroyed, so the recorder has to outlive it.
            manager.callback_user = this;
            manager.connect_failed_callback = connect_failed;
            manager.connect_failed_user = this;
        }

        void attach_pings(NETWORK_MANAGER& manager)
        {
            manager.ping_callback = ping;
            manager.ping_user = this;
        }

        size_t count(const std::string& event) const
        {
            size_t n = 0;
            for (const std::string& line : events)
                n += line == event;
            return n;
        }
    };

    // Standard output of this process, into a file while it lives.
    class STDOUT_CAPTURE
    {
    public:
        STDOUT_CAPTURE()
        {
            // Text still buffered belongs to the output before the capture. Unless it is flushed
            // first, it would end up in the file.
            std::fflush(stdout);
            saved = dup(1);
            file = std::tmpfile();
            dup2(fileno(file), 1);
        }
        ~STDOUT_CAPTURE()
        {
            restore();
            std::fclose(file);
        }

        std::string text()
        {
            // Ends the capture before reading: the restore flushes what stdio still holds into the
            // file, which the read below would otherwise miss. Output after this call is no longer
            // captured.
            restore();
            std::string out;
            std::rewind(file);
            char chunk[4096];
            size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                out.append(chunk, n);
            return out;
        }

    private:
        void restore()
        {
            // After text() has restored the output, the destructor calls this again, and the -1
            // makes the second call do nothing.
            if (saved < 0)
                return;
            std::fflush(stdout);
            dup2(saved, 1);
            ::close(saved);
            saved = -1;
        }

        int saved = -1;
        std::FILE* file = nullptr;
    };

    // Sets the test clock for the test's lifetime.
    struct TEST_CLOCK
    {
        // The clock is shared by the whole process, so two of these must not overlap: the first to
        // be destroyed would clear the clock for the other.
        explicit TEST_CLOCK(uint64_t start) { host::set_test_clock(start); }
        ~TEST_CLOCK() { host::clear_test_clock(); }
        void advance(uint64_t ms) { host::advance_test_clock(ms); }
    };

    // A body: the u16 id then raw bytes, in the given order.
    inline std::string body(uint16_t id, const std::string& rest = {}, uint8_t order = 1)
    {
        return u16(id, order) + rest;
    }

    // A NETWORK_MESSAGE holding id and rest as its body.
    inline void fill(NETWORK_MESSAGE& message, uint16_t id, const std::string& rest = {})
    {
        message << id;
        // An empty rest writes nothing, which leaves a body of the two id bytes alone.
        if (!rest.empty())
            message.write_data_block(reinterpret_cast<const uint8_t*>(rest.data()), int64_t(rest.size()));
    }

    // A manager connected out to a raw peer, recording every callback.
    struct OUTGOING
    {
        explicit OUTGOING(uint8_t stop = 1, uint8_t no_protocol = 1, int peer_receive_buffer = 0)
            : listener(peer_receive_buffer), manager(stop, no_protocol)
        {
            // Attached before the connect, so that "connect 1" is the first event. later_events
            // relies on this when it skips one entry.
            recorder.attach(manager);
            recorder.attach_pings(manager);
            connection = manager.connect(LOOPBACK, listener.port, RECORDER::message, &recorder);
            EXPECT_TRUE(connection);
            peer = listener.accept_one();
        }

        PUMP pump() { return pump_of({&manager}); }
        PUMP send_only()
        {
            // Leaves out the monitor pass, so nothing is read, no ping is queued and no idle limit
            // is checked while a test drains the queue. The function refers to this fixture and
            // must not outlive it.
            return [this] { manager.monitor_send(); };
        }

        bool send(uint16_t id, const std::string& rest = {}, uint8_t encrypted = 0)
        {
            NETWORK_MESSAGE message;
            fill(message, id, rest);
            message.encrypted = encrypted;
            return manager.send(connection, message, nullptr, nullptr, 0);
        }

        // The events after the connect.
        std::vector<std::string> later_events() const
        {
            return std::vector<std::string>(recorder.events.begin() + 1, recorder.events.end());
        }

        // Members are destroyed in reverse order, so the manager goes before the recorder, which
        // still has to take the events of the manager's destruction. The listener stands before
        // the manager because the constructor needs its port for the connect.
        RECORDER recorder;
        RAW_LISTENER listener;
        NETWORK_MANAGER manager;
        NETWORK_CONNECTION connection;
        RAW_SOCKET peer;
    };
}
