// Crash safety of the auto-patch engine: the driver program is killed
// (SIGKILL) at seeded random points while it downloads, unpacks and saves
// add_ons.bin, then started again. After every kill add_ons.bin must be
// readable and every add-on it records must be installed whole; once a run
// completes, the install must match the archives byte for byte, with no
// scratch or set-aside name left beside it.
#include "autopatch/shared/tests/hostile/driver_fixture.h"

#include "autopatch/shared/code/add_on.h"
#include "tarn_libs/platform/code/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;

    // Every kill point is a whole start of the driver, several times dearer
    // under a sanitizer. There the points only need to show that recovery
    // from each kind of kill is free of memory faults, which a few of each
    // kind do; the normal build spreads its fifty over the run.
#ifdef HX_SANITIZED_BUILD
    constexpr int KILL_POINTS = 15;  // five of each kind
#else
    constexpr int KILL_POINTS = 50;
#endif
    constexpr uint32_t SEED = 20261213;

    // What one add-on's archive holds, and where it is installed.
    struct SERVED
    {
        const char* path;
        const char* folder;
        std::vector<ENTRY> entries;
        std::string archive;
    };

    std::vector<SERVED> served_add_ons()
    {
        std::vector<SERVED> served = {
            {"app", "client/app_7",
             {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"quendale", random_bytes(700000, 1)},
              {"data.bin", random_bytes(300000, 2)}},
             ""},
            {"viredudi", "skins/viredudi",
             {{"skin.cfg", "internal_version\n\t3\n"}, {"look.bin", random_bytes(200000, 3)}}, ""},
            {"anims", "match3d/anims", {{"defaults.cfg", "version\n\t1\n"}, {"a.bin", random_bytes(120000, 4)}}, ""},
            {"meshes_pitch", "match3d/meshes_pitch",
             {{"defaults.cfg", "version\n\t1\n"}, {"m.bin", random_bytes(120000, 5)}}, ""},
            {"textures", "match3d/textures",
             {{"defaults.cfg", "version\n\t1\n"}, {"t.bin", random_bytes(120000, 6)}}, ""},
        };
        for (SERVED& add_on : served)
            add_on.archive = make_archive(add_on.path, add_on.entries);
        return served;
    }

    // The files under a folder, relative to it.
    std::set<std::string> relative_files(const std::string& folder)
    {
        std::set<std::string> names;
        for (const std::string& path : files_under(folder))
            names.insert(path.substr(folder.size() + 1));
        return names;
    }

    // The add-on's folder holds exactly its archive's files, byte for byte,
    // and the install's mark.
    ::testing::AssertionResult installed_whole(const std::string& add_ons, const SERVED& add_on)
    {
        const std::string folder = add_ons + "/" + add_on.folder;
        std::set<std::string> expected = {install_names::MARK_FILE_NAME};
        for (const ENTRY& entry : add_on.entries)
        {
            expected.insert(entry.name);
            if (!hx_testing::path_exists(folder + "/" + entry.name))
                return ::testing::AssertionFailure() << add_on.path << ": " << entry.name << " is missing";
            if (hx_testing::read_file(folder + "/" + entry.name) != entry.bytes)
                return ::testing::AssertionFailure() << add_on.path << ": " << entry.name << " differs";
        }
        if (relative_files(folder) != expected)
            return ::testing::AssertionFailure() << add_on.path << ": the folder holds other files";
        return ::testing::AssertionSuccess();
    }

    // Reads the driver's add_ons.bin strictly: every record of both lists
    // reads and nothing follows them. Gives the paths of the records it
    // claims installed (valid, top level without components, and
    // components). A missing
    // file is readable: nothing is installed yet.
    bool read_record_file(const std::string& add_ons, std::vector<std::string>& paths)
    {
        if (!hx_testing::path_exists(add_ons + "/add_ons.bin"))
            return true;
        DISK_MANAGER folder;
        folder.set_path(add_ons.c_str());
        char name[] = "add_ons.bin";
        DATA_FILE* file = folder.open_data_file(name, FILE_MODE_READ, BYTEORDER_FROM_FILE);
        if (!file)
            return false;
        uint16_t data_version = 0;
        int32_t count = 0;
        bool readable = (*file >> data_version) && (*file >> count) && count >= 0;
        for (int32_t i = 0; readable && i < count; ++i)
        {
            ADD_ON record;
            readable = record.get_from_data_device(data_version, *file);
            if (readable && record.get_child_count() == 0 && record.is_valid(0))
                paths.push_back(record.path);
            // A composite is recorded whole once one of its components is
            // installed; the others stay flagged until theirs are.
            for (int32_t child = 0; readable && child < record.get_child_count(); ++child)
                if (record.get_child(child)->is_valid(0))
                    paths.push_back(record.get_child(child)->path);
        }
        // The list of add-ons the user has been shown follows.
        int32_t viewed = 0;
        readable = readable && (*file >> viewed) && viewed >= 0;
        for (int32_t i = 0; readable && i < viewed; ++i)
        {
            ADD_ON record;
            readable = record.get_from_data_device(data_version, *file);
        }
        uint8_t extra = 0;
        readable = readable && file->read_data_block(&extra, 1) == 0;
        DISK_MANAGER::close(file);
        return readable;
    }

    enum KILL_KIND
    {
        KILL_AT_RANDOM,  // any time in the run
        KILL_UNPACKING,  // once an archive is being unpacked (as it arrives)
        KILL_SAVING,     // while add_ons.bin records a just unpacked add-on
        KILL_KINDS
    };

    // True when a name in the add-ons root, or one level below it, ends
    // with suffix: where the installs put their staging folders.
    bool any_name_ending(const std::string& folder, const std::string& suffix, int levels)
    {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
            if (levels > 1 && it->is_directory(error) && any_name_ending(it->path().string(), suffix, levels - 1))
                return true;
        }
        return false;
    }

    // Every name under folder that is one of the install's scratch names or
    // a set-aside name: a completed run leaves none, whatever a kill before
    // it left.
    std::vector<std::string> scratch_names_under(const std::string& folder)
    {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (name.ends_with(".staging") || name.ends_with(".old") || name.find(".leftover") != std::string::npos ||
                name.find(".moved-aside") != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    }

    // What the driver's runs wrote to their console (one file, appended to
    // by each) since offset: a failure shows the run it came from.
    std::string console_since(const std::string& cluster, size_t offset)
    {
        const std::string text = hx_testing::read_file(driver_root(cluster) + ".log");
        return offset < text.size() ? text.substr(offset) : std::string();
    }
    size_t console_size(const std::string& cluster)
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(driver_root(cluster) + ".log", error);
        return error ? 0 : static_cast<size_t>(size);
    }

    TEST(CrashSafety, KilledAtRandomPointsTheInstallStaysConsistent)
    {
        HX_REQUIRE_TOOLS("python3");
        const std::string content = make_content();
        ASSERT_FALSE(content.empty());
        const std::vector<SERVED> served = served_add_ons();
        std::string archives;
        for (const SERVED& add_on : served)
            archives += std::string(archives.empty() ? "" : ", ") + "\"" + add_on.path + "\": {\"file\": \"" +
                        add_on.archive + "\"}";
        // Small parts, so that a download spans many passes.
        PATCH_SERVER server(content, R"({"part_size": 32768, "chunk_size": 8192, "archives": {)" + archives + "}}");
        ASSERT_NE(server.port, 0);

        const std::string cluster = "crash";
        const std::string add_ons = driver_add_ons(cluster);
        const std::string downloads = driver_temp(cluster) + "/downloads";
        // One whole run first: it must install everything, and its length
        // spreads the random kill points over a run of this build. Each
        // whole run after it that ends by itself (from an empty folder, as
        // every run after a completed one starts) measures it again, under
        // the load of that moment: a first run slowed by a load that later
        // eased drew kill points past the end of the runs after it, which
        // then ended by themselves, one after another, until the runs ran
        // out before the kill points did.
        uint32_t run_ms = 0;
        {
            DRIVER driver(server.port, cluster, 2);
            const DRIVER_RESULT result = driver.wait();
            ASSERT_EQ(result.exit_status, 0);
            run_ms = result.elapsed_ms;
            for (const SERVED& add_on : served)
                ASSERT_TRUE(installed_whole(add_ons, add_on)) << "after the first run";
            ASSERT_EQ(scratch_names_under(add_ons), std::vector<std::string>{}) << "after the first run";
            std::system(("rm -rf '" + driver_root(cluster) + "'").c_str());
        }
        std::mt19937 random(SEED);
        int kills = 0;
        int completed = 0;
        int runs = 0;
        int landed[KILL_KINDS] = {};
        long peak_kb = 0;
        bool whole = true;  // the next run starts from an empty folder
        while (kills < KILL_POINTS && runs < 4 * KILL_POINTS)
        {
            ++runs;
            const KILL_KIND kind = static_cast<KILL_KIND>(kills % KILL_KINDS);
            const uint32_t delay_ms = std::uniform_int_distribution<uint32_t>(20, 20 + run_ms)(random);
            const uint32_t after_us = std::uniform_int_distribution<uint32_t>(0, 3000)(random);
            const size_t console_from = console_size(cluster);
            DRIVER driver(server.port, cluster, 2);
            DRIVER_RESULT result;
            const uint32_t start = get_ms_count();
            bool killed = false;
            while (!driver.ended(result))
            {
                // The archive stays in the downloads until its add-on is
                // recorded.
                const bool due = kind == KILL_AT_RANDOM ? get_ms_count() - start >= delay_ms
                                 : kind == KILL_UNPACKING ? any_name_ending(add_ons, ".staging", 2)
                                                          : hx_testing::path_exists(add_ons + "/add_ons.bin.tmp") &&
                                                                any_name_ending(downloads, ".tar.gz", 1);
                if (due)
                {
                    if (kind == KILL_UNPACKING)
                        usleep(after_us);
                    result = driver.kill_now();
                    killed = result.signal == SIGKILL;
                    break;
                }
                usleep(100);
            }
            peak_kb = std::max(peak_kb, result.peak_kb);
            if (killed)
            {
                ++kills;
                ++landed[kind];
            }
            else
            {
                ASSERT_EQ(result.exit_status, 0) << "run " << runs << " ended with an error; its console:\n"
                                                 << console_since(cluster, console_from);
                if (whole)
                    run_ms = result.elapsed_ms;
            }
            whole = !killed;

            // What add_ons.bin records is installed whole.
            std::vector<std::string> paths;
            ASSERT_TRUE(read_record_file(add_ons, paths))
                << "add_ons.bin unreadable after run " << runs << "; its console:\n" << console_since(cluster, console_from);
            for (const std::string& path : paths)
            {
                bool known = false;
                for (const SERVED& add_on : served)
                    if (path == add_on.path)
                    {
                        known = true;
                        EXPECT_TRUE(installed_whole(add_ons, add_on))
                            << "after run " << runs << (killed ? " (killed)" : "") << "; its console:\n"
                            << console_since(cluster, console_from);
                    }
                EXPECT_TRUE(known) << path;
            }
            if (!killed)
            {
                // A completed run: everything is installed; start over.
                ++completed;
                EXPECT_EQ(paths.size(), served.size()) << console_since(cluster, console_from);
                for (const SERVED& add_on : served)
                    EXPECT_TRUE(installed_whole(add_ons, add_on))
                        << "after completed run " << runs << "; its console:\n" << console_since(cluster, console_from);
                EXPECT_EQ(scratch_names_under(add_ons), std::vector<std::string>{})
                    << "after completed run " << runs << "; its console:\n" << console_since(cluster, console_from);
                std::system(("rm -rf '" + driver_root(cluster) + "'").c_str());
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // The last cycle must still complete.
        {
            const size_t console_from = console_size(cluster);
            DRIVER driver(server.port, cluster, 2);
            const DRIVER_RESULT result = driver.wait();
            EXPECT_EQ(result.exit_status, 0) << console_since(cluster, console_from);
            ++completed;
            for (const SERVED& add_on : served)
                EXPECT_TRUE(installed_whole(add_ons, add_on))
                    << "after the last run; its console:\n" << console_since(cluster, console_from);
            EXPECT_EQ(scratch_names_under(add_ons), std::vector<std::string>{})
                << "after the last run; its console:\n" << console_since(cluster, console_from);
        }
        std::printf("[ crash ] seed %u: %d kill points survived (random %d, unpacking %d, saving %d), %d runs "
                    "completed, a whole run %u ms, peak %ld kB\n",
                    SEED, kills, landed[KILL_AT_RANDOM], landed[KILL_UNPACKING], landed[KILL_SAVING], completed,
                    run_ms, peak_kb);
        EXPECT_EQ(kills, KILL_POINTS) << "the runs ran out after " << runs << " runs";
    }
}
