// IPv4 TCP sockets over POSIX. Promises: descriptors are close-on-exec,
// writes never raise SIGPIPE, waits use poll (no descriptor-number limit)
// and resume after EINTR with the time that is left. Failures are negated
// errno values; addresses are IPv4 in network byte order, ports in host
// order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host
{
    // A new TCP socket with SO_REUSEADDR set, into descriptor.
    int32_t tcp_create(int& descriptor);

    // Starts (or, on a blocking socket, makes) a connection. 0 when it is
    // made; -EINPROGRESS while a non-blocking connection is under way.
    int32_t tcp_connect(int descriptor, uint32_t address, uint16_t port);

    // Waits until the descriptor can be written: 1 ready, 0 time-out, or a
    // failure. A negative timeout_ms waits without limit.
    int32_t tcp_wait_writable(int descriptor, int32_t timeout_ms);

    // Waits until bytes (or the peer's close, or an error) can be read: 1
    // ready, 0 time-out, or a failure. A negative timeout_ms waits without
    // limit.
    int32_t tcp_wait_readable(int descriptor, int32_t timeout_ms);

    // The error pending on the socket (SO_ERROR) as a negated errno; 0 when
    // none. A failure to read it is returned the same way.
    int32_t tcp_pending_error(int descriptor);

    int32_t tcp_set_non_blocking(int descriptor, bool on);
    int32_t tcp_set_keep_alive(int descriptor, bool on);
    int32_t tcp_set_linger(int descriptor, bool on, int seconds);

    // Binds to every local address at port (0: any free port).
    int32_t tcp_bind_any(int descriptor, uint16_t port);
    int32_t tcp_listen(int descriptor, int backlog);
    // The port a bound socket was given, or 0.
    uint16_t tcp_local_port(int descriptor);

    // 0 with a new descriptor and the peer's address and port; -EAGAIN when
    // nothing waits on a non-blocking listener.
    int32_t tcp_accept(int listener, int& descriptor, uint32_t& address, uint16_t& port);

    // Bytes moved (0 from tcp_receive: the peer closed), or a failure.
    // Neither ever raises a signal.
    int64_t tcp_send(int descriptor, const void* data, size_t length);
    int64_t tcp_receive(int descriptor, void* data, size_t length);

    // Shuts both directions down and closes the descriptor.
    void tcp_close(int descriptor);

    // The first IPv4 address of name (no IPv6); 0 or a failure.
    int32_t resolve_ipv4(const char* name, uint32_t& address);

    // This machine's host name, always terminated within size bytes.
    int32_t get_host_name(char* name, size_t size);
}
