// The TCP socket over the host socket service.
#include "tarn_libs/platform/code/tcpip.h"

#include "host/sockets.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace HX_SOCKET
{
    namespace
    {
        // Opens, uses and closes one TCP descriptor per object, turning the host layer's negative
        // errno answers into the class's own codes. connect, listen and accept set open to 1 once
        // the descriptor is ready, and send, receive, wait_readable and get_local_port check that
        // flag first. A hard error in send or receive closes the socket, so both then answer -1
        // until a new connect. Names are looked up through one process-wide resolver, held in this
        // atomic, that set_resolver can swap.
        std::atomic<TCPIP_SOCKET::RESOLVER> installed_resolver{nullptr};

        int32_t resolve(const char* name, uint32_t& address)
        {
            if (!name)
                return -EINVAL;
            // Loaded once, so the pointer tested is the pointer called even when set_resolver
            // swaps it in between.
            TCPIP_SOCKET::RESOLVER resolver = installed_resolver.load();
            return resolver ? resolver(name, address) : host::resolve_ipv4(name, address);
        }

        int32_t milliseconds(int32_t seconds)
        {
            // Widened before multiplying: 2147484 seconds gives 2147484000, which no longer fits
            // int32_t and becomes INT32_MAX.
            const int64_t ms = int64_t(seconds) * 1000;
            return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
        }
    }

    TCPIP_SOCKET::TCPIP_SOCKET() = default;

    TCPIP_SOCKET::~TCPIP_SOCKET()
    {
        close();
        delete[] host_name;
    }

    // Returns the resolver installed before, so a caller can put it back; null brings back
    // host::resolve_ipv4.
    TCPIP_SOCKET::RESOLVER TCPIP_SOCKET::set_resolver(RESOLVER resolver)
    {
        return installed_resolver.exchange(resolver);
    }

    int32_t TCPIP_SOCKET::create_socket()
    {
        return host::tcp_create(descriptor) == 0 ? OK : SOCKET_FAILED;
    }

    // Leaves open alone, because connect and listen also call it on descriptors that never reached
    // open = 1.
    void TCPIP_SOCKET::close_descriptor()
    {
        host::tcp_close(descriptor);
        descriptor = -1;
    }

    // Failures are ignored as the original did; SO_DEBUG is never set
    // because it needs CAP_NET_ADMIN and only feeds kernel tracing.
    void TCPIP_SOCKET::apply_socket_options()
    {
        host::tcp_set_linger(descriptor, (option_bits & OPTION_LINGER) != 0, 10);
        host::tcp_set_keep_alive(descriptor, (option_bits & OPTION_KEEP_ALIVE) != 0);
        host::tcp_set_non_blocking(descriptor, (option_bits & OPTION_NON_BLOCKING) != 0);
    }

    // Success is recorded only at the end: a failure after create_socket closes the descriptor and
    // leaves open at 0. An earlier connection is gone even when the new one fails.
    int32_t TCPIP_SOCKET::connect(const char* host, uint16_t port, int32_t timeout_seconds)
    {
        close();  // a second connect must not leak the first descriptor

        uint32_t resolved = 0;
        if (resolve(host, resolved) != 0)
            return HOST_NOT_FOUND;
        const int32_t created = create_socket();
        if (created != OK)
            return created;

        // With a timeout below 1 the connect blocks; otherwise the descriptor is made
        // non-blocking, so the waiting can be done in the loop below.
        const bool timed = timeout_seconds >= 1;
        if (timed)
            host::tcp_set_non_blocking(descriptor, true);

        const int32_t status = host::tcp_connect(descriptor, resolved, port);
        if (status != 0)
        {
            if (timed)
            {
                // A refusal reported at once leaves nothing in SO_ERROR, so
                // only a connection under way is waited for.
                if (status != -EINPROGRESS && status != -EINTR)
                {
                    close_descriptor();
                    return SOCKET_FAILED;
                }
                // Waited for in short slices, so that a program that is
                // ending need not sit out the whole time-out.
                const int32_t total_ms = milliseconds(timeout_seconds);
                int32_t waited_ms = 0;
                int32_t ready = 0;
                // The flag is read before each slice. A cancel leaves ready at 0 and is therefore
                // reported as TIMED_OUT. A one-second timeout makes at most ten slices of 100 ms.
                while (waited_ms < total_ms && !(cancel_flag && cancel_flag->load(std::memory_order_relaxed)))
                {
                    // The last slice is cut to what remains, so waited_ms cannot pass total_ms or
                    // overflow: for a total of INT32_MAX it is 47 ms.
                    const int32_t slice = std::min<int32_t>(100, total_ms - waited_ms);
                    ready = host::tcp_wait_writable(descriptor, slice);
                    if (ready != 0)
                        break;
                    waited_ms += slice;
                }
                if (ready == 0)
                {
                    close_descriptor();
                    return TIMED_OUT;
                }
                // A connect that failed also makes the descriptor writable, so the pending error
                // tells success from refusal.
                if (ready < 0 || host::tcp_pending_error(descriptor) != 0)
                {
                    close_descriptor();
                    return SOCKET_FAILED;
                }
            }
            else
            {
                // An interrupted blocking connect goes on in the background;
                // wait for its outcome rather than report a failure.
                const bool finished = status == -EINTR && host::tcp_wait_writable(descriptor, -1) > 0 &&
                                      host::tcp_pending_error(descriptor) == 0;
                if (!finished)
                {
                    close_descriptor();
                    return CONNECT_FAILED;
                }
            }
        }

        // Also undoes the temporary non-blocking mode of a timed connect, unless
        // OPTION_NON_BLOCKING asks for it.
        apply_socket_options();
        delete[] host_name;
        host_name = nullptr;
        const size_t length = std::strlen(host);
        host_name = new char[length + 1];
        std::memcpy(host_name, host, length + 1);
        open = 1;
        address = resolved;
        this->port = port;
        return OK;
    }

    int32_t TCPIP_SOCKET::listen(uint16_t port)
    {
        close();
        const int32_t created = create_socket();
        if (created != OK)
            return created;
        apply_socket_options();
        if (host::tcp_bind_any(descriptor, port) != 0)
        {
            close_descriptor();
            return BIND_FAILED;
        }
        if (host::tcp_listen(descriptor, listen_queue_length) != 0)
        {
            close_descriptor();
            return LISTEN_FAILED;
        }
        open = 1;
        return OK;
    }

    // Returns a new socket that the caller must delete, or null when this one is not open or
    // nothing was accepted. It inherits option_bits, which must be copied before
    // apply_socket_options reads them.
    TCPIP_SOCKET* TCPIP_SOCKET::accept()
    {
        if (!open)
            return nullptr;
        int accepted = -1;
        uint32_t peer_address = 0;
        uint16_t peer_port = 0;
        if (host::tcp_accept(descriptor, accepted, peer_address, peer_port) != 0)
            return nullptr;
        TCPIP_SOCKET* socket = new TCPIP_SOCKET;
        socket->descriptor = accepted;
        socket->option_bits = option_bits;
        socket->address = peer_address;
        socket->port = peer_port;
        socket->apply_socket_options();
        socket->open = 1;
        return socket;
    }

    // Returns the number of bytes taken, which may be less than length, so the caller must send
    // the rest; 0 means try later and -1 means the socket is closed.
    int32_t TCPIP_SOCKET::send(const unsigned char* data, int32_t length)
    {
        if (!open)
            return -1;
        if (length <= 0)
            return 0;
        const int64_t sent = host::tcp_send(descriptor, data, static_cast<size_t>(length));
        if (sent >= 0)
            return static_cast<int32_t>(sent);
        // A full buffer or an interrupted call is "try again later", never
        // a lost connection.
        if (sent == -EAGAIN || sent == -EWOULDBLOCK || sent == -EINTR)
            return 0;
        close();
        return -1;
    }

    int32_t TCPIP_SOCKET::receive(unsigned char* data, int32_t length)
    {
        if (!open)
            return -1;
        // recv of 0 bytes returns 0, which would read as the peer closing.
        if (length <= 0)
            return 0;
        const int64_t received = host::tcp_receive(descriptor, data, static_cast<size_t>(length));
        if (received > 0)
            return static_cast<int32_t>(received);
        // What gets past this test is 0, the peer's orderly close, or a hard error; both end the
        // connection.
        if (received == -EAGAIN || received == -EWOULDBLOCK || received == -EINTR)
            return 0;
        close();
        return -1;
    }

    bool TCPIP_SOCKET::wait_readable(int32_t timeout_ms)
    {
        if (!open)
            return false;
        // A negative timeout becomes 0, a check without waiting. A negative answer counts as
        // readable too, so the receive that follows can report the error.
        return host::tcp_wait_readable(descriptor, timeout_ms < 0 ? 0 : timeout_ms) != 0;
    }

    void TCPIP_SOCKET::close()
    {
        if (!open)
            return;
        close_descriptor();
        delete[] host_name;
        host_name = nullptr;
        open = 0;
    }

    uint16_t TCPIP_SOCKET::get_local_port() const
    {
        return open ? host::tcp_local_port(descriptor) : 0;
    }

    // name must have room for 100 bytes, the size handed on here.
    int32_t TCPIP_SOCKET::get_host_name(char* name)
    {
        return host::get_host_name(name, 100) == 0 ? OK : HOST_NAME_UNAVAILABLE;
    }

    int32_t TCPIP_SOCKET::get_host_addr(uint32_t& address, const char* name)
    {
        // Resolved into a local, so address is untouched when the lookup fails.
        uint32_t resolved = 0;
        if (resolve(name, resolved) != 0)
            return HOST_NOT_FOUND;
        address = resolved;
        return OK;
    }

    void TCPIP_SOCKET::ip_to_str(uint32_t address, char* text, int32_t size)
    {
        if (!text || size <= 0)
            return;
        // Network order: the first byte in memory is the first number.
        unsigned char bytes[4];
        std::memcpy(bytes, &address, 4);
        // The longest text is 15 characters, four three-digit numbers and three dots, so 16 bytes
        // are enough; a smaller size cuts the text but still terminates it.
        std::snprintf(text, static_cast<size_t>(size), "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
    }
}
