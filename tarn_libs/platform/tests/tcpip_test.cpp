// The TCP socket on loopback: connect results, time-outs, non-blocking
// transfers, peer loss without SIGPIPE, and the host helpers. No DNS: names
// other than "localhost" go through an injected resolver.
#include "tarn_libs/platform/code/tcpip.h"
#include "testing/held_port.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using HX_SOCKET::TCPIP_SOCKET;

namespace
{
    constexpr const char* LOOPBACK = "127.0.0.1";

    // A listener of our own on a free port.
    struct LISTENER
    {
        TCPIP_SOCKET socket;
        uint16_t port = 0;

        // Port 0 lets the system choose a free port, so tests running side by side do not collide.
        // The port can be read only after listen has bound the socket.
        LISTENER()
        {
            EXPECT_EQ(socket.listen(0), TCPIP_SOCKET::OK);
            port = socket.get_local_port();
            EXPECT_NE(port, 0);
        }

        // Accepting is non-blocking: poll a bounded number of times.
        std::unique_ptr<TCPIP_SOCKET> accept_one()
        {
            // 500 tries with 2 ms between them give the connection about a second to appear.
            for (int i = 0; i < 500; ++i)
            {
                // The accepted socket arrives as a raw pointer, and the unique_ptr takes over its
                // deletion.
                if (TCPIP_SOCKET* accepted = socket.accept())
                    return std::unique_ptr<TCPIP_SOCKET>(accepted);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Nothing came within the time. A caller has to check for null before using the
            // result.
            return nullptr;
        }
    };

    // A listener with a backlog of 0 that never accepts, its queue filled
    // by raw connections: further SYNs are dropped, so a connect waits.
    struct BLACK_HOLE
    {
        int listener = -1;
        uint16_t port = 0;
        std::vector<int> fillers;

        // The order matters: the listener is bound to a port chosen by the system, the port is
        // read back, and only then can the fillers connect to it.
        BLACK_HOLE()
        {
            listener = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
            ::listen(listener, 0);
            // bind was given port 0, so the real port is known only from getsockname. It is
            // written into the same address that the fillers then use.
            socklen_t size = sizeof where;
            getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size);
            port = ntohs(where.sin_port);
            for (int i = 0; i < 4; ++i)
            {
                // Non-blocking, because the connections that no longer fit in the queue would
                // otherwise hold up the constructor itself.
                const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                ::connect(filler, reinterpret_cast<sockaddr*>(&where), sizeof where);
                fillers.push_back(filler);
            }
            // Gives the loopback handshakes time to fill the queue before a test starts to
            // measure.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        // The fillers must stay open until here, as their connections are what occupies the queue.
        ~BLACK_HOLE()
        {
            for (int filler : fillers)
                ::close(filler);
            ::close(listener);
        }
    };

    int32_t failing_resolver(const char*, uint32_t&) { return -1; }

    // Knows a single made-up name and fails for the others, so that a test can have both outcomes
    // with one resolver and no network.
    int32_t loopback_resolver(const char* name, uint32_t& address)
    {
        if (std::strcmp(name, "patch.invalid") != 0)
            return -1;
        address = htonl(INADDR_LOOPBACK);
        return 0;
    }

    // Replaces the process-wide resolver for the length of a block. Restoring it in the destructor
    // also covers a test that returns early from a failed ASSERT.
    struct RESOLVER_SCOPE
    {
        TCPIP_SOCKET::RESOLVER previous;
        explicit RESOLVER_SCOPE(TCPIP_SOCKET::RESOLVER resolver) : previous(TCPIP_SOCKET::set_resolver(resolver)) {}
        ~RESOLVER_SCOPE() { TCPIP_SOCKET::set_resolver(previous); }
    };

    // Asks the system for the flags of the descriptor, so the answer does not rest on what the
    // socket object believes.
    bool is_non_blocking(const TCPIP_SOCKET& socket)
    {
        return (fcntl(socket.get_socket_reference(), F_GETFL) & O_NONBLOCK) != 0;
    }

