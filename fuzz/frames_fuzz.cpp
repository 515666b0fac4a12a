// The network manager's receiving side, bytes in and messages out: a peer
// of plain sockets sends the input on a fresh loopback connection and
// closes; the manager (a connecting client, as the launcher is) cuts
// frames, answers system messages, checks trailers, decrypts and delivers,
// and must drop the connection once the peer is gone.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/network/network_manager.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
    int listener = -1;
    uint16_t port = 0;
    NETWORK_MANAGER* managers[2] = {};

    void open_listener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            ::listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0)
            hx_fuzz::fail("no loopback listener", std::to_string(errno));
        port = ntohs(where.sin_port);
    }

    // Reads every delivered message to its end, as a handler would.
    void delivered(NETWORK_MANAGER&, NETWORK_CONNECTION, NETWORK_MESSAGE& message, void*)
    {
        uint8_t byte = 0;
        int64_t read = 0;
        while (message >> byte)
            if (++read > message.get_length())
                hx_fuzz::fail("a delivered message reads past its length", std::to_string(read));
    }

    void pump(NETWORK_MANAGER& manager)
    {
        manager.monitor();
        manager.monitor_send();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    open_listener();
    // The launcher's client: with the key-exchange protocol; and one that
    // refuses echoed reply callbacks and speaks no protocol.
    managers[0] = new NETWORK_MANAGER(0, 0);
    managers[1] = new NETWORK_MANAGER(1, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    NETWORK_MANAGER& manager = *managers[data[0] & 1];
    ++data;
    --size;

    NETWORK_CONNECTION connection = manager.connect("127.0.0.1", port, delivered, nullptr);
    if (!connection)
        hx_fuzz::fail("no connection over loopback", std::to_string(port));
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0)
        hx_fuzz::fail("the connection was not accepted", std::to_string(errno));
    fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK);
    // Reset rather than linger: no TIME_WAIT pile-up over millions of runs.
    const linger reset{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);

    size_t sent = 0;
    for (int rounds = 0; sent < size && rounds < 100000; ++rounds)
    {
        const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<size_t>(n);
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;  // the manager dropped the connection already
        else
            pump(manager);
    }
    shutdown(peer, SHUT_WR);

    // The manager reads everything the peer sent, then sees it gone.
    bool dropped = false;
    for (int rounds = 0; rounds < 20000 && !dropped; ++rounds)
    {
        pump(manager);
        dropped = manager.get_number_of_connections() == 0;
        if (!dropped && rounds > 100)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::close(peer);
    if (!dropped)
        hx_fuzz::fail("the connection outlived its closed peer", std::to_string(size) + " bytes sent");
    connection = NETWORK_CONNECTION();
    manager.process_dead_sockets(1);
    return 0;
}
