// ARCHIVE_RECEIVER alone, with a fake owner in place of the engine and real
// folders: an archive fed in parts (held in the buffer or in a part file)
// or as a stream, fresh or resumed from bytes an earlier start kept, is
// installed; a failure reaches the owner as code, cause and what; counts
// that do not fit are refused without a failure set; a cancel seen through
// the owner stops the unpack and keeps the bytes for the next start. The
// unpack runs on its own threads, so these run under ThreadSanitizer too.
#include "autopatch/shared/code/archive_receiver.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/tests/add_on_fixtures.h"
#include "autopatch/shared/tests/patch_server_fixture.h"

#include "tarn_libs/modules/code/misc/crc32.h"
#include "testing/tar_builder.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
    namespace fs = std::filesystem;
    using END = ARCHIVE_RECEIVER::END;
    using autopatch_test::add_ons_root;
    using autopatch_test::downloads_folder;
    using autopatch_test::random_bytes;

    struct FAILURE
    {
        int32_t code;
        std::string cause;
        std::string what;  // "" for the archive under way
    };

    // The engine's part of the contract, recorded. is_cancelled is asked on
    // the unpack's threads as well.
    class FAKE_OWNER final : public ARCHIVE_RECEIVER_OWNER
    {
    public:
        void set_error(AUTOPATCH_ERROR_CODE code, const std::string& cause, const char* what) override
        {
            failures.push_back({code, cause, what ? what : ""});
            code_set = code;
        }
        int32_t error() const override { return code_set; }
        bool is_cancelled() const override { return cancel.load(); }
        uint32_t now() const override { return 1000; }
        void publish_current(ADD_ON* node) override { published.push_back(node); }
        void tell(const char* line) override { told.push_back(line); }

        std::vector<FAILURE> failures;
        int32_t code_set = AUTOPATCH_ERROR_NONE;
        std::atomic<bool> cancel{false};
        std::vector<ADD_ON*> published;
        std::vector<std::string> told;
    };

    uint32_t crc_of(const std::string& bytes, size_t from = 0, size_t to = std::string::npos)
    {
        to = std::min(to, bytes.size());
        return crc32_update(0, reinterpret_cast<const uint8_t*>(bytes.data()) + from, to - from);
    }

    const std::string DATA = random_bytes(2600000, 3);
    const std::string MARKER = "version\n\t3\n";

    std::string archive_of(const std::string& tar)
    {
        return tar_builder::gzip(tar, 1);
    }
    const std::string& good_archive()
    {
        static const std::string archive = archive_of(tar_builder::file("defaults.cfg", MARKER) +
                                                      tar_builder::file("data.bin", DATA) + tar_builder::end());
        return archive;
    }

    class ArchiveReceiver : public ::testing::Test
    {
    protected:
        hx_testing::FRESH_HOME home;
        FAKE_OWNER owner;
        std::unique_ptr<ADD_ON> node = addon_fixtures::make_misc("pack", 3);
        std::string archive;

        void use(const std::string& bytes)
        {
            archive = bytes;
            node->size = static_cast<uint32_t>(bytes.size());
        }

        // Bytes [from, to) as a server sends them: parts of part_size, each
        // in chunks of chunk_size, every count checked as the engine checks
        // it. Stops at the first part that is not kept.
        void send_parts(ARCHIVE_RECEIVER& receiver, size_t from, size_t to, size_t part_size, size_t chunk_size)
        {
            receiver.new_request();
            for (size_t part = from; part < to; part += part_size)
            {
                const size_t part_end = std::min(part + part_size, to);
                for (size_t chunk = part; chunk < part_end; chunk += chunk_size)
                {
                    const size_t chunk_end = std::min(chunk + chunk_size, part_end);
                    const auto length = static_cast<uint32_t>(chunk_end - chunk);
                    const auto remaining = static_cast<uint32_t>(archive.size() - chunk_end);
                    ASSERT_TRUE(receiver.begin_part());
                    ASSERT_EQ(receiver.refuse_chunk(length, remaining), "");
                    ASSERT_TRUE(receiver.take_chunk(reinterpret_cast<const uint8_t*>(archive.data()) + chunk, length));
                    receiver.expect(archive.size());
                }
                const uint32_t part_bytes = receiver.part_received();
                ASSERT_TRUE(receiver.end_part(crc_of(archive, part, part_end))) << "part at " << part;
                const auto remaining = static_cast<uint32_t>(archive.size() - part_end);
                if (remaining != 0)
                {
                    ASSERT_EQ(receiver.refuse_kept_part(part_bytes, remaining), "");
                }
                receiver.unpack_held_part();
            }
        }

        // The rest of the archive from what the receiver holds, as a raw
        // stream read in pieces of piece bytes.
        void send_stream(ARCHIVE_RECEIVER& receiver, size_t piece, size_t cancel_at = std::string::npos)
        {
            const uint32_t held = receiver.held();
            receiver.new_request();
            receiver.offer_stream(static_cast<uint32_t>(archive.size() - held));
            receiver.expect(archive.size());
            receiver.set_streaming(true);
            uint8_t* buffer = receiver.stream_buffer();
            ASSERT_NE(buffer, nullptr);
            size_t at = held;
            while (receiver.stream_left() > 0)
            {
                if (at >= cancel_at)
                    owner.cancel = true;
                const auto count = static_cast<uint32_t>(std::min({piece, size_t{receiver.buffer_size()},
                                                                   size_t{receiver.stream_left()}}));
                std::memcpy(buffer, archive.data() + at, count);
                ASSERT_TRUE(receiver.take_stream_bytes(buffer, count));
                at += count;
            }
            EXPECT_EQ(at, archive.size());
            receiver.set_streaming(false);
        }

        END finish(ARCHIVE_RECEIVER& receiver)
        {
            receiver.expect_crc(crc_of(good_archive()));
            receiver.close_file();
            return receiver.finish();
        }

        std::string installed(const char* name) const
        {
            const std::string path = add_ons_root() + "/pack/" + name;
            return hx_testing::path_exists(path) ? hx_testing::read_file(path) : "(missing)";
        }
        bool staging_left() const { return hx_testing::path_exists(add_ons_root() + "/.pack.staging"); }
    };

    TEST_F(ArchiveReceiver, InstallsAnArchiveFedInPartsOrAsAStream)
    {
        use(good_archive());
        struct CASE
        {
            const char* why;
            size_t kept_before;  // whole parts an earlier start kept (0: none)
            bool stream;
            size_t part_size;  // or the stream's pieces
            size_t chunk_size;
        } const cases[] = {
            {"parts held in the receive buffer, several chunks each", 0, false, 262144, 65536},
            {"parts larger than the receive buffer go on in the part file", 0, false, 1500000, 400000},
            {"one chunk per part", 0, false, 700000, 700000},
            {"a stream in pieces that do not divide it", 0, true, 300001, 0},
            {"parts resumed from what an earlier start kept", 2 * 262144, false, 262144, 65536},
            {"a stream resumed from what an earlier start kept", 3 * 100000, true, 1 << 20, 0},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            fs::remove_all(add_ons_root());
            fs::remove_all(downloads_folder());
            if (c.kept_before != 0)
            {
                // A connection that dropped after some parts: they stay.
                ARCHIVE_RECEIVER earlier(owner);
                ASSERT_TRUE(earlier.start(*node));
                ASSERT_NO_FATAL_FAILURE(send_parts(earlier, 0, c.kept_before, c.kept_before, c.kept_before));
                earlier.give_up();
            }
            ARCHIVE_RECEIVER receiver(owner);
            ASSERT_TRUE(receiver.start(*node));
            EXPECT_TRUE(receiver.first_open());
            ASSERT_EQ(receiver.held(), c.kept_before);
            receiver.asked(owner.now());
            if (c.stream)
                ASSERT_NO_FATAL_FAILURE(send_stream(receiver, c.part_size));
            else
                ASSERT_NO_FATAL_FAILURE(send_parts(receiver, c.kept_before, archive.size(), c.part_size, c.chunk_size));
            EXPECT_EQ(finish(receiver), END::INSTALLED);
            EXPECT_TRUE(owner.failures.empty()) << owner.failures.front().cause;
            EXPECT_EQ(installed("defaults.cfg"), MARKER);
            EXPECT_TRUE(installed("data.bin") == DATA) << "the unpacked data differs";
            EXPECT_FALSE(staging_left());
            // The archive stays with its identity: the owner drops it once
            // the install is recorded.
            EXPECT_TRUE(hx_testing::read_file(downloads_folder() + "/pack.tar.gz") == archive);
            EXPECT_TRUE(hx_testing::path_exists(downloads_folder() + "/pack.tar.gz.id"));
            EXPECT_FALSE(hx_testing::path_exists(downloads_folder() + "/pack.tar.gz.part"));
        }
    }

    // What fails reaches the owner once, as the code, the cause for the log
    // and what failed; the install folder that was there stays as it was.
    TEST_F(ArchiveReceiver, ReportsAFailureThroughItsOwner)
    {
        enum class FAULT
        {
            PART_FILE_REFUSED,  // a chunk that outgrows the buffer has no downloads folder to go to
            PART_CRC,           // the same part fails its check again and again
            DAMAGED,            // one byte changed on the way
            ESCAPING_ENTRY,     // the tar names a file outside the folder
            NO_MARKER,          // the archive lacks the add-on's marker file
            NO_DOWNLOADS,       // a file where the downloads folder goes, which cannot be set aside
        };
        struct CASE
        {
            FAULT fault;
            int32_t code;
            const char* cause_start;
            const char* what;
        } const cases[] = {
            {FAULT::PART_FILE_REFUSED, 6, "the part file pack.tar.gz.part could not be made", ""},
            {FAULT::PART_CRC, 3, "giving up: the part at byte 262144 failed its CRC check 5 times", ""},
            {FAULT::DAMAGED, 3, "the archive's CRC-32 is ", "installing pack version 3"},
            {FAULT::ESCAPING_ENTRY, 6, "", "installing pack version 3"},
            {FAULT::NO_MARKER, 6, "the archive holds no defaults.cfg", "installing pack version 3"},
            {FAULT::NO_DOWNLOADS, 6, "no downloads folder: ", ""},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.cause_start);
            fs::remove_all(add_ons_root());
            fs::remove_all(fs::path(downloads_folder()).parent_path());
            fs::create_directories(add_ons_root() + "/pack");
            hx_testing::write_file(add_ons_root() + "/pack/defaults.cfg", "old");
            // The old install's, with its mark: a person's folder there would
            // be set aside before the archive is asked for.
            hx_testing::write_file(add_ons_root() + "/pack/.installed", "1 2 pack\n");
            owner.failures.clear();
            owner.code_set = AUTOPATCH_ERROR_NONE;
            owner.published.clear();
            use(good_archive());
            switch (c.fault)
            {
            case FAULT::ESCAPING_ENTRY:
                use(archive_of(tar_builder::file("defaults.cfg", MARKER) + tar_builder::file("../escape.txt", "x") +
                               tar_builder::end()));
                break;
            case FAULT::NO_MARKER:
                use(archive_of(tar_builder::file("data.bin", "x") + tar_builder::end()));
                break;
            case FAULT::NO_DOWNLOADS:
                fs::create_directories(fs::path(downloads_folder()).parent_path());
                hx_testing::plant_file_that_stays(downloads_folder());
                break;
            default:
                break;
            }

            auto kept_receiver = std::make_unique<ARCHIVE_RECEIVER>(owner);
            ARCHIVE_RECEIVER& receiver = *kept_receiver;
            const bool started = receiver.start(*node);
            ASSERT_EQ(started, c.fault != FAULT::NO_DOWNLOADS);
            if (!started)
            {
                ASSERT_EQ(owner.published.size(), 1u);
                EXPECT_EQ(owner.published[0], node.get()) << "the record is named for whoever shows it";
            }
            else if (c.fault == FAULT::PART_FILE_REFUSED)
            {
                // The downloads folder goes after the start, and a file that
                // cannot be set aside stands in its place.
                fs::rename(downloads_folder(), downloads_folder() + ".away");
                hx_testing::plant_file_that_stays(downloads_folder());
                receiver.new_request();
                ASSERT_TRUE(receiver.begin_part());
                const uint32_t length = ARCHIVE_RECEIVER::RECEIVE_BUFFER_SIZE + 1;
                EXPECT_FALSE(receiver.take_chunk(reinterpret_cast<const uint8_t*>(archive.data()), length));
            }
            else if (c.fault == FAULT::PART_CRC)
            {
                ASSERT_NO_FATAL_FAILURE(send_parts(receiver, 0, 262144, 262144, 65536));
                for (int attempt = 1; attempt <= ARCHIVE_RECEIVER::PART_RETRY_LIMIT; ++attempt)
                {
                    EXPECT_EQ(owner.failures.size(), 0u) << "failed before the limit, at attempt " << attempt;
                    ASSERT_TRUE(receiver.begin_part());
                    ASSERT_TRUE(receiver.take_chunk(reinterpret_cast<const uint8_t*>(archive.data()) + 262144, 4096));
                    EXPECT_FALSE(receiver.end_part(crc_of(archive, 262144, 262144 + 4096) ^ 1));
                }
                EXPECT_FALSE(receiver.is_open()) << "the download ends at the limit";
            }
            else
            {
                if (c.fault == FAULT::DAMAGED)
                    archive[archive.size() / 2] ^= 0x20;
                ASSERT_NO_FATAL_FAILURE(send_parts(receiver, 0, archive.size(), 262144, 262144));
                receiver.expect_crc(c.fault == FAULT::DAMAGED ? crc_of(good_archive()) : crc_of(archive));
                receiver.close_file();
                EXPECT_EQ(receiver.finish(), END::FAILED);
                EXPECT_FALSE(hx_testing::path_exists(downloads_folder() + "/pack.tar.gz")) << "a bad archive goes";
            }
            ASSERT_EQ(owner.failures.size(), 1u);
            EXPECT_EQ(owner.failures[0].code, c.code);
            EXPECT_EQ(owner.failures[0].cause.rfind(c.cause_start, 0), 0u) << owner.failures[0].cause;
            EXPECT_FALSE(owner.failures[0].cause.empty());
            EXPECT_EQ(owner.failures[0].what, c.what);
            EXPECT_EQ(installed("defaults.cfg"), "old");
            // The run ends with the failure: its receiver gives the install
            // up, and no unpacking folder is left.
            kept_receiver.reset();
            EXPECT_FALSE(staging_left());
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/escape.txt"));
            fs::remove_all(downloads_folder());
        }
    }

    // The install's folders are had before anything is asked for: where
    // the add-ons folder cannot be had (a file that cannot be set aside
    // stands there), the start fails with the cause, before the request.
    // An archive that held nothing goes with its identity; the bytes an
    // earlier start kept stay, and are resumed once the folder can be had.
    TEST_F(ArchiveReceiver, StartsNothingWhereTheInstallsFolderCannotBeHad)
    {
        use(good_archive());
        const std::string root = add_ons_root();
        auto remove_planted = [&] {
            fs::remove_all(root);
            fs::remove(root + ".moved-aside");
            for (int n = 2; n <= 1000; ++n)
                fs::remove(root + ".moved-aside-" + std::to_string(n));
        };
        for (const size_t kept_before : {size_t{0}, size_t{262144}})
        {
            SCOPED_TRACE(kept_before == 0 ? "a fresh download" : "bytes an earlier start kept");
            remove_planted();
            fs::remove_all(downloads_folder());
            if (kept_before != 0)
            {
                ARCHIVE_RECEIVER earlier(owner);
                ASSERT_TRUE(earlier.start(*node));
                ASSERT_NO_FATAL_FAILURE(send_parts(earlier, 0, kept_before, kept_before, kept_before));
            }
            fs::remove_all(root);
            hx_testing::plant_file_that_stays(root);
            owner.failures.clear();
            owner.code_set = AUTOPATCH_ERROR_NONE;
            owner.published.clear();
            {
                ARCHIVE_RECEIVER receiver(owner);
                EXPECT_FALSE(receiver.start(*node));
                EXPECT_FALSE(receiver.is_open());
            }
            ASSERT_EQ(owner.failures.size(), 1u);
            EXPECT_EQ(owner.failures[0].code, AUTOPATCH_ERROR_EXTRACT);
            EXPECT_EQ(owner.failures[0].cause.rfind("the installation's add-ons folder cannot be had: ", 0), 0u)
                << owner.failures[0].cause;
            EXPECT_EQ(owner.failures[0].what, "");
            ASSERT_FALSE(owner.published.empty());
            EXPECT_EQ(owner.published.back(), node.get()) << "the record is named for whoever shows it";
            const std::string kept = downloads_folder() + "/pack.tar.gz";
            EXPECT_EQ(hx_testing::path_exists(kept), kept_before != 0);
            EXPECT_EQ(hx_testing::path_exists(kept + ".id"), kept_before != 0);
            if (kept_before != 0)
            {
                EXPECT_EQ(hx_testing::read_file(kept).size(), kept_before);
            }

            // The folder can be had again: the next start resumes.
            remove_planted();
            owner.failures.clear();
            owner.code_set = AUTOPATCH_ERROR_NONE;
            ARCHIVE_RECEIVER next(owner);
            ASSERT_TRUE(next.start(*node));
            ASSERT_EQ(next.held(), kept_before);
            ASSERT_NO_FATAL_FAILURE(send_parts(next, kept_before, archive.size(), 262144, 65536));
            EXPECT_EQ(finish(next), END::INSTALLED);
            EXPECT_TRUE(owner.failures.empty()) << owner.failures.front().cause;
            EXPECT_TRUE(installed("data.bin") == DATA) << "the unpacked data differs";
        }
    }

    // The marker is the file the next start reads the add-on's version
    // from: an archive that holds a folder of that name is refused as one
    // without it is, for each type's marker, and nothing is installed.
    TEST_F(ArchiveReceiver, RefusesAnArchiveWhoseMarkerIsAFolder)
    {
        struct CASE
        {
            ADD_ON::ADD_ON_TYPE type;
            const char* marker;
            const char* installed_at;  // below the add-ons folder
        } const cases[] = {
            {ADD_ON::ADD_ON_TYPE_APPLICATION, "autopatch.cfg", "client/app_3"},
            {ADD_ON::ADD_ON_TYPE_SKIN, "skin.cfg", "skins/pack"},
            {ADD_ON::ADD_ON_TYPE_MISCELLANEOUS, "defaults.cfg", "pack"},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.marker);
            fs::remove_all(add_ons_root());
            fs::remove_all(downloads_folder());
            owner.failures.clear();
            owner.code_set = AUTOPATCH_ERROR_NONE;
            node = addon_fixtures::make(c.type, "pack", 3);
            use(archive_of(tar_builder::folder(c.marker) + tar_builder::file(std::string(c.marker) + "/version", MARKER) +
                           tar_builder::file("data.bin", "x") + tar_builder::end()));
            ARCHIVE_RECEIVER receiver(owner);
            ASSERT_TRUE(receiver.start(*node));
            ASSERT_NO_FATAL_FAILURE(send_parts(receiver, 0, archive.size(), 262144, 262144));
            receiver.expect_crc(crc_of(archive));
            receiver.close_file();
            EXPECT_EQ(receiver.finish(), END::FAILED);
            ASSERT_EQ(owner.failures.size(), 1u);
            EXPECT_EQ(owner.failures[0].code, AUTOPATCH_ERROR_EXTRACT);
            EXPECT_EQ(owner.failures[0].cause,
                      std::string("the archive holds no ") + c.marker + " file, only a folder of that name");
            EXPECT_EQ(owner.failures[0].what, "installing pack version 3");
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/" + c.installed_at)) << "it was installed";
            for (const auto& item : fs::recursive_directory_iterator(add_ons_root()))
                EXPECT_EQ(item.path().string().find(".staging"), std::string::npos) << item.path();
        }
    }

    // Counts that do not fit the archive are the owner's to report (the
    // server is at fault, not the download): the receiver says why and
    // sets nothing.
    TEST_F(ArchiveReceiver, RefusesCountsThatDoNotFit)
    {
        use(good_archive());
        const auto size = static_cast<uint32_t>(archive.size());
        struct STEP
        {
            uint32_t length;
            uint32_t remaining;
        };
        struct CASE
        {
            const char* why_start;
            std::vector<STEP> chunks;  // the last is refused
        } const cases[] = {
            {"it makes the archive ", {{10, size}}},
            // Within the archive's size, but no fewer left than before.
            {"it sends 10 bytes and says ", {{10, size - 20}, {10, size - 20}}},
            {"it sends 0 bytes and says ", {{10, size - 20}, {0, size - 19}}},
            {"16 chunks in a row of the part at byte 0 brought no byte",
             std::vector<STEP>(ARCHIVE_RECEIVER::EMPTY_CHUNK_LIMIT, STEP{0, size})},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why_start);
            fs::remove_all(downloads_folder());
            ARCHIVE_RECEIVER receiver(owner);
            ASSERT_TRUE(receiver.start(*node));
            receiver.new_request();
            ASSERT_TRUE(receiver.begin_part());
            for (size_t i = 0; i + 1 < c.chunks.size(); ++i)
            {
                ASSERT_EQ(receiver.refuse_chunk(c.chunks[i].length, c.chunks[i].remaining), "") << i;
                ASSERT_TRUE(receiver.take_chunk(reinterpret_cast<const uint8_t*>(archive.data()), c.chunks[i].length));
            }
            const std::string why = receiver.refuse_chunk(c.chunks.back().length, c.chunks.back().remaining);
            EXPECT_EQ(why.rfind(c.why_start, 0), 0u) << why;
        }
        // Parts kept in a row without a byte while bytes remain.
        ARCHIVE_RECEIVER receiver(owner);
        ASSERT_TRUE(receiver.start(*node));
        receiver.new_request();
        for (int i = 1; i < ARCHIVE_RECEIVER::EMPTY_PART_LIMIT; ++i)
            EXPECT_EQ(receiver.refuse_kept_part(0, size), "") << i;
        EXPECT_EQ(receiver.refuse_kept_part(0, size).rfind("5 parts in a row brought no byte", 0), 0u);
        EXPECT_TRUE(owner.failures.empty());
    }

    // A shut-down seen through the owner: the unpack stops, what still
    // arrives is dropped without a failure, nothing is installed and the
    // bytes kept so far are resumed by the next start.
    TEST_F(ArchiveReceiver, StopsAtACancelSeenThroughItsOwner)
    {
        use(good_archive());
        struct CASE
        {
            const char* why;
            bool stream;
        } const cases[] = {
            {"in the middle of a stream", true},
            {"before the end of an archive fed in parts", false},
        };
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.why);
            fs::remove_all(add_ons_root());
            fs::remove_all(downloads_folder());
            owner.cancel = false;
            {
                ARCHIVE_RECEIVER receiver(owner);
                ASSERT_TRUE(receiver.start(*node));
                if (c.stream)
                    ASSERT_NO_FATAL_FAILURE(send_stream(receiver, 65536, archive.size() / 2));
                else
                {
                    ASSERT_NO_FATAL_FAILURE(send_parts(receiver, 0, archive.size(), 262144, 65536));
                    owner.cancel = true;
                }
                EXPECT_EQ(finish(receiver), END::STOPPED);
            }
            EXPECT_TRUE(owner.failures.empty()) << owner.failures.front().cause;
            EXPECT_FALSE(staging_left());
            EXPECT_FALSE(hx_testing::path_exists(add_ons_root() + "/pack"));
            const std::string kept = hx_testing::read_file(downloads_folder() + "/pack.tar.gz");
            EXPECT_GE(kept.size(), c.stream ? archive.size() / 2 : archive.size());
            EXPECT_TRUE(archive.compare(0, kept.size(), kept) == 0) << "the kept bytes are the archive's first";

            // The next start.
            owner.cancel = false;
            ARCHIVE_RECEIVER next(owner);
            ASSERT_TRUE(next.start(*node));
            ASSERT_EQ(next.held(), kept.size());
            if (kept.size() < archive.size())
            {
                ASSERT_NO_FATAL_FAILURE(send_stream(next, 1 << 20));
            }
            EXPECT_EQ(finish(next), END::INSTALLED);
            EXPECT_TRUE(installed("data.bin") == DATA);
            EXPECT_TRUE(owner.failures.empty());
        }
    }
}
