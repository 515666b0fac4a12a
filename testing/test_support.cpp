// Fixture helpers shared by the test executables.
#include "testing/test_support.h"
#include "testing/user_home.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx_testing
{
    namespace
    {
        // Stays empty in a process that found HX_TEST_HOME already set, so such a process deletes
        // nothing when it exits.
        std::string created_home;

        int remove_entry(const char* path, const struct stat*, int, struct FTW*)
        {
            ::remove(path);
            // A nonzero return would stop the nftw walk, so an entry that cannot be removed does
            // not keep the rest from going.
            return 0;
        }

        // FTW_DEPTH hands over a folder's contents before the folder itself, which remove() needs
        // empty. FTW_PHYS reports links without following them, so what a link points at outside
        // the tree stays.
        void remove_created_home()
        {
            if (!created_home.empty() && !std::getenv("HX_KEEP_TEST_HOME"))
                nftw(created_home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }

    void set_up_temp_home()
    {
        if (std::getenv("HX_TEST_HOME"))
            return;  // a death-test child: keep the parent's folder
        const char* base = std::getenv("TMPDIR");
        // mkdtemp needs the six X at the very end and overwrites them in place, so pattern holds
        // the real folder name afterwards. An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/hxtest.XXXXXX";
        if (!mkdtemp(pattern.data()))
        {
            std::perror("mkdtemp");
            std::exit(2);
        }
        created_home = pattern;
        const std::string home = pattern + "/home";
        const std::string tmp = pattern + "/tmp";
        mkdir(home.c_str(), 0700);
        mkdir(tmp.c_str(), 0700);
        // Marks the folder as made for processes started from here, which then return at the top
        // of this function, and gives temp_home() its value.
        setenv("HX_TEST_HOME", pattern.c_str(), 1);
        hx_testing::point_home_at(home, tmp);
        // No test may need a display. TARN_HEADLESS is what asks the
        // programs for a run without one (a program that finds no display
        // otherwise ends); SDL's own variables serve the tests that start
        // SDL themselves.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TARN_HEADLESS", "1", 1);
        // Registered only by the process that made the folder. As created_home was constructed
        // before main, the handler runs before that string is destroyed.
        std::atexit(remove_created_home);
    }

    // The value is read once and kept, so set_up_temp_home() must have run before the first call;
    // a later change of HX_TEST_HOME has no effect. Empty when the variable is unset.
    const std::string& temp_home()
    {
        static const std::string home = [] {
            const char* value = std::getenv("HX_TEST_HOME");
            return std::string(value ? value : "");
        }();
        return home;
    }

    // Makes each missing folder from the top down: "/a/b" tries "/a", then "/a/b". Starting at 1
    // skips the leading slash, and a folder that already exists is accepted.
    static void make_dirs(const std::string& path)
    {
        for (size_t i = 1; i <= path.size(); ++i)
        {
            if (i == path.size() || path[i] == '/')
            {
                std::string part = path.substr(0, i);
                if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                    throw std::runtime_error("mkdir failed: " + part);
            }
        }
    }

    // The counter keeps two calls with the same name apart within one process: "x" twice gives
    // "t1_x" and "t2_x".
    std::string make_temp_dir(std::string_view name)
    {
        static int counter = 0;
        std::string path = temp_home() + "/t" + std::to_string(++counter) + "_" + std::string(name);
        make_dirs(path);
        return path;
    }

    // Overlapping matches count, as the search resumes one character after each hit: "aa" is found
    // twice in "aaa". An empty part matches at each position and at the end, giving text.size() +
    // 1.
    int count_of(std::string_view text, std::string_view part)
    {
        int found = 0;
        for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    }

    void write_file(const std::string& path, std::string_view bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + path);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path);
        std::ostringstream all;
        // An empty file inserts no characters, which sets the fail bit of all, but str() still
        // returns the empty string wanted here.
        all << in.rdbuf();
        return all.str();
    }

    // Maps each path below folder to its content, or to a marker for what is no regular file.
    // Names keep the slash after folder: "/t/a/b" under "/t" becomes "/a/b".
    std::map<std::string, std::string> tree_snapshot(const std::string& folder)
    {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
        {
            const std::string name = entry.path().string().substr(folder.size());
            // Links are tested first because is_directory() and is_regular_file() follow them; a
            // link would otherwise be recorded as its target.
            if (entry.is_symlink())
                found[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_directory())
                found[name] = "<folder>";
            else if (entry.is_regular_file())
                found[name] = read_file(entry.path().string());
            else
                found[name] = "<special>";
        }
        return found;
    }

    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    bool path_exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    bool on_path(const std::string& name)
    {
        const char* path = std::getenv("PATH");
        const std::string folders = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= folders.size())
        {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            // An empty part of PATH, which a shell takes as the current folder, is skipped.
            if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    bool in_ci()
    {
        const char* ci = std::getenv("CI");
        return ci && std::string(ci) == "true";
    }

    std::string missing_tools(std::initializer_list<const char*> names)
    {
        std::string missing;
        for (const char* name : names)
            if (!on_path(name))
                missing += std::string(missing.empty() ? "" : ", ") + name;
        return missing;
    }

    std::string hex_bytes(std::string_view hex)
    {
        std::string out;
        // The first digit of a pair while its second is awaited, -1 between pairs. Separators
        // leave it alone, so they may also stand inside a pair: "4 a" and "4a" both give 4 * 16 +
        // 10 = 74, "J".
        int high = -1;
        for (char c : hex)
        {
            int value;
            if (c >= '0' && c <= '9')
                value = c - '0';
            else if (c >= 'a' && c <= 'f')
                value = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value = c - 'A' + 10;
            else if (c == ' ' || c == '\n' || c == '\t' || c == '|')
                continue;
            else
                throw std::invalid_argument("bad hex digit");
            if (high < 0)
                high = value;
            else
            {
                out.push_back(static_cast<char>(high * 16 + value));
                high = -1;
            }
        }
        if (high >= 0)
            throw std::invalid_argument("odd number of hex digits");
        return out;
    }

    // Writes pairs with a space between them, a form that hex_bytes() reads back. The loop takes
    // unsigned char because a negative char would index before digits.
    std::string to_hex(std::string_view bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes)
        {
            if (!out.empty())
                out.push_back(' ');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
        return out;
    }

    namespace
    {
        // The parent's side of a child whose standard output goes into the
        // pipe fds: everything it printed, then how it ended.
        CHILD_RESULT collect_child(pid_t pid, int fds[2])
        {
            // The parent's own copy of the write end must go first, or the read loop would never
            // see the end of the pipe.
            close(fds[1]);
            CHILD_RESULT result;
            char buffer[4096];
            ssize_t got;
            // The pipe is drained before waitpid: a child that prints more than the pipe holds
            // would block, and waiting for it first would hang both.
            while ((got = read(fds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    result.output.append(buffer, static_cast<size_t>(got));
            close(fds[0]);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            // A normal exit gives its own code, a fatal signal 128 plus its number, as shells do:
            // SIGALRM, 14 on Linux, gives 142.
            if (WIFEXITED(status))
                result.status = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result.status = 128 + WTERMSIG(status);
            return result;
        }
    }

    CHILD_RESULT run_in_child(const std::function<void()>& body)
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        // Text still buffered here would be copied into the child by fork and could be printed
        // twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0)
        {
            close(fds[0]);
            dup2(fds[1], 1);
            close(fds[1]);
            body();
            std::fflush(stdout);
            // _exit skips the atexit handlers, so the child does not delete the temporary home its
            // parent still uses. It flushes no stdio buffers either, hence the fflush before it.
            _exit(0);
        }
        return collect_child(pid, fds);
    }

    namespace
    {
        constexpr const char* NEW_PROCESS_FLAG = "HX_NEW_TEST_PROCESS";
    }

    // Runs this same executable again with one test selected, so that test meets statics and
    // singletons in their starting state, which a plain fork would not give. HX_TEST_HOME is
    // inherited, so both processes share the temporary home.
    CHILD_RESULT run_test_in_new_process(const std::string& test_name)
    {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length <= 0)
            throw std::runtime_error("cannot find the test executable");
        // readlink writes no terminator; the size passed to it left room for this one.
        self[length] = '\0';
        const std::string filter = "--gtest_filter=" + test_name;
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0)
        {
            close(fds[0]);
            dup2(fds[1], 1);
            close(fds[1]);
            // Set after the fork, so the flag reaches the new process and the parent's environment
            // stays as it was.
            setenv(NEW_PROCESS_FLAG, "1", 1);
            execl(self, self, filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
            // Reached only when execl fails; the caller then sees status 127.
            _exit(127);
        }
        return collect_child(pid, fds);
    }

    bool in_new_test_process()
    {
        return std::getenv(NEW_PROCESS_FLAG) != nullptr;
    }

    SCOPED_ENVIRONMENT::SCOPED_ENVIRONMENT(std::initializer_list<std::pair<const char*, const char*>> changes)
    {
        for (const auto& [name, value] : changes)
            set(name, value);
    }

    SCOPED_ENVIRONMENT::~SCOPED_ENVIRONMENT()
    {
        // Undone newest first, so a name changed twice ends at its first value: with 1 set to 2
        // and then 3, the saved 1 and 2 are restored as 2, then 1.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->was_set)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

    void SCOPED_ENVIRONMENT::set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        // Saved before the change, as setenv may invalidate the pointer from getenv. was_set tells
        // an unset variable from an empty one.
        saved.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    FRESH_HOME::FRESH_HOME()
    {
        const std::string root = make_temp_dir("fresh-home");
        home_folder = root + "/home";
        const std::string tmp = root + "/tmp";
        make_dirs(home_folder);
        make_dirs(tmp);
        // Only the home and tmp folders are made; the XDG folders are merely named, so a program
        // under test meets a home without them.
        const std::pair<const char*, std::string> values[] = {
            {"HOME", home_folder},
            {"XDG_CONFIG_HOME", home_folder + "/.config"},
            {"XDG_DATA_HOME", home_folder + "/.local/share"},
            {"XDG_CACHE_HOME", home_folder + "/.cache"},
            {"XDG_STATE_HOME", home_folder + "/.local/state"},
            {"TMPDIR", tmp},
        };
        for (const auto& [name, value] : values)
            environment.set(name, value.c_str());
        // A null value unsets the variable, so a documents folder named by the caller's
        // environment does not lead out of the fresh home.
        environment.set("XDG_DOCUMENTS_DIR", nullptr);
    }
}