    // The first receive result other than "try again", within a bounded wait.
    int32_t first_receive_result(TCPIP_SOCKET& socket)
    {
        unsigned char buffer[16];
        int32_t result = 0;
        // A result of 0 means there is nothing to read yet. The loop ends with the first byte
        // count or error, or after about a second with 0.
        for (int i = 0; i < 1000 && result == 0; ++i)
        {
            result = socket.receive(buffer, sizeof buffer);
            if (result == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return result;
    }

    // Receives until n bytes arrived or the bounded wait ends.
    std::string receive_exactly(TCPIP_SOCKET& socket, size_t n)
    {
        std::string got;
        unsigned char buffer[256];
        for (int i = 0; i < 1000 && got.size() < n; ++i)
        {
            // Up to 256 bytes are accepted at a time whatever n is, so bytes sent beyond n can
            // show up in the result too.
            const int32_t count = socket.receive(buffer, sizeof buffer);
            if (count < 0)
                break;
            if (count == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(count));
        }
        return got;
    }
}

TEST(TcpipSocket, ConnectsNonBlockingAndCarriesBytesBothWays)
{
    LISTENER listener;
    // Once as a dotted address and once as a name, since both have to end at the same loopback
    // address.
    for (const char* host : {LOOPBACK, "localhost"})
    {
        TCPIP_SOCKET client;
        ASSERT_EQ(client.connect(host, listener.port, 1), TCPIP_SOCKET::OK) << host;
        EXPECT_TRUE(client.is_open());
        EXPECT_TRUE(is_non_blocking(client));
        EXPECT_STREQ(client.get_host(), host);
        EXPECT_EQ(client.get_address(), htonl(INADDR_LOOPBACK)) << "network byte order";
        EXPECT_EQ(client.get_port(), listener.port);

        // The connect above can succeed before anyone accepts, because the system completes the
        // handshake and keeps the connection in the listener's queue.
        std::unique_ptr<TCPIP_SOCKET> server = listener.accept_one();
        ASSERT_NE(server, nullptr);
        EXPECT_TRUE(server->is_open());
        EXPECT_TRUE(is_non_blocking(*server)) << "an accepted socket takes the listener's options";
        EXPECT_EQ(server->get_address(), htonl(INADDR_LOOPBACK));

        const unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
        EXPECT_EQ(client.send(hello, 5), 5);
        EXPECT_EQ(receive_exactly(*server, 5), "hello");
        // Only three of the five bytes are sent, so the count given must be followed and not the
        // size of the array.
        EXPECT_EQ(server->send(hello, 3), 3);
        EXPECT_EQ(receive_exactly(client, 3), "hel");
    }
    EXPECT_EQ(listener.socket.accept(), nullptr) << "nothing waiting on a non-blocking listener";
}

TEST(TcpipSocket, BlockingConnectWithoutTimeOutEndsNonBlocking)
{
    LISTENER listener;
    TCPIP_SOCKET client;
    // A time-out of 0 selects the plain blocking connect. The socket must still be switched to
    // non-blocking afterwards, or later receives would wait.
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 0), TCPIP_SOCKET::OK);
    EXPECT_TRUE(is_non_blocking(client));
}

TEST(TcpipSocket, ConnectFailuresReportTheirCodeAndLeaveTheSocketClosed)
{
    // Through this resolver "nowhere.invalid" is unknown and "patch.invalid" is the loopback
    // address, so the cases can reach both the lookup and the connect.
    RESOLVER_SCOPE scope(loopback_resolver);
    // Nothing listens there, and no other test can take it meanwhile.
    const hx_testing::HELD_PORT closed;
    ASSERT_NE(closed.port, 0);
    const uint16_t refused = closed.port;
    // The same refusal gives two codes. A positive time-out waits on a connect already started and
    // learns of it later, giving SOCKET_FAILED; with 0 or less the connect call itself fails,
    // giving CONNECT_FAILED.
    struct CASE
    {
        const char* host;
        uint16_t port;
        int32_t timeout;
        int32_t expected;
        const char* why;
    } cases[] = {
        {"nowhere.invalid", 80, 1, TCPIP_SOCKET::HOST_NOT_FOUND, "an unresolvable name"},
        {nullptr, 80, 1, TCPIP_SOCKET::HOST_NOT_FOUND, "no name at all"},
        {"patch.invalid", refused, 1, TCPIP_SOCKET::SOCKET_FAILED, "refused while waiting (SO_ERROR)"},
        {"patch.invalid", refused, 0, TCPIP_SOCKET::CONNECT_FAILED, "refused, blocking connect"},
        {"patch.invalid", refused, -3, TCPIP_SOCKET::CONNECT_FAILED, "a negative time-out is blocking"},
    };
    for (const CASE& c : cases)
    {
        TCPIP_SOCKET client;
        EXPECT_EQ(client.connect(c.host, c.port, c.timeout), c.expected) << c.why;
        EXPECT_FALSE(client.is_open()) << c.why;
        // After a failed connect a send must report -1 as well, since no connection is there to
        // carry it.
        EXPECT_EQ(client.send(reinterpret_cast<const unsigned char*>("x"), 1), -1) << c.why;
    }
}

TEST(TcpipSocket, ResolverCanBeReplacedAndRestored)
{
    {
        // Lives only in this inner block, so the resolver from before is back in place for the
        // second lookup.
        RESOLVER_SCOPE scope(failing_resolver);
        // A start value that no lookup here would produce, which makes a write on failure visible.
        uint32_t address = 7;
        EXPECT_EQ(TCPIP_SOCKET::get_host_addr(address, LOOPBACK), TCPIP_SOCKET::HOST_NOT_FOUND);
        EXPECT_EQ(address, 7u) << "left alone on failure";
    }
    uint32_t address = 0;
    EXPECT_EQ(TCPIP_SOCKET::get_host_addr(address, LOOPBACK), TCPIP_SOCKET::OK);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
}

TEST(TcpipSocket, ConnectTimesOutWhenThePeerNeverAnswers)
{
    BLACK_HOLE hole;
    TCPIP_SOCKET client;
    // The steady clock is not moved by changes of the system time, which could spoil the measured
    // wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.connect(LOOPBACK, hole.port, 1), TCPIP_SOCKET::TIMED_OUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A little under the second asked for, to allow for rounding in the wait and the clocks.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    // Far below the kernel's own give-up (about two minutes), far above
    // what a busy machine adds to the second asked for.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_FALSE(client.is_open());
}

namespace
{
    // Does nothing but has to exist: the default action of SIGALRM ends the process, and an
    // ignored signal would not interrupt the wait.
    void ignore_alarm(int) {}
}

TEST(TcpipSocket, SignalsDuringTheWaitNeitherFailNorShortenIt)
{
    BLACK_HOLE hole;
    struct sigaction action{};
    action.sa_handler = ignore_alarm;  // no SA_RESTART: poll sees EINTR
    struct sigaction previous{};
    sigaction(SIGALRM, &action, &previous);
    // First after 50 ms and then every 50 ms, so about twenty signals fall into the one-second
    // wait. If each of them began the full second anew, the wait would not end while the timer
    // runs.
    itimerval every_50ms{{0, 50000}, {0, 50000}};
    setitimer(ITIMER_REAL, &every_50ms, nullptr);

    TCPIP_SOCKET client;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = client.connect(LOOPBACK, hole.port, 1);
    const auto waited = std::chrono::steady_clock::now() - start;

    // The timer is stopped before the old handler returns; in the other order an alarm could still
    // meet the default action. The checks come after both steps, when the process is back in its
    // normal state.
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(result, TCPIP_SOCKET::TIMED_OUT);
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(30));
}

