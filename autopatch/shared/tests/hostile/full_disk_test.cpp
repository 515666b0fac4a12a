// The headless driver on a disk that is full, or fills while it works: a
// small tmpfs mounted over one of its folders in a mount namespace of its
// own (a user namespace too when the tests do not run as root). The run
// must end with the extracting error, say in words which folder is full,
// the system's reason and the room it needs, drop its staging folder at
// once and keep what it downloaded for the next start.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // The command that runs what follows it with a tmpfs of that many
    // bytes mounted on folder, then copies what the run left there to
    // copy_to (the tmpfs goes with its namespace). Empty when this machine
    // allows no such mount.
    std::vector<std::string> on_small_disk(const std::string& folder, uint64_t bytes, const std::string& copy_to)
    {
        std::vector<std::string> command = mount_namespace();
        if (command.empty())
            return {};
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(copy_to);
        const char* script = "mount -t tmpfs -o size=\"$1\" tmpfs \"$0\" || exit 125; folder=$0; out=$2; shift 2; "
                             "\"$@\"; status=$?; cp -a \"$folder/.\" \"$out\"; exit $status";
        for (const std::string& word : {std::string("sh"), std::string("-c"), std::string(script), folder,
                                        std::to_string(bytes), copy_to})
            command.push_back(word);
        return command;
    }

    // The driver of cluster run through wrapper to its end; log: its log.
    DRIVER_RESULT run_wrapped(uint16_t port, const std::string& cluster, const std::vector<std::string>& wrapper,
                              std::string& log)
    {
        DRIVER_RESULT result;
        {
            DRIVER driver(port, cluster, 0, 300, wrapper);
            result = driver.wait();
        }
        log = hx_testing::read_file(driver_root(cluster) + ".log");
        return result;
    }

    bool contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }

    long file_size_of(const std::string& path)
    {
        struct stat info{};
        return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    const std::string SKIN_CFG = "internal_version\n\t3\n";

    TEST(FullDisk, TheRunEndsWithTheFolderTheReasonAndTheRoomAndKeepsWhatItHas)
    {
        HX_REQUIRE_TOOLS("python3", "unshare");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        // Neither compresses: the archive is as large as what it unpacks to.
        const std::string incompressible =
            make_archive("viredudi", {{"skin.cfg", SKIN_CFG}, {"big.bin", random_bytes(600000, 3)}});
        // Unpacks to a thousand times its size.
        const std::string swelling = make_archive(
            "viredudi", {{"skin.cfg", SKIN_CFG}, {"big.bin", std::string(8 << 20, 'q')}, {"rnd.bin", random_bytes(300000, 4)}});
        const std::string small_swelling =
            make_archive("viredudi", {{"skin.cfg", SKIN_CFG}, {"big.bin", std::string(8 << 20, 'q')}});

        enum class FULL
        {
            ROOT,     // the whole per-user folder: add-ons and downloads
            TEMP,     // the temporary folder, where the downloads are
            ADD_ONS,  // the add-ons folder, where the archive unpacks
        };
        struct CASE
        {
            const char* name;
            FULL full;
            uint64_t bytes;
            std::string archive;
            std::string script;  // beside the archive
            bool asked;          // the archive was asked for
            std::string folder_said;
        };
        // A record of size 0 (as an old server sends it) gives nothing to
        // check before: the writes find the disk full.
        const std::string unsized = R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3, "size": 0}]})";
        const std::string sized = R"("validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]})";
        const std::string cluster = "full";
        const CASE cases[] = {
            {"room checked before the archive is asked for", FULL::ROOT, 512 << 10, incompressible,
             R"("part_size": 65536, )" + sized, false, driver_temp(cluster) + "/downloads"},
            {"the archive's write in parts", FULL::TEMP, 256 << 10, incompressible, R"("part_size": 65536, )" + unsized,
             true, driver_temp(cluster) + "/downloads/viredudi.tar.gz"},
            {"the archive's write in a stream", FULL::TEMP, 256 << 10, incompressible, R"("mode": "stream", )" + unsized,
             true, driver_temp(cluster) + "/downloads/viredudi.tar.gz"},
            {"the unpack while parts arrive", FULL::ADD_ONS, 1 << 20, swelling, R"("part_size": 16384, )" + sized, true,
             driver_add_ons(cluster) + "/skins/.viredudi.staging/big.bin"},
            {"the unpack at the archive's end", FULL::ADD_ONS, 1 << 20, small_swelling, sized, true,
             driver_add_ons(cluster) + "/skins/.viredudi.staging/big.bin"},
        };
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::filesystem::remove_all(driver_root(cluster));
            std::filesystem::remove(driver_root(cluster) + ".log");
            const std::string left = hx_testing::temp_home() + "/left" + std::to_string(++run);
            const std::string mounted = c.full == FULL::ROOT   ? driver_root(cluster)
                                        : c.full == FULL::TEMP ? driver_temp(cluster)
                                                               : driver_add_ons(cluster);
            const std::vector<std::string> wrapper = on_small_disk(mounted, c.bytes, left);
            if (wrapper.empty())
                HX_SKIP_WITHOUT_FIXTURE("no tmpfs can be mounted here (neither root nor a user namespace)");

            PATCH_SERVER server(content, R"({"archives": {"viredudi": {"file": ")" + c.archive + R"("}}, )" + c.script + "}");
            ASSERT_NE(server.port, 0);
            std::string log;
            const DRIVER_RESULT result = run_wrapped(server.port, cluster, wrapper, log);
            EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
            EXPECT_TRUE(cause_said_once(log));
            EXPECT_TRUE(contains(log, "Extracting the new files failed.")) << log;
            // The engine's line: the folder, the system's reason, the room.
            EXPECT_TRUE(contains(log, c.folder_said + ": No space left on device")) << log;
            EXPECT_TRUE(contains(log, "bytes (")) << log;
            EXPECT_EQ(!server.events("message", 1400).empty(), c.asked) << log;

            // What is left where the run worked: the folders on the tmpfs as
            // the run left them (copied out), the others as they are.
            const std::string add_ons = c.full == FULL::ADD_ONS ? left
                                        : c.full == FULL::ROOT  ? left + "/add_ons"
                                                                : driver_add_ons(cluster);
            const std::string downloads = (c.full == FULL::TEMP ? left : c.full == FULL::ROOT ? left + "/temp"
                                                                                              : driver_temp(cluster)) +
                                          "/downloads";
            for (const std::string& name : folder_names(add_ons + "/skins"))
                EXPECT_NE(name, ".viredudi.staging") << "the staging folder was left";
            if (!c.asked)
                continue;
            const std::string served = hx_testing::read_file(c.archive);
            const std::string kept = hx_testing::read_file(downloads + "/viredudi.tar.gz");
            EXPECT_FALSE(kept.empty()) << "nothing was kept for the next start";
            EXPECT_EQ(kept, served.substr(0, kept.size())) << "what is kept is not the archive's start";
            EXPECT_GT(file_size_of(downloads + "/viredudi.tar.gz.id"), 0) << "the archive's identity went";
            EXPECT_EQ(file_size_of(downloads + "/viredudi.tar.gz.part"), -1);
            // Parts are kept whole, and none is asked for twice.
            const std::vector<std::string> requests = server.events("message", 1400);
            std::vector<std::string> offsets;
            for (const std::string& line : requests)
                offsets.push_back(field(line, "offset"));
            for (size_t i = 1; i < offsets.size(); ++i)
                EXPECT_NE(offsets[i], offsets[i - 1]) << "the same part was asked for twice";
            if (c.script.find("part_size\": 65536") != std::string::npos)
            {
                EXPECT_EQ(kept.size() % 65536, 0u) << kept.size();
            }
        }
    }
}

