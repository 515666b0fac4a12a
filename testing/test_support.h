// Fixture helpers for tests: the per-process temporary home and small file
// utilities. Test code only.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hx_testing
{
    // Points HOME, the XDG base folders and TMPDIR into a fresh temporary
    // folder, removed when the process ends normally, and asks for no
    // display. A child that inherited one keeps it.
    void set_up_temp_home();
    // The temporary folder that HOME, XDG_*_HOME and TMPDIR point into for
    // this test process. Removed when the process ends normally.
    const std::string& temp_home();

    // The checkout's root folder (absolute, no '/' at the end): where the
    // tests find the scripts and files checked in beside them.
    const std::string& source_root();

    // The Python interpreter to start the checkout's scripts with: the one
    // "python3" on PATH named when the build was configured, by its own
    // path (a version manager's shim in front of it costs half a second of
    // processor time at every start), or "python3" where that is gone.
    // HX_REQUIRE_TOOLS("python3") still decides whether there is one.
    // Start it with -B -S: the scripts use the standard library alone, and
    // "site" (site-packages and their .pth files) cost up to 70 ms of
    // processor time at every start, of some 540 starts a test phase.
    const std::string& python();

    // The absolute path of a source file as the compiler named it
    // (__FILE__, __builtin_FILE()). The compiler cache hands the compiler
    // names inside the checkout relative to the build folder, which may lie
    // anywhere, inside the checkout or not: such a name is taken from the
    // build folder the tests were built in.
    std::string source_file(const std::string& compiled_name);

    // A new empty folder below the temporary home (created with parents).
    std::string make_temp_dir(std::string_view name);

    // How many times part is in text, overlapping ones included.
    int count_of(std::string_view text, std::string_view part);

    void write_file(const std::string& path, std::string_view bytes);
    std::string read_file(const std::string& path);
    bool path_exists(const std::string& path);
    // Every entry below folder (links not followed), by its path below it:
    // a file's bytes, "<folder>" for a folder, "-> target" for a link and
    // "<special>" for anything else. Two snapshots compare equal when
    // nothing there was made, changed or deleted.
    std::map<std::string, std::string> tree_snapshot(const std::string& folder);

    // CI=true, which .ci/run sets.
    bool in_ci();

    // True when name is an executable file in a folder of PATH.
    bool on_path(const std::string& name);
    // The tools of names that are not on PATH, as "a, b"; empty when all are.
    std::string missing_tools(std::initializer_list<const char*> names);

    // Bytes written as hex in a test ("01 0000 00ff") to their values;
    // spaces and line breaks are ignored.
    std::string hex_bytes(std::string_view hex);
    std::string to_hex(std::string_view bytes);

    // Runs body in a forked child with its standard output captured, for
    // behaviour that ends the process or must be seen byte for byte.
    // status is the child's exit status, or 128 + signal when a signal
    // ended it.
    struct CHILD_RESULT
    {
        int status = -1;
        std::string output;
    };
    CHILD_RESULT run_in_child(const std::function<void()>& body);

    // Runs one test of this executable (by its full name) in a new process
    // started from the program file, so nothing that earlier tests left in
    // this process (a seeded generator, a started service) reaches it. The
    // test itself asks in_new_test_process() and skips otherwise.
    CHILD_RESULT run_test_in_new_process(const std::string& test_name);
    bool in_new_test_process();

    // Environment variables set (or, for a null value, unset) for the life
    // of the object, and for the programs started meanwhile; the earlier
    // values come back with it, in the reverse order of the changes.
    class SCOPED_ENVIRONMENT
    {
    public:
        SCOPED_ENVIRONMENT() = default;
        SCOPED_ENVIRONMENT(std::initializer_list<std::pair<const char*, const char*>> changes);
        ~SCOPED_ENVIRONMENT();
        SCOPED_ENVIRONMENT(const SCOPED_ENVIRONMENT&) = delete;
        SCOPED_ENVIRONMENT& operator=(const SCOPED_ENVIRONMENT&) = delete;

        // One more change, undone with the others.
        void set(const char* name, const char* value);

    private:
        struct SAVED
        {
            std::string name;
            bool was_set;
            std::string value;
        };
        std::vector<SAVED> saved;
    };

    // HOME, the XDG base folders and TMPDIR in a new empty folder for the
    // life of the object, the earlier values back afterwards: for tests
    // that check where the user's folders are, whatever tests before them
    // pointed the variables at.
    class FRESH_HOME
    {
    public:
        FRESH_HOME();
        FRESH_HOME(const FRESH_HOME&) = delete;
        FRESH_HOME& operator=(const FRESH_HOME&) = delete;
        const std::string& home() const { return home_folder; }

    private:
        SCOPED_ENVIRONMENT environment;
        std::string home_folder;
    };
}

// Skips the calling test where a tool it needs is not on PATH, but fails it
// in CI (CI=true, which .ci/run sets), where scripts/install-deps installs
// them all: a missing package there must not turn a real check into a
// silent skip. The suites that run the Python patch server ask for python3.
#define HX_REQUIRE_TOOLS(...)                                                                            \
    do                                                                                                   \
    {                                                                                                    \
        const std::string hx_missing_tools = hx_testing::missing_tools({__VA_ARGS__});                   \
        if (!hx_missing_tools.empty())                                                                   \
        {                                                                                                \
            if (hx_testing::in_ci())                                                                     \
                FAIL() << "not installed: " << hx_missing_tools << " (scripts/install-deps installs them)"; \
            GTEST_SKIP() << "not installed: " << hx_missing_tools << " (scripts/install-deps installs them)"; \
        }                                                                                                \
    } while (0)

// The same for a fixture this machine cannot make (a file flag, a mount, a
// namespace): the calling test is skipped, but fails in CI, which runs as
// root with what scripts/install-deps installs, where each can be made: a
// container without the right there must not pass the checks it carries.
#define HX_SKIP_WITHOUT_FIXTURE(what)                                                                   \
    do                                                                                                  \
    {                                                                                                   \
        if (hx_testing::in_ci())                                                                        \
            FAIL() << (what) << " (in CI it must be: CI runs as root, with what scripts/install-deps installs)"; \
        GTEST_SKIP() << (what);                                                                         \
    } while (0)

// For one row of a table whose fixture cannot be made here: a note, and the
// caller passes the row over; in CI a failure of the test (the caller still
// passes the row over), as above.
#define HX_ROW_WITHOUT_FIXTURE(row, what)                                                               \
    do                                                                                                  \
    {                                                                                                   \
        if (hx_testing::in_ci())                                                                        \
            ADD_FAILURE() << (row) << ": " << (what)                                                    \
                          << " (in CI it must be: CI runs as root, with what scripts/install-deps installs)"; \
        else                                                                                            \
            std::printf("[ skipped ] %s: %s\n", std::string(row).c_str(), std::string(what).c_str());  \
    } while (0)
