// The network manager with threads: other threads queue sends and read the
// connection list while the driving thread runs its passes, with partial
// writes handing frames back to the queue; every frame arrives once and in
// the order each sender queued it.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/tests/network/network_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace
{
    using namespace net_test;

    constexpr int SENDERS = 3;
    constexpr uint32_t PER_SENDER = 400;

    TEST(NetworkManagerThreads, SendsFromOtherThreadsArriveOnceAndInOrder)
    {
        OUTGOING out(1, 1, 8192);  // no handshake: any thread may send
        NETWORK_MANAGER& manager = out.manager;
        RAW_SOCKET& peer = out.peer;
        int small = 8192;
        setsockopt(out.connection->socket->get_socket_reference(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);

        std::atomic<bool> stop{false};
        std::atomic<int> partial_passes{0};
        // The round limits only end a test that has failed; a busy machine
        // under ThreadSanitizer needs many rounds to move every frame.
        std::thread driver([&] {
            for (int i = 0; i < 1000000 && !stop; ++i)
            {
                manager.monitor();
                if (manager.monitor_send())
                    ++partial_passes;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });

        std::vector<std::thread> senders;
        for (int s = 0; s < SENDERS; ++s)
            senders.emplace_back([&, s] {
                const std::string padding(size_t(3000 * (s + 1)), char('a' + s));
                for (uint32_t n = 0; n < PER_SENDER; ++n)
                {
                    NETWORK_CONNECTION mine = manager.get_connection(0);
                    NETWORK_MESSAGE message;
                    message << uint16_t(1000 + s);
                    message << n;
                    message.write_data_block(reinterpret_cast<const uint8_t*>(padding.data()), int64_t(padding.size()));
                    EXPECT_TRUE(mine && manager.send(mine, message, nullptr, nullptr, 0));
                    EXPECT_EQ(manager.get_number_of_connections(), 1);
                    manager.is_send_waiting();
                }
            });
        for (std::thread& sender : senders)
            sender.join();

        // Read everything on this thread; check each sender's sequence.
        std::map<uint16_t, uint32_t> next;
        size_t frames = 0;
        for (int rounds = 0; rounds < 300000 && frames < SENDERS * PER_SENDER; ++rounds)
        {
            peer.poll();
            while (std::optional<std::string> message = peer.take_frame())
            {
                const uint16_t id = read_u16(*message, 17);
                if (id == 30000)
                    continue;
                ASSERT_GE(id, 1000);
                ASSERT_LT(id, 1000 + SENDERS);
                EXPECT_EQ(read_u32(*message, 19), next[id]) << "sender " << id - 1000;
                next[id] = read_u32(*message, 19) + 1;
                ++frames;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        stop = true;
        driver.join();
        EXPECT_EQ(frames, size_t(SENDERS) * PER_SENDER);
        EXPECT_GT(partial_passes.load(), 0) << "frames were handed back to the queue at least once";
        EXPECT_FALSE(manager.is_send_waiting());
    }

    TEST(NetworkManagerThreads, SendingWhileTheConnectionIsDropped)
    {
        OUTGOING out;
        NETWORK_MANAGER& manager = out.manager;
        NETWORK_CONNECTION& connection = out.connection;

        std::atomic<bool> refused{false};
        std::thread sender([&] {
            // Until send sees the socket closed by the driving thread.
            for (int i = 0; i < 200000 && !refused; ++i)
            {
                NETWORK_MESSAGE message;
                message << uint16_t(1000);
                if (!manager.send(connection, message, nullptr, nullptr, 0))
                    refused = true;
                else if (i % 64 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out.peer.close();
        for (int i = 0; i < 100000 && !refused; ++i)
        {
            manager.monitor();
            manager.monitor_send();
        }
        sender.join();
        EXPECT_TRUE(refused);
        manager.monitor_send();
        EXPECT_EQ(out.recorder.count("disconnect 0"), 1u);
        EXPECT_TRUE(connection->dead);
        EXPECT_FALSE(manager.is_send_waiting()) << "the dead connection's frames were discarded";
    }
}
