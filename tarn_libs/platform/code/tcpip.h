// One IPv4 TCP socket: connecting with an optional time-out, listening and
// accepting, sending and receiving without blocking, and the host helpers.
#pragma once

#include <atomic>
#include <cstdint>

namespace HX_SOCKET
{
    class TCPIP_SOCKET
    {
    public:
        // Result codes of connect and listen.
        enum : int32_t
        {
            OK = 0,
            CONNECT_FAILED = 1,      // blocking connect failed
            SOCKET_FAILED = 2,       // no socket, or the wait or the connection failed
            HOST_NOT_FOUND = 3,
            HOST_NAME_UNAVAILABLE = 4,
            TIMED_OUT = 5,
            LISTEN_FAILED = 6,
            BIND_FAILED = 9
        };

        // Option bits, applied after a connect, a listen or an accept.
        enum : uint32_t
        {
            OPTION_NON_BLOCKING = 0x1,
            OPTION_KEEP_ALIVE = 0x2,
            OPTION_LINGER = 0x4,  // 10 seconds
            OPTION_DEBUG = 0x8    // kept as a bit only: SO_DEBUG needs privileges here
        };
        static constexpr uint32_t DEFAULT_OPTIONS = OPTION_NON_BLOCKING | OPTION_DEBUG;
        static constexpr int32_t LISTEN_QUEUE_LENGTH = 2048;

        // Name look-up: 0 with the IPv4 address in network byte order. Tests
        // put their own in place of the system's.
        using RESOLVER = int32_t (*)(const char* name, uint32_t& address);

        TCPIP_SOCKET();
        ~TCPIP_SOCKET();
        TCPIP_SOCKET(const TCPIP_SOCKET&) = delete;
        TCPIP_SOCKET& operator=(const TCPIP_SOCKET&) = delete;

        // timeout_seconds >= 1 waits at most that long without blocking
        // beyond it; below 1 connects blocking. The socket is non-blocking
        // afterwards.
        int32_t connect(const char* host, uint16_t port, int32_t timeout_seconds);
        int32_t listen(uint16_t port);
        // A new open socket owned by the caller, or null (not listening, or
        // nothing waiting).
        TCPIP_SOCKET* accept();

        // Bytes moved (possibly fewer than asked), 0 to try again later, -1
        // once the connection is lost (the socket is then closed).
        int32_t send(const unsigned char* data, int32_t length);
        int32_t receive(unsigned char* data, int32_t length);

        // Waits at most timeout_ms until receive has something to report
        // (bytes, or the connection's end): true then; false after the
        // time-out or on a closed socket.
        bool wait_readable(int32_t timeout_ms);

        void close();

        // When set, a timed connect stops waiting (TIMED_OUT) once the flag
        // is non-zero; it is looked at every 100 ms.
        const std::atomic<uint8_t>* cancel_flag = nullptr;

        int get_socket_reference() const { return descriptor; }
        bool is_open() const { return open != 0; }
        // The peer's IPv4 address in network byte order, and its port.
        uint32_t get_address() const { return address; }
        uint16_t get_port() const { return port; }
        const char* get_host() const { return host_name; }
        // The local port of a listening socket (useful after listen(0)).
        uint16_t get_local_port() const;

        static int32_t get_host_name(char* name);  // name holds at least 100 bytes
        static int32_t get_host_addr(uint32_t& address, const char* name);
        // The dotted form of a network-order address, within size bytes.
        static void ip_to_str(uint32_t address, char* text, int32_t size);

        // Null puts the system's resolver back; returns the previous one.
        static RESOLVER set_resolver(RESOLVER resolver);

    private:
        int32_t create_socket();
        void apply_socket_options();
        void close_descriptor();

        int descriptor = -1;
        // Read by threads that queue sends while the driving thread may
        // close the socket.
        std::atomic<uint8_t> open{0};
        uint32_t option_bits = DEFAULT_OPTIONS;
        int32_t listen_queue_length = LISTEN_QUEUE_LENGTH;
        char* host_name = nullptr;
        uint32_t address = 0;
        uint16_t port = 0;
    };
}
