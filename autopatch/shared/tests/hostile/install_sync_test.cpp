// What an install writes reaches the disk before anything names it: one
// update of the client run under strace, whose calls are read in order. A
// file's data (and mode) is on the disk once an fsync of it, or a syncfs,
// began after its last write; a folder's entries (what was made or renamed
// in it) once an fsync of the folder, or a syncfs, began after the last
// change. Before the unpacked folder takes the add-on's name, everything in
// it must be on the disk; before the record names the install, everything
// under "add_ons" but the record's own folder; and a file is never renamed
// over another before its data is on the disk. Without that, a power cut in
// the seconds after an install left its files at 0 bytes in a folder the
// record names, which every later start took for whole.
#include "autopatch/shared/tests/hostile/driver_fixture.h"
#include "autopatch/shared/tests/hostile/strace_fixture.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    // One system call: its name, its arguments and result as strace prints
    // them with -y (every descriptor followed by its path in <>), and the
    // lines it began and ended on (a call another thread interrupted ends
    // on its "<... resumed>" line).
    struct CALL
    {
        std::string name;
        std::string arguments;
        std::string result;
        size_t start = 0, end = 0;
        std::string line;
    };

    std::vector<CALL> calls_in(const std::string& trace)
    {
        std::vector<CALL> calls;
        std::map<std::string, std::pair<size_t, std::string>> unfinished;  // by thread
        std::istringstream lines(trace);
        size_t index = 0;
        for (std::string line; std::getline(lines, line); ++index)
        {
            size_t at = 0;
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
                ++at;
            const std::string thread = line.substr(0, at);
            while (at < line.size() && line[at] == ' ')
                ++at;
            std::string text = line.substr(at);
            size_t start = index;
            const std::string cut = " <unfinished ...>";
            if (text.size() >= cut.size() && text.compare(text.size() - cut.size(), cut.size(), cut) == 0)
            {
                unfinished[thread] = {index, text.substr(0, text.size() - cut.size())};
                continue;
            }
            if (text.rfind("<... ", 0) == 0)
            {
                const size_t resumed = text.find(" resumed>");
                const auto began = unfinished.find(thread);
                if (resumed == std::string::npos || began == unfinished.end())
                    continue;
                start = began->second.first;
                text = began->second.second + text.substr(resumed + 9);
                unfinished.erase(began);
            }
            // strace pads short calls before their result: "fsync(5)     = 0".
            const size_t open = text.find('(');
            const size_t equals = text.rfind(" = ");
            size_t close = equals == std::string::npos ? 0 : equals;
            while (close > 0 && text[close - 1] == ' ')
                --close;
            if (open == std::string::npos || close == 0 || text[close - 1] != ')' || close - 1 < open)
                continue;
            CALL call;
            call.name = text.substr(0, open);
            call.arguments = text.substr(open + 1, close - 1 - open - 1);
            call.result = text.substr(equals + 3);
            call.start = start;
            call.end = index;
            call.line = text;
            calls.push_back(call);
        }
        return calls;
    }

    // The arguments one by one (commas inside quotes, brackets and braces
    // kept).
    std::vector<std::string> arguments_of(const std::string& text)
    {
        std::vector<std::string> found;
        std::string current;
        int depth = 0;
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            if (quoted)
            {
                current += c;
                if (c == '\\' && i + 1 < text.size())
                    current += text[++i];
                else if (c == '"')
                    quoted = false;
                continue;
            }
            if (c == '"')
                quoted = true;
            else if (c == '(' || c == '[' || c == '{' || c == '<')
                ++depth;
            else if (c == ')' || c == ']' || c == '}' || c == '>')
                --depth;
            else if (c == ',' && depth == 0)
            {
                found.push_back(current);
                current.clear();
                while (i + 1 < text.size() && text[i + 1] == ' ')
                    ++i;
                continue;
            }
            current += c;
        }
        if (!current.empty())
            found.push_back(current);
        return found;
    }

    // The path -y gives a descriptor ("5</a/b>"); "" for none.
    std::string descriptor_path(const std::string& text)
    {
        const size_t open = text.find('<');
        const size_t close = text.rfind('>');
        return open == std::string::npos || close == std::string::npos || close < open
                   ? std::string()
                   : text.substr(open + 1, close - open - 1);
    }

    std::string unquoted(const std::string& text)
    {
        return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
    }

    // A path argument: a string, relative to a folder descriptor where one
    // is given ("AT_FDCWD" leaves it as it is: the driver uses whole paths).
    std::string path_at(const std::string& folder, const std::string& name)
    {
        const std::string plain = unquoted(name);
        const std::string base = descriptor_path(folder);
        return plain.empty() || plain[0] == '/' || base.empty() ? plain : base + "/" + plain;
    }

    std::string parent_of(const std::string& path)
    {
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }

    bool inside(const std::string& path, const std::string& folder)
    {
        return path == folder || path.rfind(folder + "/", 0) == 0;
    }

    // What is not yet on the disk: a file's data or a folder's entries,
    // keyed by what and path, with the call that last changed it.
    struct PENDING
    {
        std::string what;  // "data" or "entries"
        std::string path;
        size_t changed = 0;  // the end of that call
        std::string line;
    };

    struct DURABILITY
    {
        std::map<std::string, PENDING> pending;
        std::vector<std::string> faults;

        void change(const std::string& what, const std::string& path, const CALL& call)
        {
            if (!path.empty())
                pending[what + " " + path] = {what, path, call.end, call.line};
        }
        // A sync that began at start writes what changed before it.
        void sync(const std::string& path, size_t start)
        {
            for (auto it = pending.begin(); it != pending.end();)
                it = (path.empty() || it->second.path == path) && it->second.changed < start ? pending.erase(it)
                                                                                              : std::next(it);
        }
        // What a rename moves keeps its state under its new name.
        void move(const std::string& from, const std::string& to)
        {
            std::map<std::string, PENDING> moved;
            for (auto& [key, item] : pending)
            {
                if (inside(item.path, from))
                    item.path = to + item.path.substr(from.size());
                moved[item.what + " " + item.path] = item;
            }
            pending = moved;
        }
        // Everything in scope (but what skip names) is on the disk when call
        // begins.
        void expect_written(const std::string& scope, const std::string& skip, const CALL& call,
                            const std::string& because)
        {
            for (const auto& [key, item] : pending)
                if (inside(item.path, scope) && key != skip && item.changed < call.start)
                    faults.push_back("the " + item.what + " of " + item.path + " (last changed by " + item.line +
                                     ") are not on the disk " + because + ": " + call.line);
        }
    };

    // A plain start of the driver installs version 7 for cluster; content_8
    // serves the update to 8 after it.
    void install_7(const std::string& cluster, std::string& content_8)
    {
        const std::string content_7 = make_content();
        content_8 = make_content("--app-version 8");
        ASSERT_FALSE(content_7.empty() || content_8.empty());
        PATCH_SERVER server(content_7, "");
        ASSERT_NE(server.port, 0);
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
        ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(cluster) + ".log");
    }

    TEST(InstallSync, AnUpdateIsOnTheDiskBeforeItsFolderTakesItsNameAndBeforeTheRecordNamesIt)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const std::string cluster = "synced";
        const std::string root = driver_root(cluster);
        const std::string add_ons = root + "/add_ons";
        std::string content_8;
        ASSERT_NO_FATAL_FAILURE(install_7(cluster, content_8));
        PATCH_SERVER server(content_8, "");
        ASSERT_NE(server.port, 0);
        const std::string trace_path = root + ".trace";
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S,
                          under_strace(trace_path, {"-y", "-s", "1024", "-e",
                                                    "trace=open,openat,creat,mkdir,mkdirat,write,pwrite64,writev,"
                                                    "pwritev,pwritev2,ftruncate,truncate,fallocate,fchmod,fchmodat,"
                                                    "chmod,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2"}));
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(root + ".log");
        }
        ASSERT_TRUE(fs::is_regular_file(add_ons + "/client/app_8/data/client.bin"));

        const std::string staging = add_ons + "/client/.app_8.staging";
        const std::string installed = add_ons + "/client/app_8";
        const std::string record = add_ons + "/add_ons.bin";
        DURABILITY disk;
        std::vector<std::string> made;  // every file and folder the install made in its folder
        bool swapped = false, recorded = false;
        for (const CALL& call : calls_in(hx_testing::read_file(trace_path)))
        {
            const std::vector<std::string> arguments = arguments_of(call.arguments);
            const bool failed = call.result.rfind("-1", 0) == 0;
            if (failed || arguments.empty())
                continue;
            const std::string& name = call.name;
            if (name == "open" || name == "openat" || name == "creat")
            {
                const bool at = name == "openat";
                const std::string flags = arguments.size() > (at ? 2u : 1u) ? arguments[at ? 2 : 1] : "";
                if (name != "creat" && flags.find("O_CREAT") == std::string::npos)
                    continue;
                const std::string path = descriptor_path(call.result);
                disk.change("entries", parent_of(path), call);
                if (inside(path, staging))
                    made.push_back(path);
            }
            else if (name == "mkdir" || name == "mkdirat")
            {
                const std::string path =
                    name == "mkdir" ? unquoted(arguments[0]) : path_at(arguments[0], arguments.size() > 1 ? arguments[1] : "");
                disk.change("entries", parent_of(path), call);
                disk.change("entries", path, call);
                if (inside(path, staging))
                    made.push_back(path);
            }
            else if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
                     name == "pwritev2" || name == "ftruncate" || name == "fallocate" || name == "fchmod")
                disk.change("data", descriptor_path(arguments[0]), call);
            else if (name == "truncate" || name == "chmod")
                disk.change("data", unquoted(arguments[0]), call);
            else if (name == "fchmodat" && arguments.size() > 1)
                disk.change("data", path_at(arguments[0], arguments[1]), call);
            else if (name == "fsync" || name == "fdatasync")
                disk.sync(descriptor_path(arguments[0]), call.start);
            else if (name == "syncfs" || name == "sync")
                disk.sync("", call.start);
            else if (name == "rename" || name == "renameat" || name == "renameat2")
            {
                const bool at = name != "rename";
                if (arguments.size() < (at ? 4u : 2u))
                    continue;
                const std::string from = at ? path_at(arguments[0], arguments[1]) : unquoted(arguments[0]);
                const std::string to = at ? path_at(arguments[2], arguments[3]) : unquoted(arguments[1]);
                if (inside(from, add_ons) && disk.pending.count("data " + from))
                    disk.faults.push_back("renamed to " + to + " before its data was on the disk: " + call.line);
                if (from == staging && to == installed)
                {
                    disk.expect_written(staging, "", call, "when the unpacked folder takes its name");
                    swapped = true;
                }
                if (to == record && swapped)
                {
                    // The record's own folder is synced once the record is
                    // in place.
                    disk.expect_written(add_ons, "entries " + add_ons, call, "when the record names the install");
                    recorded = true;
                }
                disk.move(from, to);
                disk.change("entries", parent_of(from), call);
                disk.change("entries", parent_of(to), call);
            }
        }
        ASSERT_TRUE(swapped) << "no rename of " << staging << " to " << installed << " in the trace";
        ASSERT_TRUE(recorded) << "no rename of the record to " << record << " after the install";
        // The record's rename too is on the disk when the run ends.
        CALL end;
        end.start = SIZE_MAX;
        end.line = "the run's end";
        disk.expect_written(add_ons, "", end, "when the run ends");
        for (const std::string& fault : disk.faults)
            ADD_FAILURE() << fault;
        // The trace saw the install's files and folders made.
        for (const char* name : {"/.installed.tmp", "/autopatch.cfg", "/quendale", "/data",
                                 "/data/client.bin"})
            EXPECT_NE(std::find(made.begin(), made.end(), staging + name), made.end()) << name;
    }

    // The sync that puts an install on the disk fails (the disk refuses the
    // write-back): the run stops with the cause, the old install stays the
    // recorded one, whole, and the next start installs the update.
    struct SYNC_FAILURE
    {
        const char* name;
        const char* error;    // as strace injects it
        const char* words;    // in the cause
        bool archive_kept;    // a full disk keeps the archive for the next start
    };

    void PrintTo(const SYNC_FAILURE& row, std::ostream* out) { *out << row.name; }

    class InstallSyncFails : public ::testing::TestWithParam<SYNC_FAILURE>
    {
    };

    TEST_P(InstallSyncFails, TheOldInstallStaysRecordedAndTheRunSaysWhy)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const SYNC_FAILURE& row = GetParam();
        const std::string cluster = std::string("sync_fails_") + row.name;
        const std::string root = driver_root(cluster);
        const std::string client = root + "/add_ons/client";
        std::string content_8;
        ASSERT_NO_FATAL_FAILURE(install_7(cluster, content_8));
        const std::string program_7 = hx_testing::read_file(client + "/app_7/quendale");
        ASSERT_FALSE(program_7.empty());
        PATCH_SERVER server(content_8, "");
        ASSERT_NE(server.port, 0);
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S,
                          under_strace(root + ".trace", {"-e", "trace=syncfs", "-e",
                                                         std::string("inject=syncfs:error=") + row.error}));
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, AUTOPATCH_ERROR_EXTRACT) << log;
            EXPECT_TRUE(cause_said_once(log));
            EXPECT_NE(log.find(client + "/.app_8.staging"), std::string::npos) << log;
            EXPECT_NE(log.find(row.words), std::string::npos) << log;
            EXPECT_EQ(log.find(client + "/.app_8.staging/."), std::string::npos) << log;
        }
        EXPECT_EQ(hx_testing::read_file(client + "/app_7/quendale"), program_7);
        for (const char* name : {"/app_8", "/.app_8.staging", "/.app_7.old"})
            EXPECT_FALSE(fs::exists(client + name)) << name;
        const std::string downloads = driver_temp(cluster) + "/downloads";
        EXPECT_EQ(fs::exists(downloads) && !fs::is_empty(downloads), row.archive_kept);

        // The next start, the disk whole again, installs the update.
        DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
        ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(root + ".log");
        EXPECT_TRUE(fs::is_regular_file(client + "/app_8/data/client.bin"));
        EXPECT_EQ(hx_testing::read_file(client + "/app_7/quendale"), program_7);  // the two newest are kept
        for (const auto& entry : fs::directory_iterator(client))
            EXPECT_EQ(entry.path().filename().string().find('.'), std::string::npos) << entry.path();
    }

    const SYNC_FAILURE sync_failures[] = {
        {"io_error", "EIO", "could not be written to the disk: Input/output error", false},
        {"full_disk", "ENOSPC", "No space left on device", true},
    };
    INSTANTIATE_TEST_SUITE_P(Rows, InstallSyncFails, ::testing::ValuesIn(sync_failures),
                             [](const auto& info) { return std::string(info.param.name); });
}
