// The unpack on its own thread: bytes handed over in pieces of any size
// come out unpacked in order with the archive's CRC; an unpack that lags
// holds no more than its fixed buffers; a failure shows once drained.
#include "autopatch/shared/code/unpack_pipe.h"
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "tarn_libs/modules/code/misc/crc32.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace
{
    using namespace autopatch_test;

    // The stream's stop test, seen from the unpack's thread: where it runs,
    // and a gate that holds it until the test opens it.
    struct STOP_PROBE
    {
        std::mutex lock;
        std::condition_variable opened;
        bool gate_open = true;
        bool blocked = false;
        std::atomic<host::TASK_ID> thread{0};
        std::atomic<int> checks{0};

        static bool check(void* user)
        {
            STOP_PROBE& probe = *static_cast<STOP_PROBE*>(user);
            probe.thread = host::current_task();
            ++probe.checks;
            std::unique_lock<std::mutex> hold(probe.lock);
            probe.blocked = !probe.gate_open;
            probe.opened.wait(hold, [&] { return probe.gate_open; });
            probe.blocked = false;
            return false;
        }
        void open()
        {
            std::lock_guard<std::mutex> hold(lock);
            gate_open = true;
            opened.notify_all();
        }
        bool is_blocked()
        {
            std::lock_guard<std::mutex> hold(lock);
            return blocked;
        }
    };

    bool never(void*) { return false; }
    bool always(void*) { return true; }

    class UnpackPipe : public ::testing::Test
    {
    protected:
        hx_testing::FRESH_HOME home;

        void SetUp() override
        {
            large = random_bytes((UNPACK_PIPE::BUFFER_COUNT + 1) * UNPACK_PIPE::BUFFER_SIZE + 12345, 11);
            text = std::string(2 * UNPACK_PIPE::BUFFER_SIZE, 'q');
            archive = hx_testing::read_file(
                make_archive("pipe", {{"skin.cfg", "x"}, {"large.bin", large}, {"text.txt", text}}));
            ASSERT_GT(archive.size(), (UNPACK_PIPE::BUFFER_COUNT + 1) * UNPACK_PIPE::BUFFER_SIZE);
            target_path = hx_testing::make_temp_dir("pipe_target");
            target.set_path(target_path.c_str());
        }

        const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(archive.data()); }

        std::string large, text, archive, target_path;
        DISK_MANAGER target;
    };

    TEST_F(UnpackPipe, UnpacksInOrderWhateverThePieces)
    {
        struct CASE
        {
            size_t piece;
            bool crc_known;
        } const cases[] = {
            {1, false},  // byte by byte: each joins the last buffer
            {777, false},
            {65536, true},
            {UNPACK_PIPE::BUFFER_SIZE, true},
            {UNPACK_PIPE::BUFFER_SIZE + 3, true},  // larger than a buffer: split, its CRC computed
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.piece);
            std::filesystem::remove_all(target_path);
            std::filesystem::create_directories(target_path);
            target.set_path(target_path.c_str());
            STOP_PROBE probe;
            TAR_STREAM stream(target, archive.size());
            stream.stop = STOP_PROBE::check;
            stream.stop_user = &probe;
            {
                UNPACK_PIPE pipe(stream, never, nullptr);
                ASSERT_TRUE(pipe.running());
                // Byte by byte only over the first part: the rest in larger
                // pieces keeps the test short.
                size_t at = 0;
                while (at < archive.size())
                {
                    const size_t piece = std::min(at < 100000 ? c.piece : std::max<size_t>(c.piece, 65536),
                                                  archive.size() - at);
                    const uint32_t crc = crc32_update(0, bytes() + at, piece);
                    ASSERT_TRUE(pipe.push(bytes() + at, piece, c.crc_known ? &crc : nullptr, archive.size()));
                    at += piece;
                }
                ASSERT_TRUE(pipe.drain());
                EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::NONE);
            }
            EXPECT_NE(probe.thread.load(), host::current_task()) << "unpacked on the caller's thread";
            EXPECT_EQ(stream.crc(), crc32_update(0, bytes(), archive.size()));
            EXPECT_EQ(stream.bytes_fed(), archive.size());
            EXPECT_TRUE(stream.finish());
            EXPECT_EQ(hx_testing::read_file(target_path + "/large.bin"), large);
            EXPECT_EQ(hx_testing::read_file(target_path + "/text.txt"), text);
        }
    }

    // While the unpack is held still, the bytes taken in stop at its fixed
    // buffers: the caller waits (here: gives up) instead of memory growing.
    // Once the unpack goes on, the rest follows and all of it unpacks.
    TEST_F(UnpackPipe, ALaggingUnpackHoldsNoMoreThanItsBuffers)
    {
        STOP_PROBE probe;
        probe.gate_open = false;
        TAR_STREAM stream(target, archive.size());
        stream.stop = STOP_PROBE::check;
        stream.stop_user = &probe;
        UNPACK_PIPE pipe(stream, always, nullptr);
        // Opened on every way out, before the pipe joins its thread.
        struct OPEN_AT_END
        {
            STOP_PROBE& probe;
            ~OPEN_AT_END() { probe.open(); }
        } open_at_end{probe};
        ASSERT_TRUE(pipe.running());
        const size_t piece = 65536;
        size_t taken = 0;
        while (taken < archive.size() && pipe.push(bytes() + taken, std::min(piece, archive.size() - taken), nullptr,
                                                   archive.size()))
            taken += std::min(piece, archive.size() - taken);
        EXPECT_LE(taken, UNPACK_PIPE::BUFFER_COUNT * UNPACK_PIPE::BUFFER_SIZE);
        EXPECT_GE(taken, (UNPACK_PIPE::BUFFER_COUNT - 1) * UNPACK_PIPE::BUFFER_SIZE);
        ASSERT_LT(taken, archive.size()) << "the archive must be larger than the buffers";
        ASSERT_TRUE(pump_until([&] { return probe.is_blocked(); }, [] {}));

        probe.open();
        while (taken < archive.size())
        {
            const size_t count = std::min(piece, archive.size() - taken);
            // Waits for room now that the unpack goes on.
            while (!pipe.push(bytes() + taken, count, nullptr, archive.size()))
                tarn_sleep(1);
            taken += count;
        }
        while (!pipe.drain())
            tarn_sleep(1);
        EXPECT_EQ(stream.crc(), crc32_update(0, bytes(), archive.size()));
        EXPECT_TRUE(stream.finish());
        EXPECT_EQ(hx_testing::read_file(target_path + "/large.bin"), large);
    }

    // Damaged gzip data is seen once the bytes are fed; every byte still
    // counts into the CRC.
    TEST_F(UnpackPipe, AFailureShowsOnceDrained)
    {
        std::string bad = archive;
        for (size_t i = bad.size() / 3; i < bad.size() / 3 + 64; ++i)
            bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        TAR_STREAM stream(target, bad.size());
        UNPACK_PIPE pipe(stream, never, nullptr);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bad.data());
        ASSERT_TRUE(pipe.push(data, bad.size(), nullptr, bad.size()));
        ASSERT_TRUE(pipe.drain());
        EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::UNZIP);
        EXPECT_EQ(stream.crc(), crc32_update(0, data, bad.size()));
        EXPECT_EQ(stream.bytes_fed(), bad.size());
    }
}
