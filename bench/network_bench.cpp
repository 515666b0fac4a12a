// Framed message throughput between two network managers on loopback
// (building, framing, trailer, queueing, reassembly and delivery) for 1 KB,
// 64 KB and 1 MB messages, against a plain loopback copy of the same bytes
// between two non-blocking sockets driven the same way on one thread.
#include "bench/ratio_reporter.h"
#include "tarn_libs/modules/code/network/network_manager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
    // Bytes moved per iteration, whatever the message size.
    constexpr int64_t BATCH_BYTES = 8 << 20;
    constexpr int32_t OVERHEAD = 5 + 17 + 5;  // frame header, message header, trailer

    int64_t messages_per_batch(int64_t size)
    {
        return BATCH_BYTES / size > 0 ? BATCH_BYTES / size : 1;
    }

    struct COUNTER
    {
        int64_t messages = 0;
        int64_t bytes = 0;
        static void received(NETWORK_MANAGER&, NETWORK_CONNECTION, NETWORK_MESSAGE& message, void* user)
        {
            auto* self = static_cast<COUNTER*>(user);
            ++self->messages;
            self->bytes += message.get_length();
        }
    };

    void managers(benchmark::State& state)
    {
        const int64_t size = state.range(0);
        COUNTER counter;
        NETWORK_MANAGER server(1, 1);
        if (!server.listen(0, COUNTER::received, &counter, nullptr, nullptr, nullptr, nullptr))
        {
            state.SkipWithError("listen failed");
            return;
        }
        NETWORK_MANAGER client(1, 1);
        NETWORK_CONNECTION connection =
            client.connect("127.0.0.1", server.get_listening_port(0), nullptr, nullptr);
        if (!connection)
        {
            state.SkipWithError("connect failed");
            return;
        }
        // Without TCP_NODELAY a stream of small frames waits on delayed
        // acknowledgements (about 100 times slower at 1 KB); the raw copy
        // sets it too, so both measure the copying and the framing.
        int one = 1;
        setsockopt(connection->socket->get_socket_reference(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const std::string body(size_t(size - 2), 'n');
        const int64_t batch = messages_per_batch(size);
        for (auto _ : state)
        {
            const int64_t target = counter.messages + batch;
            int64_t queued = 0;
            while (counter.messages < target)
            {
                if (connection->dead)
                {
                    state.SkipWithError("connection lost");
                    return;
                }
                // Keep a few messages in flight, as a sender of parts does.
                while (queued < batch && queued - (counter.messages - (target - batch)) < 8)
                {
                    NETWORK_MESSAGE message;
                    message << uint16_t(1500);
                    message.write_data_block(reinterpret_cast<const uint8_t*>(body.data()), int64_t(body.size()));
                    client.send(connection, message, nullptr, nullptr, 0);
                    ++queued;
                }
                client.monitor_send();
                server.monitor();
            }
        }
        state.SetBytesProcessed(state.iterations() * batch * (size + OVERHEAD));
    }

    // Two connected loopback sockets, non-blocking.
    bool socket_pair(int& writer, int& reader)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        if (bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length) != 0)
            return false;
        writer = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(writer, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
            return false;
        reader = accept(listener, nullptr, nullptr);
        close(listener);
        int one = 1;
        setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(writer, F_SETFL, O_NONBLOCK);
        fcntl(reader, F_SETFL, O_NONBLOCK);
        return reader >= 0;
    }

    // The same bytes through plain sockets: each message copied into a
    // frame buffer, written, and read into a buffer of the frame's size.
    void raw_copy(benchmark::State& state)
    {
        const int64_t size = state.range(0);
        int writer = -1, reader = -1;
        if (!socket_pair(writer, reader))
        {
            state.SkipWithError("loopback sockets failed");
            return;
        }
        const std::string body(size_t(size), 'n');
        const size_t frame_size = size_t(size + OVERHEAD);
        std::vector<char> out(frame_size), in(frame_size);
        const int64_t batch = messages_per_batch(size);
        for (auto _ : state)
        {
            int64_t written_frames = 0, read_frames = 0;
            size_t out_at = frame_size, in_at = 0;
            while (read_frames < batch)
            {
                if (out_at == frame_size && written_frames < batch)
                {
                    std::memcpy(out.data() + 22, body.data(), body.size());
                    out_at = 0;
                    ++written_frames;
                }
                if (out_at < frame_size)
                {
                    const ssize_t n = send(writer, out.data() + out_at, frame_size - out_at, MSG_NOSIGNAL);
                    if (n > 0)
                        out_at += size_t(n);
                }
                const ssize_t n = recv(reader, in.data() + in_at, frame_size - in_at, 0);
                if (n > 0)
                    in_at += size_t(n);
                if (in_at == frame_size)
                {
                    benchmark::DoNotOptimize(in.data());
                    in_at = 0;
                    ++read_frames;
                }
            }
        }
        close(writer);
        close(reader);
        state.SetBytesProcessed(state.iterations() * batch * int64_t(frame_size));
    }
}

BENCHMARK(managers)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_copy)->Arg(1024)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return hx_bench::run(argc, argv,
                         {
                             {"managers/1024", "raw_copy/1024"},
                             {"managers/65536", "raw_copy/65536"},
                             {"managers/1048576", "raw_copy/1048576"},
                         },
                         hx_bench::SAMPLES);
}
