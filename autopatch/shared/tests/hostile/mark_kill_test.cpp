// A SIGKILL at each system call the install makes on its mark (".installed"
// and its staging name in the folder in question), landed by strace at that
// call, then a plain start of the driver. The mark is written whole or not
// at all: a mark cut short made the install's unpacking folder a person's
// (set aside, never deleted) and made a recorded folder's mark a mark of
// nothing. Whatever a kill leaves, the next start ends 0 with every add-on
// whole and marked, nothing set aside, no scratch name left, and nothing
// that was complete fetched again.
#include "autopatch/shared/tests/hostile/driver_fixture.h"
#include "autopatch/shared/tests/hostile/strace_fixture.h"

#include "testing/own_names.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using namespace autopatch_test;
    namespace fs = std::filesystem;

    constexpr uint32_t DRIVER_LIMIT_S = 120;

    // One add-on as a server sends it: its archive's files, the folder below
    // "add_ons" it is installed into and the line of the mark put there.
    struct SERVED
    {
        std::string path;
        std::string folder;
        std::string mark;
        std::vector<ENTRY> entries;
        std::string archive;
    };

    // The default content's add-ons, the client at app_version. The client's
    // archive spans several parts, so that a resume asks from the middle.
    std::vector<SERVED> served_add_ons(unsigned app_version)
    {
        const std::string version = std::to_string(app_version);
        std::vector<SERVED> served = {
            {"app", "client/app_" + version, "0 " + version + " app\n",
             {{"autopatch.cfg", "EXE_NAME\n\tquendale\n"}, {"quendale", random_bytes(20000, app_version)},
              {"data.bin", random_bytes(40000, 100 + app_version)}},
             ""},
            {"viredudi", "skins/viredudi", "2 3 viredudi\n",
             {{"skin.cfg", "internal_version\n\t3\n"}, {"look.bin", random_bytes(3000, 3)}}, ""},
            {"anims", "match3d/anims", "1 1 anims\n",
             {{"defaults.cfg", "version\n\t1\n"}, {"a.bin", random_bytes(2000, 4)}}, ""},
            {"meshes_pitch", "match3d/meshes_pitch", "1 1 meshes_pitch\n",
             {{"defaults.cfg", "version\n\t1\n"}, {"m.bin", random_bytes(2000, 5)}}, ""},
            {"textures", "match3d/textures", "1 1 textures\n",
             {{"defaults.cfg", "version\n\t1\n"}, {"t.bin", random_bytes(2000, 6)}}, ""},
        };
        for (SERVED& add_on : served)
            add_on.archive = make_archive(add_on.path + "_" + version, add_on.entries);
        return served;
    }

    std::string server_script(const std::vector<SERVED>& served)
    {
        std::string archives;
        for (const SERVED& add_on : served)
            archives += std::string(archives.empty() ? "" : ", ") + "\"" + add_on.path + "\": {\"file\": \"" +
                        add_on.archive + "\"}";
        return R"({"part_size": 16384, "chunk_size": 8192, "archives": {)" + archives + "}}";
    }

    // The add-on's folder holds its archive's files byte for byte and its
    // mark, nothing else.
    ::testing::AssertionResult installed_whole(const std::string& add_ons, const SERVED& add_on)
    {
        const std::string folder = add_ons + "/" + add_on.folder;
        std::set<std::string> expected = {install_names::MARK_FILE_NAME};
        for (const ENTRY& entry : add_on.entries)
        {
            expected.insert(entry.name);
            if (hx_testing::read_regular(folder + "/" + entry.name) != entry.bytes)
                return ::testing::AssertionFailure() << add_on.folder << "/" << entry.name << " is missing or differs";
        }
        std::set<std::string> found;
        for (const std::string& path : files_under(folder))
            found.insert(path.substr(folder.size() + 1));
        if (found != expected)
            return ::testing::AssertionFailure() << add_on.folder << " holds other files than its archive's and "
                                                 << install_names::MARK_FILE_NAME;
        const std::string mark = hx_testing::read_regular(folder + "/" + install_names::MARK_FILE_NAME);
        if (mark != add_on.mark)
            return ::testing::AssertionFailure() << add_on.folder << "'s mark is \"" << mark << "\"";
        return ::testing::AssertionSuccess();
    }

    // Every name under folder that is one of the install's scratch names or
    // a set-aside name: none stands once a run has completed.
    std::vector<std::string> scratch_names_under(const std::string& folder)
    {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
        {
            const std::string name = it->path().filename().string();
            if (name.ends_with(".staging") || name.ends_with(".old") || name.find(".leftover") != std::string::npos ||
                name.find(".moved-aside") != std::string::npos)
                found.push_back(it->path().string());
        }
        return found;
    }

    // One system call in strace's output: the thread that made it, its name
    // and which of that thread's calls of that name it was (strace counts
    // the calls it injects into per name and per thread).
    struct CALL
    {
        std::string thread;
        std::string name;
        int occurrence = 0;
        std::string line;
    };

    std::vector<CALL> calls_in(const std::string& trace)
    {
        std::vector<CALL> calls;
        std::map<std::pair<std::string, std::string>, int> counted;
        std::istringstream lines(trace);
        for (std::string line; std::getline(lines, line);)
        {
            size_t at = 0;
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
                ++at;
            const std::string thread = line.substr(0, at);
            while (at < line.size() && line[at] == ' ')
                ++at;
            // A call another thread interrupted goes on in a "<... resumed>"
            // line; "+++" and "---" lines are ends and signals.
            size_t end = at;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            if (end == at || end >= line.size() || line[end] != '(')
                continue;
            CALL call{thread, line.substr(at, end - at), 0, line};
            call.occurrence = ++counted[{call.thread, call.name}];
            calls.push_back(call);
        }
        return calls;
    }

    // The driver under strace, which sees only the calls on paths; inject,
    // where given, makes one of them.
    std::vector<std::string> under_strace(const std::string& output, const std::vector<std::string>& paths,
                                          const std::string& inject = "")
    {
        std::vector<std::string> options;
        for (const std::string& path : paths)
        {
            options.push_back("-P");
            options.push_back(path);
        }
        if (!inject.empty())
        {
            options.push_back("-e");
            options.push_back(inject);
        }
        return autopatch_test::under_strace(output, options);
    }

    enum class START
    {
        UPDATE_TO_8,      // app version 7 installed, the server offers 8
        BEFORE_THE_MARK,  // app version 7 recorded, its folder installed before the mark (none in it)
        MARK_EMPTIED,     // app version 7 recorded, its mark cut to 0 bytes by hand
    };

    // Which of the calls on the mark a row kills at.
    enum class CALLS
    {
        FIRST_MARK,  // up to the rename that puts the first mark in place: the folder just made
        LATER,       // after it: the mark written again into the full folder
        ALL,
    };

    struct ROW
    {
        const char* name;
        START start;
        const char* folder;  // whose mark, below "add_ons"
        CALLS calls;
    };

    void PrintTo(const ROW& row, std::ostream* out)
    {
        *out << row.name;
    }

    const ROW rows[] = {
        // The mark is the first thing written into the unpacking folder.
        {"UpdateTo8UnpackingFolderJustMade", START::UPDATE_TO_8, "client/.app_8.staging", CALLS::FIRST_MARK},
        // The archive is whole and unpacked; the mark is written again
        // before the folder takes its place.
        {"UpdateTo8UnpackingFolderFull", START::UPDATE_TO_8, "client/.app_8.staging", CALLS::LATER},
        // The start writes the mark into the recorded folder.
        {"RecordedBeforeTheMark", START::BEFORE_THE_MARK, "client/app_7", CALLS::ALL},
        // The start judges the folder by the record and writes the mark again.
        {"RecordedMarkCutToNothing", START::MARK_EMPTIED, "client/app_7", CALLS::ALL},
    };

    // What stands at a mark's name: nothing, or a file's bytes.
    std::optional<std::string> mark_at(const std::string& path)
    {
        if (!fs::is_regular_file(fs::symlink_status(path)))
            return std::nullopt;
        return hx_testing::read_file(path);
    }

    std::string described(const std::optional<std::string>& mark)
    {
        return mark ? "\"" + *mark + "\"" : "no mark";
    }

    class MarkKill : public ::testing::TestWithParam<ROW>
    {
    };

    TEST_P(MarkKill, EachCallOnTheMarkKilledThenAPlainStartEndsTheInstallWhole)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const ROW& row = GetParam();
        const bool update = row.start == START::UPDATE_TO_8;
        const std::string content_7 = make_content();
        const std::string content_8 = update ? make_content("--app-version 8") : content_7;
        ASSERT_FALSE(content_7.empty() || content_8.empty());
        const std::vector<SERVED> served_7 = served_add_ons(7);
        const std::vector<SERVED> served_8 = update ? served_add_ons(8) : served_7;
        PATCH_SERVER server_7(content_7, server_script(served_7));
        ASSERT_NE(server_7.port, 0);
        std::optional<PATCH_SERVER> server_8;
        if (update)
        {
            server_8.emplace(content_8, server_script(served_8));
            ASSERT_NE(server_8->port, 0);
        }
        PATCH_SERVER& server = update ? *server_8 : server_7;

        // Every start begins from a copy of one installation at app version 7.
        const std::string installed = std::string("installed_") + row.name;
        {
            DRIVER driver(server_7.port, installed, 0, DRIVER_LIMIT_S);
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(installed) + ".log");
        }
        const std::string cluster = std::string("killed_") + row.name;
        const std::string root = driver_root(cluster);
        const std::string add_ons = root + "/add_ons";
        const std::string client_7 = add_ons + "/client/app_7";
        const std::string folder = add_ons + "/" + row.folder;
        const std::string mark = folder + "/" + install_names::MARK_FILE_NAME;
        const std::vector<std::string> marks = {mark, folder + "/" + install_names::MARK_STAGING_NAME};
        const std::string whole_mark = update ? served_8[0].mark : served_7[0].mark;
        const std::optional<std::string> mark_before =
            row.start == START::MARK_EMPTIED ? std::optional<std::string>("") : std::nullopt;
        auto prepare = [&] {
            fs::remove_all(root);
            fs::remove(root + ".log");
            fs::copy(driver_root(installed), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            if (row.start == START::BEFORE_THE_MARK)
                fs::remove(client_7 + "/" + install_names::MARK_FILE_NAME);
            if (row.start == START::MARK_EMPTIED)
                hx_testing::write_file(client_7 + "/" + install_names::MARK_FILE_NAME, "");
        };
        std::vector<const SERVED*> expected;
        for (const SERVED& add_on : served_8)
            expected.push_back(&add_on);
        if (update)
            expected.push_back(&served_7[0]);
        const std::string archive_path = driver_temp(cluster) + "/downloads/app.tar.gz";
        const uintmax_t archive_size = fs::file_size(served_8[0].archive);

        // The end of a completed run that followed a start which left
        // mark_left at the mark's name and, where whole, the client's
        // archive in the downloads. Archive requests from first on are the
        // run's.
        auto expect_completed = [&](const std::optional<std::string>& mark_left, bool archive_was_whole, size_t first,
                                    const std::string& log) {
            EXPECT_EQ(scratch_names_under(add_ons), std::vector<std::string>{}) << log;
            EXPECT_EQ(hx_testing::count_of(log, "aside to "), 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "set aside as "), 0) << log;
            for (const SERVED* add_on : expected)
                EXPECT_TRUE(installed_whole(add_ons, *add_on)) << log;
            const std::vector<std::string> requests = server.events("message", 1400);
            for (size_t i = first; i < requests.size(); ++i)
            {
                const std::string path = field(requests[i], "path");
                // Only the update's archive is due, and only what of it is
                // not held yet.
                EXPECT_TRUE(update && path == "\"app\"") << "fetched: " << requests[i] << "\n" << log;
                EXPECT_FALSE(archive_was_whole && field(requests[i], "offset") == "0")
                    << "the whole archive was fetched again: " << requests[i] << "\n" << log;
            }
            if (update)
                return;
            // The start writes the mark into the recorded folder where it
            // is not whole, and says so: as a folder installed before the
            // mark where none stands, as a mark written again where the
            // one of no bytes stands.
            const std::string said =
                !mark_left ? "AUTOPATCH_SYSTEM: wrote the install's mark into " + client_7 +
                                 ": app version 7, which the add-ons record names there, was installed before the "
                                 "install marked its folders\n"
                           : "AUTOPATCH_SYSTEM: wrote the install's mark into " + client_7 + " again: its mark " +
                                 client_7 + "/" + install_names::MARK_FILE_NAME +
                                 " is no mark the install writes; the add-ons record names app version 7 there\n";
            const bool due = mark_left != whole_mark;
            EXPECT_EQ(hx_testing::count_of(log, said), due ? 1 : 0) << log;
            EXPECT_EQ(hx_testing::count_of(log, "wrote the install's mark"), due ? 1 : 0) << log;
        };

        // A whole run under strace: the calls on the mark's names, in order.
        prepare();
        const std::string trace_path = root + ".trace";
        std::vector<CALL> calls;
        {
            const size_t first = server.events("message", 1400).size();
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, under_strace(trace_path, marks));
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            ASSERT_EQ(result.exit_status, 0) << "the run under strace\n" << log;
            expect_completed(mark_before, false, first, log);
            calls = calls_in(hx_testing::read_file(trace_path));
        }
        size_t first_rename = calls.size();
        for (size_t i = 0; i < calls.size() && first_rename == calls.size(); ++i)
            if (calls[i].name == "rename" || calls[i].name.starts_with("renameat"))
                first_rename = i;
        ASSERT_LT(first_rename, calls.size()) << "no mark was put in place at " << mark;
        size_t from = 0, to = calls.size();
        if (row.calls == CALLS::FIRST_MARK)
            to = first_rename + 1;
        if (row.calls == CALLS::LATER)
            from = first_rename + 1;
        ASSERT_LT(from, to) << "no call on the mark to kill at";

        std::vector<size_t> points;
        for (size_t i = from; i < to; ++i)
            points.push_back(i);