namespace
{
    using namespace autopatch_test;

    // The room the engine's line says the run needs ("at least" or
    // "about", in bytes); 0 when it says none.
    unsigned long long room_said(const std::string& log, std::string& how)
    {
        for (const char* words : {"it needs at least ", "it needs about "})
        {
            const size_t at = log.find(words);
            if (at != std::string::npos)
            {
                how = std::string(words).substr(9, std::strlen(words) - 10);
                return std::strtoull(log.c_str() + at + std::strlen(words), nullptr, 10);
            }
        }
        return 0;
    }

    // The room a run needs after the disk filled while it unpacked is what
    // its files take unpacked: the size the gzip trailer of a whole archive
    // gives, or, for an archive still arriving, its size at the ratio
    // unpacked so far, said to be an estimate. It used to be the free room
    // plus one byte, which a player who freed that much found too little.
    TEST(FullDisk, TheRoomNeededIsTheUnpackedSizeExactOrSaidToBeAnEstimate)
    {
        HX_REQUIRE_TOOLS("python3", "unshare");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        // 8 MB that unpack from a few kilobytes, behind a file that does not
        // compress, so that the unpack fills the disk with most of the
        // archive still to come when it arrives in small parts.
        const std::string swelling =
            make_archive("viredudi", {{"skin.cfg", SKIN_CFG}, {"rnd.bin", random_bytes(200000, 5)},
                                      {"big.bin", std::string(8 << 20, 'q')}, {"end.bin", random_bytes(200000, 6)}});
        // make_archive leaves the tar beside its gzip: the unpacked size.
        struct stat tar{};
        ASSERT_EQ(stat(swelling.substr(0, swelling.size() - 3).c_str(), &tar), 0);
        const uint64_t unpacked = static_cast<uint64_t>(tar.st_size);
        const uint64_t disk = 1 << 20;
        struct CASE
        {
            const char* name;
            const char* part_size;
            bool estimate;
        } const cases[] = {
            {"the whole archive held", "1048576", false},
            {"a part at a time", "16384", true},
        };
        const std::string cluster = "room";
        int run = 0;
        for (const CASE& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::filesystem::remove_all(driver_root(cluster));
            std::filesystem::remove(driver_root(cluster) + ".log");
            const std::string left = hx_testing::temp_home() + "/room_left" + std::to_string(++run);
            const std::vector<std::string> wrapper = on_small_disk(driver_add_ons(cluster), disk, left);
            if (wrapper.empty())
                HX_SKIP_WITHOUT_FIXTURE("no tmpfs can be mounted here (neither root nor a user namespace)");
            PATCH_SERVER server(content, R"({"archives": {"viredudi": {"file": ")" + swelling + R"("}}, "part_size": )" +
                                             c.part_size +
                                             R"(, "validation": {"records": [{"path": "viredudi", "type": "skin", "version": 3}]}})");
            ASSERT_NE(server.port, 0);
            std::string log;
            const DRIVER_RESULT result = run_wrapped(server.port, cluster, wrapper, log);
            EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
            EXPECT_TRUE(cause_said_once(log));
            std::string how;
            const unsigned long long said = room_said(log, how);
            if (!c.estimate)
            {
                // The downloads are on another disk: the unpacked files alone.
                EXPECT_EQ(how, "at least") << log;
                EXPECT_EQ(said, unpacked) << log;
                EXPECT_TRUE(contains(log, "(its files unpack to " + std::to_string(unpacked) +
                                              " bytes, as its gzip trailer says)"))
                    << log;
            }
            else
            {
                EXPECT_EQ(how, "about") << log;
                EXPECT_GT(said, disk) << log;
                EXPECT_TRUE(contains(log, "(an estimate: its files unpack to about ")) << log;
            }
        }
    }
}
