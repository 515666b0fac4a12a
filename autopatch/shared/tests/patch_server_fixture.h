// Test fixtures for the auto-patch engine: the loopback patch server of
// tools/patch_server as a child process (its content folder, its script and
// the events it records), small archives, and look-ups in the add-ons
// folder. Test code only.
#pragma once

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "testing/patch_server_process.h"

#include "tarn_libs/modules/code/misc/tar_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "testing/noise.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace autopatch_test
{
    inline std::string repository_root()
    {
        return hx_testing::source_root() + "/";
    }

    // The content folder that make_content.py writes: the client (version
    // 7, an executable "quendale"), the skin "viredudi" and the composite
    // "match3d" with three components, all mandatory.
    // With options (make_content.py's, such as "--app-version 8"), a
    // folder of their own.
    inline std::string make_content(const std::string& options = "")
    {
        std::string folder = hx_testing::temp_home() + "/content";
        for (const char c : options)
            folder += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        if (!hx_testing::path_exists(folder))
        {
            const std::string command = "'" + hx_testing::python() + "' -B -S " + repository_root() + "tools/patch_server/make_content.py " +
                                        folder + " " + options + " >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0)
                return "";
        }
        return folder;
    }

    // One value of a recorded event line (quotes kept for texts).
    inline std::string field(const std::string& line, const std::string& key)
    {
        return server_event_field(line, key);
    }

    // Tests against the server: skipped without python3, and given the
    // content folder that make_content.py writes.
    class SERVED_CONTENT : public ::testing::Test
    {
    protected:
        // A run installs add-ons and writes their records under the data
        // home; the next test in the process must start with none.
        hx_testing::FRESH_HOME home;

        void SetUp() override
        {
            HX_REQUIRE_TOOLS("python3");
            content = make_content();
            ASSERT_FALSE(content.empty());
        }
        std::string content;
    };

    // The server as a child process, with its script and events in files.
    class PATCH_SERVER
    {
    public:
        // listen_port: the port to listen on (0: a free one).
        PATCH_SERVER(const std::string& content, const std::string& script, uint16_t listen_port = 0)
            : events_path(next_base() + ".events"),
              process(repository_root() + "tools/patch_server/patch_server.py", content, write_script(script),
                      events_path, base + ".err", listen_port, hx_testing::python()),
              port(process.port)
        {
        }

        // Recorded lines of this event (and, when given, this message id).
        std::vector<std::string> events(const std::string& event, int id = -1) const
        {
            std::vector<std::string> found;
            std::ifstream in(events_path);
            std::string line;
            while (std::getline(in, line))
                if (field(line, "event") == "\"" + event + "\"" &&
                    (id < 0 || field(line, "id") == std::to_string(id)))
                    found.push_back(line);
            return found;
        }

    private:
        std::string next_base()
        {
            static int servers = 0;
            base = hx_testing::temp_home() + "/server" + std::to_string(++servers);
            return base;
        }
        std::string write_script(const std::string& script)
        {
            const std::string path = base + ".json";
            hx_testing::write_file(path, script.empty() ? "{}" : script);
            return path;
        }

        std::string base;

    public:
        std::string events_path;
        PATCH_SERVER_PROCESS process;
        uint16_t port = 0;
    };

    // Calls step until done holds or timeout_ms passed; true when it held.
    // The limit only ends a failed test: the server is a Python process,
    // which a busy machine may take seconds to answer from.
    inline bool pump_until(const std::function<bool()>& done, const std::function<void()>& step,
                           uint32_t timeout_ms = 60000)
    {
        const uint32_t start = get_ms_count();
        while (!done())
        {
            if (get_ms_count() - start > timeout_ms)
                return false;
            step();
            tarn_sleep(1);
        }
        return true;
    }

    // A trace writer (BASE_APPLICATION_FRAMEWORK::set_trace_writer) that
    // adds each of the engine's log lines, with its line end, to the
    // std::string it is given.
    inline void add_log_line(const char*, const char* message, void* lines)
    {
        *static_cast<std::string*>(lines) += std::string(message) + "\n";
    }

    // Writes a file, creating the folders on its path.
    inline void put_file(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        hx_testing::write_file(path, bytes);
    }

    // The add-ons root and the downloads folder of this test process.
    inline std::string add_ons_root()
    {
        DISK_MANAGER folder;
        folder.goto_path(FOLDER_ADD_ONS);
        return folder.location;
    }
    inline std::string downloads_folder()
    {
        DISK_MANAGER folder;
        folder.goto_path(FOLDER_TEMPORARY);
        return std::string(folder.location) + "/downloads";
    }

    // The installed record's version of a path, read back from add_ons.bin;
    // -1 when there is none.
    inline int installed_version(const char* path)
    {
        ADD_ONS_MANAGER::startup(0);
        const ADD_ON* record = ADD_ONS_MANAGER::get_instance()->get_add_on(path, 0);
        const int version = record ? record->version : -1;
        ADD_ONS_MANAGER::shutdown();
        return version;
    }

    // Every add-on and every kept download gone: an archive a cancelled run
    // kept would be resumed by the next.
    inline void clear_add_ons_and_downloads()
    {
        std::system(("rm -rf '" + add_ons_root() + "' '" + downloads_folder() + "'").c_str());
    }

    // Names in a folder, sorted, hidden ones included; empty when missing.
    inline std::vector<std::string> folder_names(const std::string& path)
    {
        std::vector<std::string> names;
        const std::string command = "ls -A '" + path + "' 2>/dev/null";
        if (FILE* list = popen(command.c_str(), "r"))
        {
            char line[512];
            while (std::fgets(line, sizeof line, list))
            {
                std::string name = line;
                if (!name.empty() && name.back() == '\n')
                    name.pop_back();
                names.push_back(name);
            }
            pclose(list);
        }
        return names;
    }

    struct ENTRY
    {
        std::string name;
        std::string bytes;
    };

    // A .tar.gz of the entries, written with the project's tar writer and
    // gzip; its path.
    inline std::string make_archive(const std::string& name, const std::vector<ENTRY>& entries)
    {
        const std::string folder = hx_testing::make_temp_dir("archive_" + name);
        for (const ENTRY& entry : entries)
            hx_testing::write_file(folder + "/" + entry.name, entry.bytes);
        DISK_MANAGER source;
        source.set_path(folder.c_str());
        TAR_FILE writer;
        const std::string tar_name = name + ".tar";
        if (!writer.open_tar_file(tar_name.c_str(), source, FILE_MODE_WRITE))
            return "";
        for (const ENTRY& entry : entries)
            writer.add_file("", entry.name.c_str(), source);
        writer.write_end_section();
        writer.close_tar_file();
        gzip_file(tar_name.c_str(), source);
        return folder + "/" + tar_name + ".gz";
    }

    // Bytes that do not compress, so archives keep their size.
    inline std::string random_bytes(size_t size, uint32_t seed)
    {
        return hx_testing::noise_bytes(size, seed * 2654435761u + 1);
    }

    // A settable clock for the engine's time-outs.
    inline std::atomic<uint32_t> fake_now{1000};
    inline uint32_t fake_clock()
    {
        return fake_now.load();
    }
}
