// The unpack on its own threads, inflating and writing: bytes handed over
// in pieces of any size come out unpacked in order with the archive's CRC;
// an unpack or a writer that lags holds no more than its fixed buffers; a
// failure in either stage shows once drained, with its cause; a stop in
// either stage ends the unpack.
#include "autopatch/shared/code/unpack_pipe.h"
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "tarn_libs/modules/code/misc/crc32.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace
{
    using namespace autopatch_test;

    // A gate a thread waits at while it is shut; the test sees the thread
    // held there and opens it.
    struct GATE
    {
        std::mutex lock;
        std::condition_variable opened;
        bool is_open;
        bool held = false;

        explicit GATE(bool open_at_first) : is_open(open_at_first) {}
        void pass()
        {
            std::unique_lock<std::mutex> hold(lock);
            held = !is_open;
            opened.wait(hold, [&] { return is_open; });
            held = false;
        }
        void shut()
        {
            std::lock_guard<std::mutex> hold(lock);
            is_open = false;
        }
        void open()
        {
            std::lock_guard<std::mutex> hold(lock);
            is_open = true;
            opened.notify_all();
        }
        bool is_blocked()
        {
            std::lock_guard<std::mutex> hold(lock);
            return held;
        }
    };

    // The stream's stop test, seen from the unpack's thread: where it runs,
    // and a gate that holds it until the test opens it.
    struct STOP_PROBE
    {
        GATE gate{true};
        std::atomic<host::TASK_ID> thread{0};
        std::atomic<int> checks{0};

        static bool check(void* user)
        {
            STOP_PROBE& probe = *static_cast<STOP_PROBE*>(user);
            probe.thread = host::current_task();
            ++probe.checks;
            probe.gate.pass();
            return false;
        }
        void open() { gate.open(); }
        bool is_blocked() { return gate.is_blocked(); }
    };

    bool never(void*) { return false; }
    bool always(void*) { return true; }

    // Tells the pipe's two threads apart by their stop checks: the
    // inflating one asks first, before it hands any byte on.
    struct STAGES
    {
        std::atomic<host::TASK_ID> inflating{0};

        bool is_inflating()
        {
            host::TASK_ID none = 0;
            const host::TASK_ID self = host::current_task();
            return inflating.compare_exchange_strong(none, self) || none == self;
        }
    };

    // Holds the writing thread at its stop checks while the gate is shut;
    // counts the inflating thread's checks, which stop once it waits for
    // room.
    struct WRITER_GATE
    {
        STAGES stages;
        GATE gate{false};
        std::atomic<int> inflating_checks{0};

        static bool check(void* user)
        {
            WRITER_GATE& writer = *static_cast<WRITER_GATE*>(user);
            if (writer.stages.is_inflating())
            {
                ++writer.inflating_checks;
                return false;
            }
            writer.gate.pass();
            return false;
        }
        void open() { gate.open(); }
        bool is_blocked() { return gate.is_blocked(); }
    };

    // Opens a held writer's gate only once the pipe is being dropped, on
    // a thread of its own (the drop waits for the writer). Opened before
    // the drop, the writer may write all that was queued before the drop
    // asks it to stop, when the test's thread is kept off its core that
    // long, and nothing is left unwritten to drop.
    struct OPEN_WHEN_DROPPED
    {
        std::thread opener;
        OPEN_WHEN_DROPPED(WRITER_GATE& gate, const UNPACK_PIPE& pipe)
            : opener([&gate, &pipe] {
                  while (!pipe.stop_asked_for_tests())
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  gate.open();
              })
        {
        }
        ~OPEN_WHEN_DROPPED() { opener.join(); }
    };

    // Stops the unpack at the first check of one stage.
    struct STAGE_STOP
    {
        bool in_inflating = true;
        STAGES stages;
        std::atomic<int> stops{0};

        static bool check(void* user)
        {
            STAGE_STOP& stop = *static_cast<STAGE_STOP*>(user);
            if (stop.stages.is_inflating() != stop.in_inflating)
                return false;
            ++stop.stops;
            return true;
        }
    };

    std::vector<std::string> names_in(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    class UnpackPipe : public ::testing::Test
    {
    protected:
        hx_testing::FRESH_HOME home;

        void SetUp() override
        {
            // Larger than every buffer of both stages together; the text
            // inflates to more than all the output buffers from a few KB.
            large = random_bytes(HELD_AT_MOST + UNPACK_PIPE::BUFFER_SIZE + 12345, 11);
            text = std::string(UNPACK_PIPE::OUTPUT_COUNT * UNPACK_PIPE::OUTPUT_SIZE + 777, 'q');
            archive_path = make_archive("pipe", {{"skin.cfg", "x"}, {"large.bin", large}, {"text.txt", text}});
            archive = hx_testing::read_file(archive_path);
            ASSERT_GT(archive.size(), HELD_AT_MOST + UNPACK_PIPE::BUFFER_SIZE);
            target_path = hx_testing::make_temp_dir("pipe_target");
            target.set_path(target_path.c_str());
        }

        const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(archive.data()); }

        void fresh_target()
        {
            std::filesystem::remove_all(target_path);
            std::filesystem::create_directories(target_path);
            target.set_path(target_path.c_str());
        }

        // The archive's bytes held by the pipe at most: its input buffers,
        // and its output buffers filled from about as many (random bytes
        // deflate to a little more than themselves), with a slice in
        // flight.
        static constexpr size_t HELD_AT_MOST = UNPACK_PIPE::BUFFER_COUNT * UNPACK_PIPE::BUFFER_SIZE +
                                               UNPACK_PIPE::OUTPUT_COUNT * UNPACK_PIPE::OUTPUT_SIZE + (256 << 10);

        std::string large, text, archive_path, archive, target_path;
        DISK_MANAGER target;
    };

    TEST_F(UnpackPipe, UnpacksInOrderWhateverThePieces)
    {
        // The plain tar beside the archive: not gzip, so its bytes are
        // copied into the output buffers as they are.
        const std::string plain = hx_testing::read_file(archive_path.substr(0, archive_path.size() - 3));
        ASSERT_GT(plain.size(), large.size() + text.size());
        struct CASE
        {
            size_t piece;
            bool crc_known;
            bool gzip;
        } const cases[] = {
            {1, false, true},  // byte by byte: each joins the last buffer
            {777, false, true},
            {65536, true, true},
            {UNPACK_PIPE::BUFFER_SIZE, true, true},
            {UNPACK_PIPE::BUFFER_SIZE + 3, true, true},  // larger than a buffer: split, its CRC computed
            {1, false, false},
            {UNPACK_PIPE::OUTPUT_SIZE + 5, false, false},  // more than an output buffer at once
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.piece << (c.gzip ? " gzip" : " plain"));
            const std::string& fed = c.gzip ? archive : plain;
            auto fed_bytes = [&] { return reinterpret_cast<const uint8_t*>(fed.data()); };
            fresh_target();
            STOP_PROBE probe;
            TAR_STREAM stream(target, fed.size());
            stream.stop = STOP_PROBE::check;
            stream.stop_user = &probe;
            {
                UNPACK_PIPE pipe(stream, never, nullptr);
                ASSERT_TRUE(pipe.running());
                // Byte by byte only over the first part: the rest in larger
                // pieces keeps the test short.
                size_t at = 0;
                while (at < fed.size())
                {
                    const size_t piece =
                        std::min(at < 100000 ? c.piece : std::max<size_t>(c.piece, 65536), fed.size() - at);
                    const uint32_t crc = crc32_update(0, fed_bytes() + at, piece);
                    ASSERT_TRUE(pipe.push(fed_bytes() + at, piece, c.crc_known ? &crc : nullptr, fed.size()));
                    at += piece;
                }
                ASSERT_TRUE(pipe.drain());
                EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::NONE);
            }
            EXPECT_NE(probe.thread.load(), host::current_task()) << "unpacked on the caller's thread";
            EXPECT_EQ(stream.crc(), crc32_update(0, fed_bytes(), fed.size()));
            EXPECT_EQ(stream.bytes_fed(), fed.size());
            EXPECT_TRUE(stream.finish()) << stream.failure_reason();
            EXPECT_EQ(stream.files_unpacked(), 3u);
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
        probe.gate.shut();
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

    // A writer held still: the inflating stage goes on into its own
    // buffers and then waits, so what is taken in stops at both stages'
    // buffers. Once the writer goes on, all of it unpacks. Dropping the
    // pipe while bytes are inflated but not written leaves a stopped
    // unpack, never one whose halves disagree.
    TEST_F(UnpackPipe, ASlowWriterHoldsNoMoreThanItsBuffers)
    {
        WRITER_GATE gate;
        TAR_STREAM stream(target, archive.size());
        stream.stop = WRITER_GATE::check;
        stream.stop_user = &gate;
        // A push gives up once the inflating stage has made no step while
        // it waited a whole slice: it waits for room then.
        struct STALL
        {
            WRITER_GATE& gate;
            int last = -1;
            static bool seen(void* user)
            {
                STALL& stall = *static_cast<STALL*>(user);
                const int now = stall.gate.inflating_checks.load();
                const bool still = now == stall.last && stall.gate.is_blocked();
                stall.last = now;
                return still;
            }
        } stall{gate};
        {
            // Declared first, so that it waits for its thread after the
            // pipe, opened by that thread, is gone.
            std::optional<OPEN_WHEN_DROPPED> open_when_dropped;
            UNPACK_PIPE pipe(stream, STALL::seen, &stall);
            open_when_dropped.emplace(gate, pipe);
            ASSERT_TRUE(pipe.running());
            const size_t piece = 65536;
            size_t taken = 0;
            while (taken < archive.size() &&
                   pipe.push(bytes() + taken, std::min(piece, archive.size() - taken), nullptr, archive.size()))
                taken += std::min(piece, archive.size() - taken);
            EXPECT_LE(taken, HELD_AT_MOST);
            EXPECT_GE(taken, (UNPACK_PIPE::BUFFER_COUNT - 1) * UNPACK_PIPE::BUFFER_SIZE);
            ASSERT_LT(taken, archive.size()) << "the archive must be larger than the buffers";
            EXPECT_TRUE(gate.is_blocked());
            EXPECT_FALSE(std::filesystem::exists(target_path + "/large.bin")) << "written past the held writer";
        }
        // Dropped with inflated bytes unwritten.
        EXPECT_EQ(stream.failure(), TAR_STREAM::FAILURE::STOPPED);
        EXPECT_FALSE(stream.finish());

        // Again, and the writer goes on this time.
        fresh_target();
        WRITER_GATE again;
        TAR_STREAM whole(target, archive.size());
        whole.stop = WRITER_GATE::check;
        whole.stop_user = &again;
        STALL stall_again{again};
        UNPACK_PIPE pipe(whole, STALL::seen, &stall_again);
        struct OPEN_AT_END
        {
            WRITER_GATE& gate;
            ~OPEN_AT_END() { gate.open(); }
        } open_at_end{again};
        size_t taken = 0;
        while (taken < archive.size() &&
               pipe.push(bytes() + taken, std::min<size_t>(65536, archive.size() - taken), nullptr, archive.size()))
            taken += std::min<size_t>(65536, archive.size() - taken);
        ASSERT_LT(taken, archive.size());
        again.open();
        while (taken < archive.size())
        {
            const size_t count = std::min<size_t>(65536, archive.size() - taken);
            while (!pipe.push(bytes() + taken, count, nullptr, archive.size()))
                tarn_sleep(1);
            taken += count;
        }
        while (!pipe.drain())
            tarn_sleep(1);
        EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::NONE);
        EXPECT_EQ(whole.crc(), crc32_update(0, bytes(), archive.size()));
        EXPECT_TRUE(whole.finish()) << whole.failure_reason();
        EXPECT_EQ(hx_testing::read_file(target_path + "/large.bin"), large);
        EXPECT_EQ(hx_testing::read_file(target_path + "/text.txt"), text);
    }

    // A failure in either stage is seen once the bytes are drained, with
    // its cause; every byte still counts into the CRC, and nothing past the
    // failure is written. Where the tar fails on bytes inflated before the
    // gzip data fails, the tar's failure is the one shown, as on one
    // thread.
    TEST_F(UnpackPipe, AFailureInEitherStageShowsOnceDrained)
    {
        // The plain tar with the header of its second entry damaged, packed
        // again.
        std::string tar = hx_testing::read_file(archive_path.substr(0, archive_path.size() - 3));
        ASSERT_GT(tar.size(), 2048u);
        tar[1024 + 148] = 'X';  // the header's checksum field
        const std::string folder = hx_testing::make_temp_dir("pipe_bad_header");
        hx_testing::write_file(folder + "/bad.tar", tar);
        DISK_MANAGER source;
        source.set_path(folder.c_str());
        ASSERT_TRUE(gzip_file("bad.tar", source));
        const std::string bad_header = hx_testing::read_file(folder + "/bad.tar.gz");

        auto damage = [](std::string bytes, size_t at, size_t count) {
            for (size_t i = at; i < at + count; ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
            return bytes;
        };
        // The gzip trailer's CRC-32: met after the last byte is inflated.
        // Early: within the bytes inflated ahead of a writer that has not
        // yet reached the damaged header.
        const size_t trailer = archive.size() - 8, early = UNPACK_PIPE::OUTPUT_SIZE * 3 / 2;
        struct CASE
        {
            const char* what;
            std::string bytes;
            uint64_t output_limit;  // 0: the default
            TAR_STREAM::FAILURE failure;
            const char* reason;
            bool large_written;  // and the text begun
        } const cases[] = {
            // Everything inflated before the damage is written before the
            // failure shows.
            {"damaged gzip data", damage(archive, trailer, 4), 0, TAR_STREAM::FAILURE::UNZIP, "the gzip data is damaged",
             true},
            {"beyond the output limit", archive, 3 << 20, TAR_STREAM::FAILURE::UNZIP, "unpacks to more than", false},
            {"a damaged tar header", bad_header, 0, TAR_STREAM::FAILURE::REFUSED, "has a damaged header (entry 2)",
             false},
            {"a damaged header, then damaged gzip data", damage(bad_header, early, 64), 0,
             TAR_STREAM::FAILURE::REFUSED, "has a damaged header (entry 2)", false},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.what);
            fresh_target();
            TAR_TOOLS_LIMITS::max_output_bytes = c.output_limit;
            TAR_STREAM stream(target, c.bytes.size());
            {
                UNPACK_PIPE pipe(stream, never, nullptr);
                ASSERT_TRUE(pipe.running());
                const uint8_t* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
                for (size_t at = 0; at < c.bytes.size(); at += 65536)
                    ASSERT_TRUE(pipe.push(data + at, std::min<size_t>(65536, c.bytes.size() - at), nullptr,
                                          c.bytes.size()));
                ASSERT_TRUE(pipe.drain());
                EXPECT_EQ(pipe.failure(), c.failure);
            }
            TAR_TOOLS_LIMITS::max_output_bytes = 0;
            EXPECT_EQ(stream.failure(), c.failure);
            EXPECT_NE(stream.failure_reason().find(c.reason), std::string::npos) << stream.failure_reason();
            EXPECT_EQ(stream.crc(), crc32_update(0, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
            EXPECT_EQ(stream.bytes_fed(), c.bytes.size());
            EXPECT_FALSE(stream.finish());
            EXPECT_EQ(std::filesystem::exists(target_path + "/large.bin") &&
                          hx_testing::read_file(target_path + "/large.bin") == large,
                      c.large_written);
            EXPECT_EQ(std::filesystem::exists(target_path + "/text.txt"), c.large_written);
        }
    }

    // A stop met in either stage ends the unpack there: nothing is written
    // after it, the failure shows as a stop once drained, and the bytes
    // still fed only count into the CRC.
    TEST_F(UnpackPipe, AStopInEitherStageEndsTheUnpack)
    {
        for (const bool in_inflating : {true, false})
        {
            SCOPED_TRACE(in_inflating ? "inflating" : "writing");
            fresh_target();
            STAGE_STOP stop;
            stop.in_inflating = in_inflating;
            TAR_STREAM stream(target, archive.size());
            stream.stop = STAGE_STOP::check;
            stream.stop_user = &stop;
            {
                UNPACK_PIPE pipe(stream, never, nullptr);
                ASSERT_TRUE(pipe.running());
                for (size_t at = 0; at < archive.size(); at += 65536)
                    ASSERT_TRUE(
                        pipe.push(bytes() + at, std::min<size_t>(65536, archive.size() - at), nullptr, archive.size()));
                ASSERT_TRUE(pipe.drain());
                EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::STOPPED);
            }
            EXPECT_GE(stop.stops.load(), 1);
            EXPECT_EQ(stream.failure(), TAR_STREAM::FAILURE::STOPPED);
            EXPECT_EQ(stream.crc(), crc32_update(0, bytes(), archive.size()));
            EXPECT_FALSE(stream.finish());
            // Each stage asks before its first byte goes on.
            EXPECT_TRUE(names_in(target_path).empty());
        }
    }

    // A resumed archive's bytes read again from their file go through
    // both stages before the new ones; a stop ends the read.
    TEST_F(UnpackPipe, AReplayGoesFirstAndAStopEndsIt)
    {
        const size_t held = archive.size() / 2;
        const std::string folder = hx_testing::make_temp_dir("pipe_replay");
        hx_testing::write_file(folder + "/held.tar.gz", archive.substr(0, held));
        DISK_MANAGER downloads;
        downloads.set_path(folder.c_str());
        for (const bool stop_it : {false, true})
        {
            SCOPED_TRACE(stop_it ? "stopped" : "whole");
            fresh_target();
            STAGE_STOP stop;
            stop.in_inflating = false;
            TAR_STREAM stream(target, archive.size());
            if (stop_it)
            {
                stream.stop = STAGE_STOP::check;
                stream.stop_user = &stop;
            }
            UNPACK_PIPE pipe(stream, never, nullptr);
            pipe.push_replay(downloads, "held.tar.gz", held, archive.size());
            ASSERT_TRUE(pipe.push(bytes() + held, archive.size() - held, nullptr, archive.size()));
            ASSERT_TRUE(pipe.drain());
            if (stop_it)
            {
                EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::STOPPED);
                continue;
            }
            EXPECT_EQ(pipe.failure(), TAR_STREAM::FAILURE::NONE);
            EXPECT_EQ(stream.crc(), crc32_update(0, bytes(), archive.size()));
            EXPECT_TRUE(stream.finish()) << stream.failure_reason();
            EXPECT_EQ(hx_testing::read_file(target_path + "/large.bin"), large);
            EXPECT_EQ(hx_testing::read_file(target_path + "/text.txt"), text);
        }
    }
}