#ifdef HX_SANITIZED_BUILD
        // Each run costs several times as much here: the first call of
        // each kind that writes the mark is enough to show the recovery
        // free of memory faults.
        points.clear();
        for (const char* kind : {"openat", "write", "rename"})
            for (size_t i = from; i < to; ++i)
                if (calls[i].name == kind)
                {
                    points.push_back(i);
                    break;
                }
#endif
        for (const size_t point : points)
        {
            const CALL& call = calls[point];
            SCOPED_TRACE("killed at call " + std::to_string(point + 1) + " of " + std::to_string(calls.size()) +
                         " on the mark: " + call.line);
            prepare();
            const std::string inject =
                "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.occurrence);
            {
                DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, under_strace(trace_path, marks, inject));
                const DRIVER_RESULT result = driver.wait();
                const std::string log = hx_testing::read_file(root + ".log");
                ASSERT_EQ(result.signal, SIGKILL) << "status " << result.exit_status << "\n" << log;
                // The kill landed at that call: the same calls before it,
                // and none after.
                const std::vector<CALL> made = calls_in(hx_testing::read_file(trace_path));
                std::vector<std::string> made_names, expected_names;
                for (const CALL& c : made)
                    made_names.push_back(c.name);
                for (size_t i = 0; i <= point; ++i)
                    expected_names.push_back(calls[i].name);
                ASSERT_EQ(made_names, expected_names) << hx_testing::read_file(trace_path);
            }
            // Whole or not at all: the mark as it stood until the rename
            // put the first one in place, the whole mark from then on.
            const std::optional<std::string> mark_left = mark_at(mark);
            const std::optional<std::string> due = point <= first_rename ? mark_before : whole_mark;
            EXPECT_EQ(described(mark_left), described(due));
            // The unpacking folder is full only once its archive is whole.
            const bool archive_whole =
                fs::is_regular_file(archive_path) && fs::file_size(archive_path) == archive_size;
            if (row.calls == CALLS::LATER)
            {
                EXPECT_TRUE(archive_whole);
            }

            const size_t first = server.events("message", 1400).size();
            fs::remove(root + ".log");
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            expect_completed(mark_left, archive_whole, first, log);
            if (HasFailure())
                break;
        }
        std::printf("[ mark kill ] %s: %zu calls on the mark, killed at %zu, each followed by a plain start\n",
                    row.name, calls.size(), points.size());
    }

    // A kill while the build before this one wrote the mark again into a
    // full unpacking folder left the mark cut: that writer emptied the file
    // first. Only the install writes its own line there, so an empty mark
    // or the first bytes of the owner's line (up to its line end) tell the
    // folder for the install's: the next start deletes it, said, and
    // installs. Before, it set the whole unpacked client aside for good as
    // a person's. Any other text at the mark's name keeps the folder a
    // person's, moved aside.
    TEST(MarkCut, AnUnpackingFolderWhoseMarkACutLeftIsTheInstalls)
    {
        HX_REQUIRE_TOOLS("python3", "strace");
        const std::string content_7 = make_content();
        const std::string content_8 = make_content("--app-version 8");
        ASSERT_FALSE(content_7.empty() || content_8.empty());
        const std::vector<SERVED> served_7 = served_add_ons(7);
        const std::vector<SERVED> served_8 = served_add_ons(8);
        PATCH_SERVER server_7(content_7, server_script(served_7));
        PATCH_SERVER server(content_8, server_script(served_8));
        ASSERT_NE(server_7.port, 0);
        ASSERT_NE(server.port, 0);
        const std::string installed = "cut_mark_installed";
        {
            DRIVER driver(server_7.port, installed, 0, DRIVER_LIMIT_S);
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(driver_root(installed) + ".log");
        }
        const std::string cluster = "cut_mark";
        const std::string root = driver_root(cluster);
        const std::string add_ons = root + "/add_ons";
        const std::string staging = add_ons + "/client/.app_8.staging";
        const std::string mark = staging + "/" + install_names::MARK_FILE_NAME;
        const std::vector<std::string> marks = {mark, staging + "/" + install_names::MARK_STAGING_NAME};
        auto prepare = [&] {
            fs::remove_all(root);
            fs::remove(root + ".log");
            fs::copy(driver_root(installed), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        };

        // The call that begins the mark's second write, into the full folder.
        prepare();
        const std::string trace_path = root + ".trace";
        {
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S, under_strace(trace_path, marks));
            ASSERT_EQ(driver.wait().exit_status, 0) << hx_testing::read_file(root + ".log");
        }
        const std::vector<CALL> calls = calls_in(hx_testing::read_file(trace_path));
        size_t second_write = calls.size();
        for (size_t i = 0, renames = 0; i < calls.size() && second_write == calls.size(); ++i)
            if (calls[i].name == "rename" || calls[i].name.starts_with("renameat"))
                renames += 1;
            else if (renames == 1)
                second_write = i;
        ASSERT_LT(second_write, calls.size()) << hx_testing::read_file(trace_path);
        const CALL& kill_at = calls[second_write];

        const struct
        {
            const char* name;
            const char* left;  // at the mark's name when the start comes
            bool installs;
        } cases[] = {
            {"emptied", "", true},
            {"cut in its path", "0 8 ap", true},
            {"cut in its line end", "0 8 app", true},
            {"a person's note", "a note\n", false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            prepare();
            {
                DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S,
                              under_strace(trace_path, marks,
                                           "inject=" + kill_at.name +
                                               ":signal=SIGKILL:when=" + std::to_string(kill_at.occurrence)));
                ASSERT_EQ(driver.wait().signal, SIGKILL) << hx_testing::read_file(root + ".log");
            }
            // The archive was whole and unpacked when the kill came.
            ASSERT_EQ(hx_testing::read_regular(staging + "/quendale"), served_8[0].entries[1].bytes);
            hx_testing::write_file(mark, c.left);
            const size_t first = server.events("message", 1400).size();
            fs::remove(root + ".log");
            DRIVER driver(server.port, cluster, 0, DRIVER_LIMIT_S);
            const DRIVER_RESULT result = driver.wait();
            const std::string log = hx_testing::read_file(root + ".log");
            EXPECT_EQ(result.exit_status, 0) << log;
            EXPECT_TRUE(installed_whole(add_ons, served_8[0])) << log;
            EXPECT_EQ(hx_testing::count_of(log, "AUTOPATCH_SYSTEM: deleted " + staging + ": a folder holding 4 items "
                                                "stood where the unpacking folder of app version 8 goes\n"),
                      c.installs ? 1 : 0)
                << log;
            EXPECT_EQ(hx_testing::count_of(log, "moved " + staging + " aside to " + staging + ".moved-aside: "),
                      c.installs ? 0 : 1)
                << log;
            EXPECT_EQ(fs::exists(staging + ".moved-aside"), !c.installs) << log;
            if (c.installs)
            {
                EXPECT_EQ(scratch_names_under(add_ons), std::vector<std::string>{}) << log;
            }
            // Nothing whole is fetched again.
            const std::vector<std::string> requests = server.events("message", 1400);
            for (size_t i = first; i < requests.size(); ++i)
                EXPECT_NE(field(requests[i], "offset"), "0") << requests[i] << "\n" << log;
        }
    }

    INSTANTIATE_TEST_SUITE_P(Rows, MarkKill, ::testing::ValuesIn(rows),
                             [](const ::testing::TestParamInfo<ROW>& info) { return std::string(info.param.name); });
}
