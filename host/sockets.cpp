// IPv4 TCP sockets over POSIX and Linux: SOCK_CLOEXEC, MSG_NOSIGNAL, poll.
#include "host/sockets.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host
{
    namespace
    {
        // Call this straight after the failing call, before anything else can change errno. The
        // -EIO fallback keeps the result negative even when errno is 0, so a failure can't read as
        // success.
        int32_t failure() { return errno > 0 ? -errno : -EIO; }

        int32_t set_option(int descriptor, int level, int name, const void* value, socklen_t size)
        {
            return setsockopt(descriptor, level, name, value, size) == 0 ? 0 : failure();
        }

        // address is stored as it is, already in network order, while port is swapped here: 80
        // becomes the bytes 00 50.
        sockaddr_in ipv4(uint32_t address, uint16_t port)
        {
            sockaddr_in where;
            std::memset(&where, 0, sizeof where);
            where.sin_family = AF_INET;
            where.sin_addr.s_addr = address;
            where.sin_port = htons(port);
            return where;
        }
    }

    int32_t tcp_create(int& descriptor)
    {
        descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0)
            return failure();
        const int on = 1;
        const int32_t status = set_option(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // set_option has already turned errno into status, so close can't overwrite the reason.
        // The caller gets -1 and has nothing to close.
        if (status != 0)
        {
            ::close(descriptor);
            descriptor = -1;
        }
        return status;
    }

    int32_t tcp_connect(int descriptor, uint32_t address, uint16_t port)
    {
        const sockaddr_in where = ipv4(address, port);
        return ::connect(descriptor, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 ? 0 : failure();
    }

    namespace
    {
        // poll for one event, resumed after EINTR with the time left.
        int32_t wait_for_event(int descriptor, short events, int32_t timeout_ms)
        {
            using clock = std::chrono::steady_clock;
            const clock::time_point deadline =
                clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
            int wait_ms = timeout_ms < 0 ? -1 : timeout_ms;
            for (;;)
            {
                pollfd entry = {descriptor, events, 0};
                const int ready = poll(&entry, 1, wait_ms);
                // poll also reports errors and hang-ups nobody asked for, so 1 alone doesn't prove
                // that the connection is good.
                if (ready > 0)
                    return 1;
                if (ready == 0)
                    return 0;
                if (errno != EINTR)
                    return failure();
                if (timeout_ms >= 0)
                {
                    // Rounded up because poll counts whole milliseconds: with 2.3 ms left it waits
                    // 3, where 2 could report a time-out early. A deadline already passed gives 0,
                    // one last look without waiting. An endless wait skips this and keeps its -1.
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
                    wait_ms = left > 0 ? static_cast<int>(left) : 0;
                }
            }
        }
    }

    int32_t tcp_wait_writable(int descriptor, int32_t timeout_ms)
    {
        return wait_for_event(descriptor, POLLOUT, timeout_ms);
    }

    int32_t tcp_wait_readable(int descriptor, int32_t timeout_ms)
    {
        // A closed or failed connection counts as readable: the next receive
        // reports it.
        return wait_for_event(descriptor, POLLIN, timeout_ms);
    }

    int32_t tcp_pending_error(int descriptor)
    {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return failure();
        // Reading SO_ERROR also clears it, so a second call gives 0 unless a new error has come
        // in: keep the first answer.
        return -error;
    }

    int32_t tcp_set_non_blocking(int descriptor, bool on)
    {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags < 0)
            return failure();
        // F_SETFL replaces the whole set of status flags, so the others are read first and handed
        // back unchanged.
        const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return fcntl(descriptor, F_SETFL, wanted) == 0 ? 0 : failure();
    }

    int32_t tcp_set_keep_alive(int descriptor, bool on)
    {
        const int value = on ? 1 : 0;
        return set_option(descriptor, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
    }

    int32_t tcp_set_linger(int descriptor, bool on, int seconds)
    {
        linger value;
        value.l_onoff = on ? 1 : 0;
        // On with 0 seconds makes close drop unsent data and reset the connection. Off leaves the
        // system to deliver it after close returns.
        value.l_linger = on ? seconds : 0;
        return set_option(descriptor, SOL_SOCKET, SO_LINGER, &value, sizeof value);
    }

    int32_t tcp_bind_any(int descriptor, uint16_t port)
    {
        const sockaddr_in where = ipv4(htonl(INADDR_ANY), port);
        return bind(descriptor, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 ? 0 : failure();
    }

    int32_t tcp_listen(int descriptor, int backlog)
    {
        return ::listen(descriptor, backlog) == 0 ? 0 : failure();
    }

    uint16_t tcp_local_port(int descriptor)
    {
        sockaddr_in where;
        socklen_t size = sizeof where;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&where), &size) != 0 || where.sin_family != AF_INET)
            return 0;
        return ntohs(where.sin_port);
    }

    int32_t tcp_accept(int listener, int& descriptor, uint32_t& address, uint16_t& port)
    {
        sockaddr_in peer;
        socklen_t size = sizeof peer;
        // On Linux the new socket inherits neither close-on-exec nor non-blocking mode from the
        // listener. The flag sets the first; a caller that wants the second calls
        // tcp_set_non_blocking.
        descriptor = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (descriptor < 0)
            return failure();
        address = peer.sin_addr.s_addr;
        port = ntohs(peer.sin_port);
        return 0;
    }

    int64_t tcp_send(int descriptor, const void* data, size_t length)
    {
        // This may take fewer bytes than length, and the caller sends the rest. MSG_NOSIGNAL turns
        // a write to a closed connection into -EPIPE instead of a signal.
        const ssize_t sent = ::send(descriptor, data, length, MSG_NOSIGNAL);
        return sent >= 0 ? sent : failure();
    }

    int64_t tcp_receive(int descriptor, void* data, size_t length)
    {
        const ssize_t received = recv(descriptor, data, length, 0);
        return received >= 0 ? received : failure();
    }

    void tcp_close(int descriptor)
    {
        // Accepts the -1 that a failed tcp_create or tcp_accept leaves behind.
        if (descriptor < 0)
            return;
        // shutdown acts on the connection itself, so a thread blocked in a receive on it wakes up;
        // close alone would not wake it.
        shutdown(descriptor, SHUT_RDWR);
        ::close(descriptor);
    }

    int32_t resolve_ipv4(const char* name, uint32_t& address)
    {
        if (!name || !*name)
            return -EINVAL;
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // getaddrinfo has its own error codes, not errno values, so its failures all become
        // -ENOENT.
        if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
            return -ENOENT;
        // Copied out before freeaddrinfo releases the list it points into.
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return 0;
    }

    int32_t get_host_name(char* name, size_t size)
    {
        // A size of 0 must be refused, as size - 1 below would wrap round to a huge index.
        if (!name || size == 0)
            return -EINVAL;
        if (gethostname(name, size) != 0)
            return failure();
        name[size - 1] = 0;  // gethostname need not terminate a cut name
        return 0;
    }
}