TEST(TcpipSocket, ReceiveAndSendReportEmptyThenPeerLossWithoutSigpipe)
{
    LISTENER listener;
    TCPIP_SOCKET client;
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 1), TCPIP_SOCKET::OK);
    std::unique_ptr<TCPIP_SOCKET> server = listener.accept_one();
    ASSERT_NE(server, nullptr);

    unsigned char buffer[16];
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 0) << "nothing to read yet";
    // For the system's own recv a 0 can mean that the peer has closed, so a request for no bytes
    // must not be taken for that.
    EXPECT_EQ(client.receive(buffer, 0), 0) << "an empty read is not the peer closing";
    EXPECT_TRUE(client.is_open());

    // Destroying the accepted socket closes its end. The client learns of it with its next receive
    // and then closes itself, which is why the later calls give -1 as well.
    server.reset();  // the peer closes
    EXPECT_EQ(first_receive_result(client), -1);
    EXPECT_FALSE(client.is_open());
    EXPECT_EQ(client.send(buffer, 4), -1);
    EXPECT_EQ(client.receive(buffer, 4), -1);
}

TEST(TcpipSocket, WritingToAVanishedPeerReportsLossInsteadOfRaisingSigpipe)
{
    // SIGPIPE at its default action would end this process.
    LISTENER listener;
    TCPIP_SOCKET client;
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 1), TCPIP_SOCKET::OK);
    // Accepted and closed at once, so the client is left writing to a peer that is gone.
    listener.accept_one().reset();
    std::vector<unsigned char> block(4096, 0x5A);
    int32_t result = 0;
    // The first sends can still succeed, because the system takes the bytes before the peer's
    // answer arrives. The loop therefore goes on until a send fails, at most 1000 times.
    for (int i = 0; i < 1000 && result >= 0; ++i)
    {
        result = client.send(block.data(), static_cast<int32_t>(block.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(client.is_open());
}

TEST(TcpipSocket, FullSendBufferAsksToTryAgainAndKeepsTheConnection)
{
    LISTENER listener;
    TCPIP_SOCKET client;
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 1), TCPIP_SOCKET::OK);
    std::unique_ptr<TCPIP_SOCKET> server = listener.accept_one();
    ASSERT_NE(server, nullptr);
    // Small buffers on both sides fill up sooner. The server socket stays open but is never read,
    // so the data has nowhere to go.
    const int small = 4096;
    setsockopt(client.get_socket_reference(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(server->get_socket_reference(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    std::vector<unsigned char> block(16384, 0xA5);
    int32_t result = 1;
    int64_t total = 0;
    // At most 4096 blocks of 16 KB, 64 MB in all, so the loop ends even if the buffers never
    // filled.
    for (int i = 0; i < 4096 && result > 0; ++i)
    {
        result = client.send(block.data(), static_cast<int32_t>(block.size()));
        // A send may take only part of a block, so the total adds what was taken; 0 and -1 do not
        // count.
        total += result > 0 ? result : 0;
    }
    EXPECT_EQ(result, 0) << "after " << total << " bytes";
    EXPECT_TRUE(client.is_open());
    EXPECT_GT(total, 0);
}

TEST(TcpipSocket, ListenOnAPortInUseFailsToBind)
{
    LISTENER first;
    TCPIP_SOCKET second;
    // The first listener holds the port for the whole test, so the second bind must fail and leave
    // its socket closed.
    EXPECT_EQ(second.listen(first.port), TCPIP_SOCKET::BIND_FAILED);
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.accept(), nullptr) << "not listening";
}

TEST(TcpipSocket, DescriptorsAbove1023AreWaitedFor)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit only as far as the hard limit allows, which needs no special rights.
    // If that is still below 1100, the test cannot reach the high numbers and is skipped.
    if (limit.rlim_cur < 1100)
    {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max < 1100 ? limit.rlim_max : 1100;
        setrlimit(RLIMIT_NOFILE, &raised);
        if (raised.rlim_cur < 1100)
            HX_SKIP_WITHOUT_FIXTURE("cannot open 1100 descriptors here");
    }
    // Made before the numbers are used up, so that the client is the socket that gets a high one.
    LISTENER listener;
    std::vector<int> fillers;
    const int null_file = open("/dev/null", O_RDONLY);
    for (int i = 0; i < 1100; ++i)
    {
        // dup returns the lowest free number, so the loop fills the gaps from below. It stops at
        // 1030, and the client's socket then lands above 1023, the highest descriptor that an
        // fd_set for select can hold.
        const int copy = dup(null_file);
        if (copy < 0 || copy >= 1030)
        {
            if (copy >= 0)
                ::close(copy);
            break;
        }
        fillers.push_back(copy);
    }
    TCPIP_SOCKET client;
    const int32_t result = client.connect(LOOPBACK, listener.port, 1);
    // Read before close, after which the socket no longer has this number.
    const int descriptor = client.get_socket_reference();
    client.close();
    // Everything is released and the limit restored before the checks, so a failure here leaves no
    // shortage of descriptors to other tests.
    for (int filler : fillers)
        ::close(filler);
    ::close(null_file);
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_GE(descriptor, 1024);
    EXPECT_EQ(result, TCPIP_SOCKET::OK);
}

TEST(TcpipSocket, HostHelpers)
{
    struct CASE
    {
        const char* dotted;
        // The size includes the terminator: 5 leaves room for the four characters "192." and the
        // closing zero.
        int32_t size;
        const char* expected;
    } cases[] = {
        {"10.0.0.1", 16, "10.0.0.1"},
        {"192.168.0.1", 16, "192.168.0.1"},
        {"255.255.255.255", 16, "255.255.255.255"},
        {"192.168.0.1", 5, "192."},  // the size is honoured
    };
    for (const CASE& c : cases)
    {
        in_addr address{};
        inet_pton(AF_INET, c.dotted, &address);
        char text[20];
        // Filled with letters, so the text compares equal only if ip_to_str writes the terminator
        // itself.
        std::memset(text, 'x', sizeof text);
        TCPIP_SOCKET::ip_to_str(address.s_addr, text, c.size);
        EXPECT_STREQ(text, c.expected);
    }

    char name[100];
    ASSERT_EQ(TCPIP_SOCKET::get_host_name(name), TCPIP_SOCKET::OK);
    EXPECT_GT(std::strlen(name), 0u);
}

TEST(TcpipSocket, ReconnectingAnOpenSocketReleasesTheFirstConnection)
{
    LISTENER listener;
    TCPIP_SOCKET client;
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 1), TCPIP_SOCKET::OK);
    // Holds the server end of the first connection, which is the place where its closing can be
    // seen.
    std::unique_ptr<TCPIP_SOCKET> first = listener.accept_one();
    // Connects again without a close in between. The old descriptor has to be closed on the way,
    // or it would stay open with nothing left to refer to it.
    ASSERT_EQ(client.connect(LOOPBACK, listener.port, 1), TCPIP_SOCKET::OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first_receive_result(*first), -1) << "the first connection was closed, not leaked";
}
