// A loopback port kept from every other process for as long as its holder
// lives, for tests that mean to find a port closed, or that go on against a
// server's port after stopping it. Tests run side by side, and a port bound
// and let go at once can be handed to another test's server (which then
// answers in its place) or, inside the ephemeral range, to a connection's
// own end (a connection to it then meets itself and is connected).
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hx_testing
{
    // A socket bound to 127.0.0.1 that never listens. A connection to the
    // port is refused, as on a closed port; no other socket can bind it,
    // with or without SO_REUSEADDR; the system gives it to no bind to port
    // 0 and to no connection as its own end. A test's own server is let in
    // while share(true): the patch server binds with SO_REUSEADDR, and two
    // such sockets may share a port while neither listens. Once the server
    // listens, share(false) closes the port to others again, so that after
    // the server ends there is no moment in which another test's server
    // could be given it.
    class HELD_PORT
    {
    public:
        // wanted 0: a free one the system picks. port stays 0 when it could
        // not be bound (errno says why).
        explicit HELD_PORT(uint16_t wanted = 0)
        {
            fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(wanted);
            socklen_t length = sizeof address;
            // SO_REUSEADDR only for the bind: a port wanted by number may
            // still have connections in TIME_WAIT from an earlier server.
            if (share(true) && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                share(false) && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                port = ntohs(address.sin_port);
        }
        ~HELD_PORT()
        {
            if (fd >= 0)
                close(fd);
        }
        HELD_PORT(const HELD_PORT&) = delete;
        HELD_PORT& operator=(const HELD_PORT&) = delete;

        // True once done.
        bool share(bool shared)
        {
            const int on = shared ? 1 : 0;
            return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
        }

        uint16_t port = 0;

    private:
        int fd = -1;
    };
}
