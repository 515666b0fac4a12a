// The starter end to end: the real program, copied beside a "data" folder
// in the test's temporary home, installs a stand-in launcher into the
// per-user installation folder and starts it. The stand-in writes a marker
// file saying how it was started.
#include "tarn_libs/platform/code/launcher_settings.h"
#include "testing/ordinary_user.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    const char* const EXECUTABLE = "quendale_launcher";
    // The ordinary user the mode cases run as under root.
    constexpr uid_t NOBODY = 65534;

    std::string canonical(const std::string& path)
    {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
    }

    void make_folders(const std::string& path)
    {
        for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
        {
            mkdir(path.substr(0, slash).c_str(), 0755);
            if (slash == std::string::npos)
                return;
        }
    }

    void copy_file(const std::string& from, const std::string& to, mode_t mode)
    {
        hx_testing::write_file(to, hx_testing::read_file(from));
        chmod(to.c_str(), mode);
    }

    // target as pristine holds it: a copy of an installation, links kept.
    void put_back(const std::string& pristine, const std::string& target)
    {
        std::filesystem::remove_all(target);
        std::filesystem::copy(pristine, target,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }

    mode_t mode_of(const std::string& path)
    {
        struct stat status{};
        return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    }

    // "0644", as a line gives a mode.
    std::string octal_mode(mode_t mode)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
        return text;
    }

    // What a file holds, or a word that says none is there (read_file
    // throws), for a check that names what it found.
    std::string held_by(const std::string& path)
    {
        return S_ISREG(mode_of(path)) ? hx_testing::read_file(path) : std::string("(no file)");
    }

    std::string link_target(const std::string& path)
    {
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
    }

    struct RUN
    {
        int status = -1;
        std::string errors;
        std::string output;  // standard output
    };

    // Only a fault takes this long; a busy machine may take seconds.
    constexpr int STARTED_WITHIN_MS = 60000;
    // After the starter has ended: a launcher it had started would have
    // written its marker by then.
    constexpr int NOT_STARTED_WITHIN_MS = 500;

    class StarterRun : public ::testing::Test
    {
    public:
        void SetUp() override
        {
            root = canonical(hx_testing::make_temp_dir("starter"));
            ASSERT_FALSE(root.empty());
            program = root + "/game/starter";
            data = root + "/game/data";
            launcher = data + "/launcher";
            marker = root + "/marker";
            make_folders(data + "/config");
            copy_file(HX_STARTER_PROGRAM, program, 0755);
            // Each test its own per-user data folder: what an earlier test
            // installed must not be found by the next one.
            user_data = root + "/user-data";
            make_folders(user_data);
            per_user = canonical(user_data) + "/Halvercroft/Quendale";
        }

        void write_settings(const std::string& text) { hx_testing::write_file(data + "/config/starter.cfg", text); }

        // The game folder (the starter, its "data" and the launcher's copy
        // there) at folder instead, made with its parents.
        void move_game_to(const std::string& folder)
        {
            program = folder + "/starter";
            data = folder + "/data";
            launcher = data + "/launcher";
            std::filesystem::create_directories(data + "/config");
            copy_file(HX_STARTER_PROGRAM, program, 0755);
        }

        // A launcher laid out as the real one is: its program and its
        // "data" folder (settings, fonts, a skin in nested folders, the
        // splash), with a file at the top, a tool with its own mode and a
        // library link beside them.
        void make_launcher()
        {
            make_folders(launcher + "/data/config");
            make_folders(launcher + "/data/fonts");
            make_folders(launcher + "/data/skins/viredudi/images");
            make_folders(launcher + "/bin");
            make_folders(launcher + "/lib");
            copy_file(HX_STAND_IN_LAUNCHER, launcher + "/" + EXECUTABLE, 0755);
            hx_testing::write_file(launcher + "/README", "read me\n");
            hx_testing::write_file(launcher + "/data/config/launcher.cfg",
                                   "HOST_NAME\n\tpatch.example\nPORT_NUMBER\n\t7000\n");
            hx_testing::write_file(launcher + "/data/splash_screen.jpg", std::string("\xff\xd8\xff\xe0", 4));
            hx_testing::write_file(launcher + "/data/fonts/FreeSans.otf", "OTTO font");
            hx_testing::write_file(launcher + "/data/skins/viredudi/skin.cfg", "name\n\tViredudi\n");
            hx_testing::write_file(launcher + "/data/skins/viredudi/skin.bin", "binary skin");
            hx_testing::write_file(launcher + "/data/skins/viredudi/images/logo.png", std::string("\x89PNG\0\1", 6));
            copy_file(HX_STAND_IN_LAUNCHER, launcher + "/bin/helper", 0750);
            hx_testing::write_file(launcher + "/lib/libskin.so.1", "library");
            ASSERT_EQ(symlink("libskin.so.1", (launcher + "/lib/libskin.so").c_str()), 0);
        }

        // The files of make_launcher's copy, below the launcher's folder.
        static const std::vector<std::string>& launcher_files()
        {
            static const std::vector<std::string> files = {
                EXECUTABLE, "README", "data/config/launcher.cfg", "data/splash_screen.jpg", "data/fonts/FreeSans.otf",
                "data/skins/viredudi/skin.cfg", "data/skins/viredudi/skin.bin", "data/skins/viredudi/images/logo.png",
                "bin/helper", "lib/libskin.so.1"};
            return files;
        }

        // The whole launcher is installed at target as make_launcher made
        // it, but for the files in skip (which a test checks itself).
        void expect_installed(const std::string& target, const std::vector<std::string>& skip = {}) const
        {
            for (const std::string& file : launcher_files())
            {
                if (std::find(skip.begin(), skip.end(), file) != skip.end())
                    continue;
                // Only a file is read: a pipe left there would hold the test.
                if (!S_ISREG(mode_of(target + "/" + file)))
                {
                    ADD_FAILURE() << file << " is no file";
                    continue;
                }
                EXPECT_EQ(hx_testing::read_file(target + "/" + file), hx_testing::read_file(launcher + "/" + file))
                    << file;
            }
            EXPECT_EQ(mode_of(target + "/" + EXECUTABLE) & 07777, 0755u);
            EXPECT_EQ(link_target(target + "/lib/libskin.so"), "libskin.so.1");
        }

        std::string installation(const std::string& cluster) const
        {
            return cluster.empty() ? per_user : per_user + "/" + cluster;
        }

        // The starter with no display; its stderr is returned. As root,
        // as_user runs it as an ordinary user (nobody), the test's whole
        // tree handed to that user first, so that modes bite; handed_over
        // then makes what must stay another's.
        RUN run_starter(bool as_user = false, const std::function<void()>& handed_over = nullptr) const
        {
            const std::string errors = root + "/stderr";
            const std::string output = root + "/stdout";
            const bool drop = as_user && geteuid() == 0;
            const std::string home = root + "/home";
            if (drop)
            {
                // The test's own temporary folder is passed through, no more.
                chmod(hx_testing::temp_home().c_str(), 0711);
                make_folders(home);
                std::error_code ignored;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
                    lchown(entry.path().c_str(), NOBODY, NOBODY);
                lchown(root.c_str(), NOBODY, NOBODY);
            }
            if (handed_over)
                handed_over();
            const pid_t child = fork();
            if (child == 0)
            {
                const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                dup2(fd, 2);
                const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                dup2(out, 1);
                setenv("STAND_IN_MARKER", marker.c_str(), 1);
                setenv("XDG_DATA_HOME", user_data.c_str(), 1);
                // Not even asked to run headless: it opens no window.
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("TARN_HEADLESS");
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                if (drop)
                {
                    setenv("HOME", home.c_str(), 1);
                    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"})
                        setenv(name, home.c_str(), 1);
                    // A coverage build's starter writes its counts where this
                    // user may, not into root's build folder with a line on
                    // stderr for each file it cannot open.
                    setenv("GCOV_PREFIX", (home + "/coverage").c_str(), 1);
                }
                if (drop)
                    execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          program.c_str(), "--ignored-argument", static_cast<char*>(nullptr));
                else
                    execl(program.c_str(), program.c_str(), "--ignored-argument", static_cast<char*>(nullptr));
                _exit(127);
            }
            RUN result;
            // Bounded: a starter that hangs fails the test instead of
            // holding it.
            for (int waited = 0; waited < 60000; waited += 10)
            {
                int status = 0;
                const pid_t done = waitpid(child, &status, WNOHANG);
                if (done == child)
                {
                    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    break;
                }
                usleep(10000);
            }
            if (result.status == -1)
            {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
            result.errors = hx_testing::read_file(errors);
            result.output = hx_testing::read_file(output);
            return result;
        }

        // The stand-in's record, once it is there; empty when it did not
        // appear within the time given.
        std::string wait_for_marker(int milliseconds) const
        {
            for (int waited = 0; waited <= milliseconds; waited += 10)
            {
                if (hx_testing::path_exists(marker))
                    return hx_testing::read_file(marker);
                usleep(10000);
            }
            return std::string();
        }

        std::string expected_marker(const std::string& folder) const
        {
            return "argc=1\ncwd=" + folder + "\nsession_leader=1\nstdin=/dev/null\n";
        }

        // A first start of make_launcher's copy into the installation of
        // cluster "live", and that installation kept as it left it, to be
        // put back before each case; the installation's path.
        std::string install_and_keep_pristine(std::string& pristine)
        {
            make_launcher();
            write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
            const std::string target = installation("live");
            EXPECT_EQ(run_starter().status, 0);
            EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
            pristine = root + "/pristine";
            std::filesystem::copy(target, pristine,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::copy_symlinks);
            return target;
        }

        std::string root, program, data, launcher, marker, user_data, per_user;
    };
}

TEST_F(StarterRun, FreshInstallCopiesTheWholeLauncherAndStartsIt)
{
    make_launcher();
    write_settings("# starter settings\nBINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");

    const RUN run = run_starter();
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string target = installation("live");
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));

    EXPECT_EQ(hx_testing::read_file(target + "/" + EXECUTABLE), hx_testing::read_file(HX_STAND_IN_LAUNCHER));
    expect_installed(target);
    EXPECT_EQ(mode_of(target + "/bin/helper") & 07777, 0750u);
    EXPECT_TRUE(S_ISLNK(mode_of(target + "/lib/libskin.so")));
    // The per-user folder that places it is there for the launcher.
    EXPECT_TRUE(S_ISDIR(mode_of(target + "/temp")));
    // A first start has nothing to say.
    EXPECT_EQ(run.errors, "");
}

TEST_F(StarterRun, AnInstalledLauncherIsStartedAndNothingIsCopied)
{
    make_launcher();
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    const std::string target = installation("live");
    ASSERT_EQ(run_starter().status, 0);
    ASSERT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    unlink(marker.c_str());
    // A newer launcher waits in the data folder; the installed one stays,
    // and so do the player's settings.
    hx_testing::write_file(launcher + "/" + EXECUTABLE, "#!/bin/sh\nexit 9\n");
    hx_testing::write_file(launcher + "/data/config/launcher.cfg",
                           "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t7001\n");
    hx_testing::write_file(launcher + "/data/fonts/Newer.otf", "OTTO newer");
    hx_testing::write_file(target + "/data/config/launcher.cfg", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n");

    const RUN run = run_starter();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    EXPECT_EQ(hx_testing::read_file(target + "/" + EXECUTABLE), hx_testing::read_file(HX_STAND_IN_LAUNCHER));
    EXPECT_EQ(hx_testing::read_file(target + "/data/config/launcher.cfg"),
              "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n");
    EXPECT_FALSE(hx_testing::path_exists(target + "/data/fonts/Newer.otf"));
}

// The names the starter copies into are its own: a link where a folder or
// a file of the launcher goes is replaced, never written through. A link
// at a folder's name had the launcher's files copied into the folder it
// named, outside the installation.
TEST_F(StarterRun, LinksInTheInstallationAreReplacedNeverWrittenThrough)
{
    make_launcher();
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    const std::string target = installation("live");
    make_folders(target + "/data/config");
    const std::string outside = root + "/outside";
    make_folders(outside);
    hx_testing::write_file(outside + "/theirs", "theirs");
    ASSERT_EQ(symlink(outside.c_str(), (target + "/data/skins").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/theirs").c_str(), (target + "/data/config/launcher.cfg").c_str()), 0);

    const RUN run = run_starter();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    EXPECT_TRUE(S_ISDIR(mode_of(target + "/data/skins")));
    expect_installed(target);
    EXPECT_FALSE(hx_testing::path_exists(outside + "/viredudi")) << "copied into the folder a link named";
    EXPECT_EQ(hx_testing::read_file(outside + "/theirs"), "theirs");
    // What went is said on stderr.
    for (const std::string& line :
         {"starter: deleted " + target + "/data/config/launcher.cfg: a link to " + outside +
              "/theirs stood where a file this program copies goes\n",
          "starter: deleted " + target + "/data/skins: a link to " + outside +
              " stood where a folder this program copies goes\n"})
        EXPECT_NE(run.errors.find(line), std::string::npos) << run.errors;
}

TEST_F(StarterRun, ClusterIdDecidesTheInstallationFolder)
{
    struct CASE
    {
        const char* settings;
        const char* cluster;
    } cases[] = {
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n", "live"},
        {"CLUSTER_ID\n\ttest realm\nBINARY_NAME\n\tquendale_launcher\n", "test realm"},
        {"BINARY_NAME\n\tquendale_launcher\n", ""},
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\t\n", ""},
    };
    make_launcher();
    for (const CASE& c : cases)
    {
        write_settings(c.settings);
        unlink(marker.c_str());
        const RUN run = run_starter();
        EXPECT_EQ(run.status, 0) << c.cluster << ": " << run.errors;
        const std::string target = installation(c.cluster);
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << c.cluster;
        EXPECT_TRUE(hx_testing::path_exists(target + "/data/skins/viredudi/skin.cfg")) << c.cluster;
    }
    // Each installation has its own copy; none went anywhere else.
    EXPECT_FALSE(hx_testing::path_exists(per_user + "/add_ons/" + EXECUTABLE));
    EXPECT_FALSE(hx_testing::path_exists(root + "/game/" + EXECUTABLE));
}

TEST_F(StarterRun, NothingToStartEndsWithAFailure)
{
    struct CASE
    {
        const char* what;
        const char* settings;  // null: no starter.cfg
        std::function<void(StarterRun&)> prepare;
        const char* message;
        const char* executable = EXECUTABLE;  // must not be installed
    } cases[] = {
        {"no settings file", nullptr, [](StarterRun& t) { t.make_launcher(); },
         "Unable to find launcher executable name"},
        {"no BINARY_NAME", "CLUSTER_ID\n\tlive\n", [](StarterRun& t) { t.make_launcher(); },
         "Unable to find launcher executable name"},
        {"no launcher folder", "BINARY_NAME\n\tquendale_launcher\n", [](StarterRun&) {},
         "Unable to find launcher executable\n"},
        {"empty launcher folder", "BINARY_NAME\n\tquendale_launcher\n",
         [](StarterRun& t) { make_folders(t.launcher); }, "Unable to find launcher executable\n"},
        {"another executable name", "BINARY_NAME\n\tother_launcher\n", [](StarterRun& t) { t.make_launcher(); },
         "Unable to find launcher executable\n", "other_launcher"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(per_user);
        make_folders(data + "/config");
        if (c.settings)
            write_settings(c.settings);
        c.prepare(*this);

        const RUN run = run_starter();
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(hx_testing::path_exists(per_user + "/" + c.executable));
        EXPECT_FALSE(hx_testing::path_exists(per_user + "/live"));
    }
    // No case started a launcher: one would have left its marker, which
    // stays, by the time the last case's wait is over.
    EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
}

TEST_F(StarterRun, NamesFromTheSettingsMustBePlainNames)
{
    struct CASE
    {
        const char* settings;
        const char* key;
    } cases[] = {
        {"BINARY_NAME\n\t../quendale_launcher\n", "BINARY_NAME"},
        {"BINARY_NAME\n\tlauncher/quendale_launcher\n", "BINARY_NAME"},
        {"BINARY_NAME\n\t..\n", "BINARY_NAME"},
        {"BINARY_NAME\n\t.\n", "BINARY_NAME"},
        {"BINARY_NAME\n\t\n", "BINARY_NAME"},
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\t..\n", "CLUSTER_ID"},
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\t../../../escaped\n", "CLUSTER_ID"},
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive/nested\n", "CLUSTER_ID"},
        {"BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\t.\n", "CLUSTER_ID"},
    };
    make_launcher();
    // A launcher one level up from the "launcher" folder, which a climbing
    // BINARY_NAME would reach.
    copy_file(HX_STAND_IN_LAUNCHER, data + "/" + EXECUTABLE, 0755);
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.settings);
        write_settings(c.settings);
        const RUN run = run_starter();
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find(std::string(c.key) + " \""), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("is not a plain file name"), std::string::npos) << run.errors;
    }
    // No case started a launcher (its marker would stay): one wait for all.
    EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
    // Nothing was installed anywhere: not even the per-user folders were
    // made for a refused name.
    EXPECT_FALSE(hx_testing::path_exists(per_user));
    EXPECT_FALSE(hx_testing::path_exists(canonical(user_data) + "/escaped"));
}

// A name longer than its field (255 bytes) is refused whole, with a line
// naming the key, the file and the length; one that fits exactly is used.
// Before, the starter read the first 255 bytes and used them: it installed
// into a folder of the cut CLUSTER_ID, which the launcher refuses, and
// started a launcher of the cut BINARY_NAME. Here the launcher folder
// holds a launcher of that cut name, so a cut read would start it.
TEST_F(StarterRun, ANameLongerThanItsFieldIsRefusedNeverCut)
{
    struct CASE
    {
        const char* key;
        size_t length;
    } const cases[] = {{"BINARY_NAME", 255}, {"BINARY_NAME", 256}, {"BINARY_NAME", 1 << 20},
                       {"CLUSTER_ID", 255},  {"CLUSTER_ID", 256},  {"CLUSTER_ID", 1 << 20}};
    for (const CASE& c : cases)
    {
        const bool binary = std::string(c.key) == "BINARY_NAME";
        const std::string name(c.length, binary ? 'b' : 'c');
        const std::string cut = name.substr(0, 255);
        SCOPED_TRACE(std::string(c.key) + " of " + std::to_string(c.length) + " bytes");
        std::filesystem::remove_all(launcher);
        std::filesystem::remove_all(per_user);
        unlink(marker.c_str());
        make_launcher();
        const std::string executable = binary ? cut : std::string(EXECUTABLE);
        if (binary)
            copy_file(HX_STAND_IN_LAUNCHER, launcher + "/" + executable, 0755);
        write_settings("BINARY_NAME\n\t" + (binary ? name : std::string(EXECUTABLE)) + "\nCLUSTER_ID\n\t" +
                       (binary ? std::string("live") : name) + "\n");
        const std::string target = installation(binary ? "live" : cut);

        const RUN run = run_starter();
        if (c.length <= 255)
        {
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
            EXPECT_EQ(mode_of(target + "/" + executable) & 07777, 0755u);
            continue;
        }
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.errors, "starter: " + std::string(c.key) +
                                  " in starter.cfg is longer than 255 bytes; it is not a plain file name\n");
        EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
        EXPECT_FALSE(hx_testing::path_exists(target)) << "installed under the cut name";
        EXPECT_FALSE(hx_testing::path_exists(per_user + "/live/" + EXECUTABLE));
    }
}

// The ending names the item of the launcher's folder whose copy failed and,
// however deep in it, the file that failed and the system's reason; before,
// only the item ("copying "data" ... failed"). The start after it is a
// repair (the rest of the launcher is there): one that fails the same way
// says only its ending, and one that works says what it did once it is
// done. Before, the repair's line came first and said the launcher "is
// installed again" above the ending of a copy that failed.
TEST_F(StarterRun, AFailedCopyLeavesNoExecutableAndTheNextStartRepairs)
{
    const std::string target = installation("live");
    struct CASE
    {
        const char* what;
        const char* item;  // the copy that fails
        std::string failed;  // the file named in the ending, below the launcher's folder
        std::function<void(StarterRun&)> break_it;
        std::function<void(StarterRun&)> mend_it;
    } cases[] = {
        {"a nested item cannot be copied", "data", "data/skins/viredudi/images/pipe",
         [](StarterRun& t) { mkfifo((t.launcher + "/data/skins/viredudi/images/pipe").c_str(), 0644); },
         [](StarterRun& t) { unlink((t.launcher + "/data/skins/viredudi/images/pipe").c_str()); }},
        {"the executable cannot be copied", EXECUTABLE, EXECUTABLE,
         [](StarterRun& t) {
             unlink((t.launcher + "/" + EXECUTABLE).c_str());
             mkfifo((t.launcher + "/" + EXECUTABLE).c_str(), 0755);
         },
         [](StarterRun& t) {
             unlink((t.launcher + "/" + EXECUTABLE).c_str());
             copy_file(HX_STAND_IN_LAUNCHER, t.launcher + "/" + EXECUTABLE, 0755);
         }},
    };
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(launcher);
        std::filesystem::remove_all(per_user);
        unlink(marker.c_str());
        make_launcher();
        c.break_it(*this);

        const std::string failed = "starter: Unable to install the launcher: copying \"" + std::string(c.item) +
                                   "\" into " + target + " failed: " + launcher + "/" + c.failed +
                                   " cannot be copied to " + target + "/" + c.failed +
                                   ": it is a pipe (FIFO), which is not copied\n";
        for (const char* start : {"a first start", "a repair"})
        {
            SCOPED_TRACE(start);
            const RUN run = run_starter();
            EXPECT_NE(run.status, 0);
            EXPECT_EQ(run.errors, failed);
            EXPECT_FALSE(hx_testing::path_exists(target + "/" + EXECUTABLE));
            EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
        }

        c.mend_it(*this);
        const RUN run = run_starter();
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "starter: installed the launcher again: " + target + "/" + EXECUTABLE + " was missing\n");
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
        expect_installed(target);
    }
}

TEST_F(StarterRun, AnInstalledFileThatIsNoProgramIsNotOpened)
{
    // Installed, but not executable: never handed to a desktop opener.
    const std::string target = installation("");
    make_folders(target);
    hx_testing::write_file(target + "/" + EXECUTABLE, "not a program");
    chmod((target + "/" + EXECUTABLE).c_str(), 0644);
    write_settings("BINARY_NAME\n\tquendale_launcher\n");

    const RUN run = run_starter();
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.errors.find("unable to open " + target + "/" + EXECUTABLE), std::string::npos) << run.errors;
    EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
}

namespace
{
    // What a test puts where the installed launcher had a file or a folder.
    enum class PLANTED
    {
        EMPTY_FILE,
        RANDOM_FILE,
        MODE_000_FILE,
        HARD_LINK,  // a second name of a file outside the installation
        PIPE,
        SOCKET,
        LINK,  // to a file (where the program was) or a folder outside
        EMPTY_FOLDER,
        FOLDER_WITH_A_FILE,
        DELETED,
    };

    struct PLANTED_KIND
    {
        PLANTED kind;
        const char* name;
        const char* what;  // the words a clearing says of it; "" when none
    };

    const std::vector<PLANTED_KIND>& planted_kinds()
    {
        static const std::vector<PLANTED_KIND> kinds = {
            {PLANTED::EMPTY_FILE, "an empty file", "a file"},
            {PLANTED::RANDOM_FILE, "a file of random bytes", "a file"},
            {PLANTED::MODE_000_FILE, "a file of mode 000", "a file"},
            {PLANTED::HARD_LINK, "a hard link", "a file with another name elsewhere (a hard link)"},
            {PLANTED::PIPE, "a pipe", "a pipe (FIFO)"},
            {PLANTED::SOCKET, "a socket", "a socket"},
            {PLANTED::LINK, "a link", ""},  // "a link to <where>"
            {PLANTED::EMPTY_FOLDER, "an empty folder", "an empty folder"},
            {PLANTED::FOLDER_WITH_A_FILE, "a folder with a file", "a folder holding 1 item"},
            {PLANTED::DELETED, "nothing", ""},
        };
        return kinds;
    }

    // Puts kind at path, whatever stood there going first. theirs is a
    // file and elsewhere a folder outside the installation, for the links.
    void plant(PLANTED kind, const std::string& path, const std::string& theirs, const std::string& elsewhere,
               bool link_to_folder)
    {
        std::filesystem::remove_all(path);
        switch (kind)
        {
        case PLANTED::EMPTY_FILE:
            hx_testing::write_file(path, "");
            break;
        case PLANTED::RANDOM_FILE:
            hx_testing::write_file(path, std::string("\x17\x9c\0\xfe random", 11));
            break;
        case PLANTED::MODE_000_FILE:
            hx_testing::write_file(path, "locked");
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
            break;
        case PLANTED::HARD_LINK:
            ASSERT_EQ(link(theirs.c_str(), path.c_str()), 0);
            break;
        case PLANTED::PIPE:
            hx_testing::plant_special(hx_testing::SPECIAL::PIPE, path);
            break;
        case PLANTED::SOCKET:
            hx_testing::plant_special(hx_testing::SPECIAL::SOCKET, path);
            break;
        case PLANTED::LINK:
            ASSERT_EQ(symlink((link_to_folder ? elsewhere : theirs).c_str(), path.c_str()), 0);
            break;
        case PLANTED::EMPTY_FOLDER:
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            break;
        case PLANTED::FOLDER_WITH_A_FILE:
            hx_testing::plant_special(hx_testing::SPECIAL::FOLDER, path);  // holds "inside"
            break;
        case PLANTED::DELETED:
            break;
        }
    }
}

// Installed means the program can be started and every folder of the
// launcher's copy is a folder in the installation. Before, only the
// program's name was looked at: anything at it (a pipe, a folder, a link,
// a file that cannot be run) failed every start with "unable to open", a
// file or a pipe where "data" or a folder in it goes failed every copy,
// and a deleted "data" was never copied again. Now the next start says
// what it found, clears it (a folder that holds anything is moved aside,
// a link goes, never what it names) and installs and starts the launcher.
TEST_F(StarterRun, ABrokenInstallationIsInstalledAgainAndStarted)
{
    // The installation as the first start left it, put back before each case.
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    const std::string theirs = root + "/theirs";
    const std::string elsewhere = root + "/elsewhere";
    make_folders(elsewhere);

    // Every kind at the program's name and at "data"; the folders inside
    // "data" share the kinds out between them (a folder at a folder's name
    // is a folder: "data" holding nothing of the launcher's stands for
    // them all).
    struct CASE
    {
        std::string name;
        std::vector<PLANTED> kinds;  // empty: every kind
    } const cases[] = {
        {EXECUTABLE, {}},
        {"data", {}},
        {"data/config", {PLANTED::PIPE, PLANTED::MODE_000_FILE, PLANTED::RANDOM_FILE}},
        {"data/fonts", {PLANTED::EMPTY_FILE, PLANTED::DELETED, PLANTED::RANDOM_FILE}},
        {"data/skins", {PLANTED::SOCKET, PLANTED::LINK}},
        {"data/skins/viredudi", {PLANTED::HARD_LINK, PLANTED::RANDOM_FILE}},
    };
    for (const CASE& c : cases)
    {
        const std::string& name = c.name;
        const bool program = name == EXECUTABLE;
        for (const PLANTED_KIND& kind : planted_kinds())
        {
            if (!c.kinds.empty() && std::find(c.kinds.begin(), c.kinds.end(), kind.kind) == c.kinds.end())
                continue;
            const bool folder = kind.kind == PLANTED::EMPTY_FOLDER || kind.kind == PLANTED::FOLDER_WITH_A_FILE;
            const bool holds_bytes = kind.kind == PLANTED::RANDOM_FILE || kind.kind == PLANTED::MODE_000_FILE ||
                                     kind.kind == PLANTED::HARD_LINK;
            SCOPED_TRACE(kind.name + std::string(" at ") + name);
            put_back(pristine, target);
            hx_testing::write_file(theirs, "theirs");
            std::filesystem::remove_all(elsewhere);
            make_folders(elsewhere);
            unlink(marker.c_str());
            const std::string path = target + "/" + name;
            plant(kind.kind, path, theirs, elsewhere, !program);
            const mode_t planted_mode = mode_of(path) & 07777;
            // Written over in place, as a shell's "> launcher" does: the
            // program's execute permission stays, and only the system's
            // refusal to start it tells.
            if (program && (kind.kind == PLANTED::EMPTY_FILE || kind.kind == PLANTED::RANDOM_FILE))
            {
                ASSERT_EQ(chmod(path.c_str(), 0755), 0);
            }

            const RUN run = run_starter();
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << run.errors;
            expect_installed(target);
            EXPECT_EQ(hx_testing::read_file(theirs), "theirs");
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "copied into the folder a link named";

            // What went as it went, then, once the launcher is installed
            // again, what was found: the whole of what the start says, in
            // the order it was done.
            std::string found, cleared;
            const std::string what = kind.kind == PLANTED::LINK
                                         ? "a link to " + (program ? theirs : elsewhere)
                                         : std::string(kind.what);
            if (program)
            {
                // A deleted program is said too: the rest of the launcher
                // is there. A file the check passes is refused by the
                // system; one it does not pass has its mode said.
                const std::string why =
                    kind.kind == PLANTED::EMPTY_FILE || kind.kind == PLANTED::RANDOM_FILE ? "Exec format error"
                    : kind.kind == PLANTED::MODE_000_FILE || kind.kind == PLANTED::HARD_LINK
                        ? "Permission denied (mode " + octal_mode(planted_mode) + ")"
                    : kind.kind == PLANTED::LINK ? "it was " + what
                                                 : "it was " + what + ", not a regular file";
                found = "starter: installed the launcher again: " + path +
                        (kind.kind == PLANTED::DELETED ? " was missing\n" : " could not be started (" + why + ")\n");
                if (kind.kind == PLANTED::FOLDER_WITH_A_FILE)
                    cleared = "starter: moved " + path + " aside to " + path + ".moved-aside: " + what +
                              " stood where a file this program copies goes\n";
                else if (kind.kind != PLANTED::DELETED && kind.kind != PLANTED::EMPTY_FILE &&
                         kind.kind != PLANTED::RANDOM_FILE && kind.kind != PLANTED::MODE_000_FILE)
                    cleared = "starter: deleted " + path + ": " + what + " stood where a file this program copies goes\n";
            }
            else if (folder)
                found = "starter: installed the launcher again: " + target + "/data/config was missing\n";
            else if (kind.kind == PLANTED::DELETED)
                found = "starter: installed the launcher again: " + path + " was missing\n";
            else
            {
                // A file that holds anything is somebody's: set aside where a
                // folder goes, as a folder is where a file goes.
                found = "starter: installed the launcher again: " + path + " was " + what + ", not a folder\n";
                cleared = (holds_bytes ? "starter: moved " + path + " aside to " + path + ".moved-aside: "
                                       : "starter: deleted " + path + ": ") +
                          what + " stood where a folder this program copies goes\n";
            }
            EXPECT_EQ(run.errors, cleared + found);
            if (holds_bytes && !program)
            {
                EXPECT_EQ(hx_testing::read_file(path + ".moved-aside"),
                          kind.kind == PLANTED::HARD_LINK     ? std::string("theirs")
                          : kind.kind == PLANTED::MODE_000_FILE ? std::string("locked")
                                                              : std::string("\x17\x9c\0\xfe random", 11));
            }
            if (kind.kind == PLANTED::FOLDER_WITH_A_FILE)
            {
                // Never deleted: moved aside where the program goes, kept
                // where "data" goes.
                EXPECT_EQ(hx_testing::read_file((program ? path + ".moved-aside" : path) + "/inside"), "kept");
            }
        }
    }
}

// Where the starter copies a file, a folder that holds anything is moved
// aside with what it holds, and said; before, it was deleted with
// everything in it, without a word, on a first start as on a repair. Each
// line is said as its step is done, in the order of the copy (a folder's
// files before its sub-folders, the program last), and what was found at
// the program's name once the launcher is installed again: before, that
// line came first and said it in the present tense.
TEST_F(StarterRun, AFolderWhereAFileIsCopiedIsMovedAsideNeverDeleted)
{
    make_launcher();
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    const std::string target = installation("live");
    // In the order they are copied. The program among them: on the second
    // start, the folder at its name is what makes the starter copy again.
    const std::vector<std::string> files = {"data/splash_screen.jpg", "data/config/launcher.cfg",
                                            "data/fonts/FreeSans.otf", "data/skins/viredudi/skin.bin", EXECUTABLE};
    for (const char* start : {"a first start", "a repair"})
    {
        SCOPED_TRACE(start);
        unlink(marker.c_str());
        for (const std::string& file : files)
        {
            const std::string path = target + "/" + file;
            std::filesystem::remove_all(path + ".moved-aside");
            make_folders(path.substr(0, path.rfind('/')));
            plant(PLANTED::FOLDER_WITH_A_FILE, path, "", "", false);
        }

        const RUN run = run_starter();
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << run.errors;
        expect_installed(target);
        std::string said;
        for (const std::string& file : files)
        {
            const std::string path = target + "/" + file;
            EXPECT_EQ(hx_testing::read_file(path + ".moved-aside/inside"), "kept") << file;
            said += "starter: moved " + path + " aside to " + path +
                    ".moved-aside: a folder holding 1 item stood where a file this program copies goes\n";
        }
        // What stood at the program's name, said as on a repair: the
        // folder there is no installation's.
        said += "starter: installed the launcher again: " + target + "/" + EXECUTABLE +
                " could not be started (it was a folder holding 1 item, not a regular file)\n";
        EXPECT_EQ(run.errors, said);
    }
}

// The launcher's settings in the installation are the player's: a settings
// file that stands there, readable or not, is never copied over, whatever
// started the copy; only where none stands is the game folder's copied.
// Before, a start after the program was deleted, and a repair meeting a
// file of mode 000, replaced the player's settings with the game's.
TEST_F(StarterRun, ThePlayersSettingsAreNeverCopiedOver)
{
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    const std::string games = "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t7001\n";
    hx_testing::write_file(launcher + "/data/config/launcher.cfg", games);
    const std::string mine = "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n";
    const std::string theirs = root + "/theirs";
    const std::string settings = target + "/data/config/launcher.cfg";
    const char* const other_form = "HOST_NAME=127.0.0.1\nPORT_NUMBER=4000\n";

    struct CASE
    {
        const char* what;
        std::function<void()> break_it;
        bool kept;
        bool as_user = false;  // a mode case: run as an ordinary user
        const char* aside = nullptr;  // what is kept beside the settings, when something is
        const char* aside_holds = "kept";  // and what it holds
    } const cases[] = {
        {"a folder of the data deleted", [&] { std::filesystem::remove_all(target + "/data/fonts"); }, true},
        {"the program a pipe",
         [&] { plant(PLANTED::PIPE, target + "/" + EXECUTABLE, theirs, "", false); }, true},
        {"the program deleted", [&] { unlink((target + "/" + EXECUTABLE).c_str()); }, true},
        {"the settings a second name of another file",
         [&] {
             std::filesystem::remove_all(target + "/data/fonts");
             hx_testing::write_file(theirs, mine);
             unlink(settings.c_str());
             ASSERT_EQ(link(theirs.c_str(), settings.c_str()), 0);
         },
         true},
        // None stands: the game's settings are copied, what was there
        // cleared as at any name the starter copies to.
        {"a folder where the settings go",
         [&] {
             unlink(settings.c_str());
             plant(PLANTED::FOLDER_WITH_A_FILE, settings, "", "", false);
             unlink((target + "/" + EXECUTABLE).c_str());
         },
         false, false, "/inside"},
        {"a pipe where the settings go",
         [&] {
             unlink(settings.c_str());
             plant(PLANTED::PIPE, settings, theirs, "", false);
             std::filesystem::remove_all(target + "/data/fonts");
         },
         false},
        // An empty file holds no one's settings, nor does one of blanks.
        {"the settings empty, a folder of the data deleted",
         [&] {
             hx_testing::write_file(settings, "");
             std::filesystem::remove_all(target + "/data/fonts");
         },
         false},
        {"the settings only blanks and line ends, a folder of the data deleted",
         [&] {
             hx_testing::write_file(settings, " \r\n\t\n");
             std::filesystem::remove_all(target + "/data/fonts");
         },
         false},
        // Nor does one the launcher reads no setting in; a person may have
        // written it, so it is kept beside them.
        {"the settings only a comment, a folder of the data deleted",
         [&] {
             hx_testing::write_file(settings, "# kept\n");
             std::filesystem::remove_all(target + "/data/fonts");
         },
         false, false, "", "# kept\n"},
        // Keys written one to a line as other programs write them read as
        // one entry of an id the launcher does not read.
        {"the settings keys in another form on two lines, a folder of the data deleted",
         [&] {
             hx_testing::write_file(settings, other_form);
             std::filesystem::remove_all(target + "/data/fonts");
         },
         false, false, "", other_form},
        // Last: the run hands the test's tree to the ordinary user.
        {"the settings unreadable, a folder of the data deleted",
         [&] {
             std::filesystem::remove_all(target + "/data/fonts");
             ASSERT_EQ(chmod(settings.c_str(), 0), 0);
         },
         true, true},
        {"the settings unreadable, the program a pipe",
         [&] {
             plant(PLANTED::PIPE, target + "/" + EXECUTABLE, theirs, "", false);
             ASSERT_EQ(chmod(settings.c_str(), 0), 0);
         },
         true, true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        put_back(pristine, target);
        hx_testing::write_file(settings, mine);
        unlink(marker.c_str());
        c.break_it();

        const RUN run = run_starter(c.as_user);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << run.errors;
        expect_installed(target, {"data/config/launcher.cfg"});
        EXPECT_TRUE(S_ISREG(mode_of(settings)));
        EXPECT_EQ(hx_testing::read_file(settings), c.kept ? mine : games);
        if (c.as_user)
        {
            EXPECT_EQ(mode_of(settings) & 07777, 0u) << "kept as it stood";
        }
        if (c.aside)
        {
            EXPECT_EQ(held_by(settings + ".moved-aside" + c.aside), c.aside_holds);
        }
    }
    // The other name of the file kept it.
    EXPECT_EQ(hx_testing::read_file(theirs), mine);
}

// A repair that fails removes the program, so that the next start copies
// everything again: that start, too, keeps the player's settings (before,
// it copied the game folder's over them).
TEST_F(StarterRun, TheStartAfterAFailedRepairKeepsThePlayersSettings)
{
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    hx_testing::write_file(launcher + "/data/config/launcher.cfg",
                           "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t7001\n");
    const std::string mine = "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n";
    const std::string settings = target + "/data/config/launcher.cfg";
    hx_testing::write_file(settings, mine);
    ASSERT_EQ(chmod(settings.c_str(), 0), 0);
    // An empty program starts a repair; a fonts folder the player may not
    // write makes its copy fail. (A new file: the stand-in the first start
    // ran may still be running from the old one.)
    unlink((target + "/" + EXECUTABLE).c_str());
    hx_testing::write_file(target + "/" + EXECUTABLE, "");
    ASSERT_EQ(chmod((target + "/" + EXECUTABLE).c_str(), 0755), 0);
    unlink((target + "/data/fonts/FreeSans.otf").c_str());
    ASSERT_EQ(chmod((target + "/data/fonts").c_str(), 0555), 0);

    const RUN failed = run_starter(true);
    if (geteuid() != 0 && failed.status == 0)
        GTEST_SKIP() << "the modes do not bite for this user";
    EXPECT_EQ(failed.status, 1) << failed.errors;
    EXPECT_NE(failed.errors.find("Unable to install the launcher: copying \"data\""), std::string::npos)
        << failed.errors;
    EXPECT_FALSE(hx_testing::path_exists(target + "/" + EXECUTABLE)) << "the failed copy leaves no program";
    EXPECT_EQ(hx_testing::read_file(settings), mine);

    ASSERT_EQ(chmod((target + "/data/fonts").c_str(), 0755), 0);
    const RUN next = run_starter(true);
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << next.errors;
    expect_installed(target, {"data/config/launcher.cfg"});
    EXPECT_EQ(hx_testing::read_file(settings), mine);
    EXPECT_EQ(mode_of(settings) & 07777, 0u);
}

// Where no settings file stands in an installation that is otherwise whole
// (the player deleted it to have the game folder's), the game folder's is
// copied at that start, said in one line, and what stands there but a
// settings file is cleared as at any name the starter copies to; one that
// stands, readable or not, is still the player's. Before, only a repair
// copied it: the launcher started without settings, showed the connection
// error at once and wrote back the defaults, which every later start kept.
// An empty file (an editor's failed save) holds no one's settings and
// counts as none, as does one of only blanks, line ends and NULs (an editor
// that empties a file leaves a line end), however large; one byte of text
// is the player's, and so is a file that cannot be read. Before, an empty
// one was kept and the launcher waited on "Unable to connect" at every
// start, and a blank one still was. What is cleared is said as it goes,
// and the copy once it is in its place, with what stood there as it was
// ("it was empty"): before, the copy was said before it was made, in the
// present tense ("... is empty: the game folder's settings are copied
// there").
// Whether a file holds settings is the launcher's reader's to say: a
// byte-order mark (UTF-8 or UTF-16), a comment, a form feed or a key in
// another form holds none, and before, each was kept and the launcher
// made an installation without a cluster. A setting is a key the launcher
// reads: keys with their values on their lines (lines that are no key, as
// the launcher reads them) and entries of other ids hold none either, where before
// any entry counted; a server named among them keeps the file the player's. What a person may have
// written (more than blanks and a mark) is kept beside the copy, and said
// before the copy's line. The copy keeps the file's mode and, as root, its owner:
// before, a player's 600 became 644 and root's.
// Run as an ordinary user, as a player runs it.
TEST_F(StarterRun, WhereNoSettingsStandTheGameFoldersAreCopiedAtEveryStart)
{
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    // The game folder's settings now name another server.
    const std::string game_settings = launcher + "/data/config/launcher.cfg";
    const std::string games = "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t7001\n";
    const std::string mine = "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n";
    const std::string theirs = root + "/theirs";
    const std::string settings = target + "/data/config/launcher.cfg";
    // Said once the copy is in its place: what stood there, as it was.
    const std::string copied_over = "starter: copied the game folder's settings to " + settings + ": ";
    const std::string copied = copied_over + "it was missing\n";
    const std::string emptied = copied_over + "it was empty\n";
    const auto blank = [&](const std::string& held) {
        return copied_over + "it was empty (it held only " + held + ")\n";
    };
    const std::string owner = hx_testing::owner_name(geteuid() == 0 ? NOBODY : geteuid());
    const std::string roots = geteuid() == 0 ? hx_testing::owner_name(0) : owner;
    // Larger than any piece a reader takes at once, with a "\r\n" across
    // the end of each power-of-two piece from 4 KB to 1 MB, and a lone
    // "\r", a tab and a NUL at its end.
    std::string large_blank(2 << 20, ' ');
    for (size_t piece = 4096; piece <= (1 << 20); piece *= 2)
        large_blank.replace(piece - 1, 2, "\r\n");
    large_blank += std::string("\r\t\0", 3);
    const auto found = [&](const std::string& what) {
        return copied_over + "it was " + what + ", not a regular file\n";
    };
    const auto deleted = [&](const std::string& what) {
        return "starter: deleted " + settings + ": " + what + " stood where a file this program copies goes\n";
    };
    const std::string no_setting = copied_over + "it held no setting\n";
    const auto only = [&](const std::string& held) { return copied_over + "it held no setting (only " + held + ")\n"; };
    const auto kept_aside = [&](const std::string& at) {
        return "starter: moved " + settings + " aside to " + settings + at +
               ": a file that holds no setting stood where the game folder's settings go\n";
    };
    const std::string comment = "# my own server, some day\n";
    const std::string other_form = "HOST_NAME=127.0.0.1\nPORT_NUMBER=4000\n";

    enum class LEFT
    {
        GAMES,
        MINE,
        NONE,
    };
    struct CASE
    {
        const char* what;
        std::function<void()> prepare;
        LEFT left;
        std::string errors;  // all the starter says
        bool unreadable = false;  // the settings left are as they stood, mode 000
        bool moved_aside = false;  // what stood there is kept beside them
        std::optional<std::string> players = std::nullopt;  // the player's settings, when not mine
        std::function<void()> handed_over = nullptr;  // once the run has handed the tree to the user
        std::string kept_at = "";  // where the player's file is kept beside the settings, when it is
        mode_t mode = 0;           // the settings' mode after the run, when checked
        bool as_root = false;      // run as root, the settings the ordinary user's: their owner is kept
    } const cases[] = {
        {"the settings deleted", [&] { unlink(settings.c_str()); }, LEFT::GAMES, copied},
        {"the settings emptied", [] {}, LEFT::GAMES, emptied, false, false, ""},
        // The line that clears it names the owner the run gives the tree,
        // and comes first: it is done first.
        {"the settings emptied and unreadable", [&] { ASSERT_EQ(chmod(settings.c_str(), 0), 0); }, LEFT::GAMES,
         deleted("a file owned by " + owner + ", mode 0000, that cannot be opened for writing") + emptied, false,
         false, ""},
        {"the settings emptied, unreadable and root's", [&] { ASSERT_EQ(chmod(settings.c_str(), 0), 0); },
         LEFT::GAMES, deleted("a file owned by " + roots + ", mode 0000, that cannot be opened for writing") + emptied,
         false, false, "",
         [&] {
             if (geteuid() == 0)
             {
                 ASSERT_EQ(lchown(settings.c_str(), 0, 0), 0);
             }
         }},
        {"the settings only a line end", [] {}, LEFT::GAMES, blank("1 line end"), false, false, "\n"},
        {"the settings only blanks", [] {}, LEFT::GAMES, blank("3 spaces and 1 tab"), false, false, "  \t "},
        {"the settings only a NUL", [] {}, LEFT::GAMES, blank("1 NUL byte"), false, false, std::string(1, '\0')},
        {"the settings a large file of blanks", [] {}, LEFT::GAMES,
         blank("10 line ends, " + std::to_string((2 << 20) - 18) + " spaces, 1 tab and 1 NUL byte"), false, false,
         large_blank},
        {"the settings a large file of blanks, its last byte text", [] {}, LEFT::GAMES,
         kept_aside(".moved-aside") + no_setting, false, false, large_blank + "x", nullptr, ".moved-aside"},
        {"one byte of text", [] {}, LEFT::GAMES, kept_aside(".moved-aside") + no_setting, false, false, "x", nullptr,
         ".moved-aside"},
        // What an editor leaves of an emptied file saved with a mark.
        {"the settings only a UTF-8 mark", [] {}, LEFT::GAMES, blank("a byte-order mark"), false, false,
         "\xEF\xBB\xBF"},
        {"the settings a UTF-8 mark and a line end", [] {}, LEFT::GAMES, blank("a byte-order mark and 1 line end"),
         false, false, "\xEF\xBB\xBF\n"},
        {"the settings only a UTF-16 mark", [] {}, LEFT::GAMES, blank("a byte-order mark"), false, false, "\xFF\xFE"},
        {"the settings a UTF-16 mark and a line end", [] {}, LEFT::GAMES, blank("a byte-order mark and 1 line end"),
         false, false, std::string("\xFF\xFE\r\0\n\0", 6)},
        {"the settings a UTF-8 mark, then a setting", [] {}, LEFT::MINE, "", false, false, "\xEF\xBB\xBF" + mine},
        // What the reader passes over but a person may have written is
        // kept beside the copy, with its mode, as is a comment's.
        {"the settings only a form feed", [] {}, LEFT::GAMES, kept_aside(".moved-aside") + only("1 form feed"), false,
         false, "\f", nullptr, ".moved-aside"},
        {"the settings only a vertical tab", [] {}, LEFT::GAMES, kept_aside(".moved-aside") + only("1 vertical tab"),
         false, false, "\v", nullptr, ".moved-aside"},
        {"the settings only a comment, mode 640, the first name beside them taken",
         [&] {
             ASSERT_EQ(chmod(settings.c_str(), 0640), 0);
             hx_testing::write_file(settings + ".moved-aside", "taken");
         },
         LEFT::GAMES, kept_aside(".moved-aside-2") + no_setting, false, false, comment, nullptr, ".moved-aside-2",
         0640},
        {"the settings a key written as another program's", [] {}, LEFT::GAMES,
         kept_aside(".moved-aside") + no_setting, false, false, "HOST_NAME=mine.example\n", nullptr, ".moved-aside"},
        // Such keys on two lines read as one entry, the second line its
        // value, of an id the launcher does not read; so does any other id.
        {"the settings keys in another form on two lines", [] {}, LEFT::GAMES,
         kept_aside(".moved-aside") + no_setting, false, false, other_form, nullptr, ".moved-aside"},
        {"the settings keys in another form on two lines, CR LF", [] {}, LEFT::GAMES,
         kept_aside(".moved-aside") + no_setting, false, false, "HOST_NAME=127.0.0.1\r\nPORT_NUMBER=4000\r\n", nullptr,
         ".moved-aside"},
        {"the settings an entry the launcher does not read", [] {}, LEFT::GAMES,
         kept_aside(".moved-aside") + no_setting, false, false, "SERVER\n\tmine.example\n", nullptr, ".moved-aside"},
        {"the settings keys in another form on two lines, mode 600, the ordinary user's, run as root",
         [&] {
             ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
             if (geteuid() == 0)
             {
                 ASSERT_EQ(lchown(settings.c_str(), NOBODY, NOBODY), 0);
             }
         },
         LEFT::GAMES, kept_aside(".moved-aside") + no_setting, false, false, other_form, nullptr, ".moved-aside",
         0600, true},
        // A server named among them is the player's, as it stands.
        {"the settings a server among keys in another form", [] {}, LEFT::MINE, "", false, false,
         "PORT_NUMBER=4000\n# mine\nHOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\nAUTO_LAUNCH=1\n"},
        // Kept aside, the game folder's would be kept aside again.
        {"the settings a comment, the game folder's keys in another form on two lines",
         [&] { hx_testing::write_file(game_settings, other_form); }, LEFT::MINE, "", false, false, comment},
        {"the settings only a comment, unreadable", [&] { ASSERT_EQ(chmod(settings.c_str(), 0), 0); }, LEFT::MINE, "",
         true, false, comment},
        // The copy takes the mode, and as root the owner, of the file it
        // replaces, as the launcher's rewrite does.
        {"the settings a line end, mode 600", [&] { ASSERT_EQ(chmod(settings.c_str(), 0600), 0); }, LEFT::GAMES,
         blank("1 line end"), false, false, "\n", nullptr, "", 0600},
        {"the settings emptied, mode 600, the ordinary user's, run as root",
         [&] {
             ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
             if (geteuid() == 0)
             {
                 ASSERT_EQ(lchown(settings.c_str(), NOBODY, NOBODY), 0);
             }
         },
         LEFT::GAMES, emptied, false, false, "", nullptr, "", 0600, true},
        // What cannot be read may hold settings.
        {"the settings only a line end, unreadable", [&] { ASSERT_EQ(chmod(settings.c_str(), 0), 0); }, LEFT::MINE, "", true,
         false, "\n"},
        {"a pipe where the settings go", [&] { plant(PLANTED::PIPE, settings, theirs, "", false); }, LEFT::GAMES,
         deleted("a pipe (FIFO)") + found("a pipe (FIFO)")},
        {"a link to another file where the settings go", [&] { plant(PLANTED::LINK, settings, theirs, "", false); },
         LEFT::GAMES, deleted("a link to " + theirs) + found("a link to " + theirs)},
        {"a link to nothing where the settings go",
         [&] {
             unlink(settings.c_str());
             ASSERT_EQ(symlink((root + "/nowhere").c_str(), settings.c_str()), 0);
         },
         LEFT::GAMES, deleted("a link to " + root + "/nowhere, which does not exist,") +
                          found("a link to " + root + "/nowhere, which does not exist")},
        {"a folder where the settings go", [&] { plant(PLANTED::FOLDER_WITH_A_FILE, settings, "", "", false); },
         LEFT::GAMES,
         "starter: moved " + settings + " aside to " + settings +
             ".moved-aside: a folder holding 1 item stood where a file this program copies goes\n" +
             found("a folder holding 1 item"),
         false, true},
        {"the settings as they stand", [] {}, LEFT::MINE, ""},
        {"the settings unreadable", [&] { ASSERT_EQ(chmod(settings.c_str(), 0), 0); }, LEFT::MINE, "", true},
        {"the settings a second name of another file",
         [&] {
             unlink(settings.c_str());
             ASSERT_EQ(link(theirs.c_str(), settings.c_str()), 0);
         },
         LEFT::MINE, ""},
        // The repair copies them, and says its own line only.
        {"the settings' folder deleted", [&] { std::filesystem::remove_all(target + "/data/config"); }, LEFT::GAMES,
         "starter: installed the launcher again: " + target + "/data/config was missing\n"},
        {"the game folder ships none",
         [&] {
             unlink(settings.c_str());
             unlink(game_settings.c_str());
         },
         LEFT::NONE, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string players = c.players.value_or(mine);
        put_back(pristine, target);
        hx_testing::write_file(settings, players);
        hx_testing::write_file(theirs, mine);
        hx_testing::write_file(game_settings, games);
        unlink(marker.c_str());
        c.prepare();

        const RUN run = run_starter(!c.as_root, c.handed_over);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << run.errors;
        EXPECT_EQ(run.errors, c.errors);
        expect_installed(target, {"data/config/launcher.cfg"});
        if (c.left == LEFT::NONE)
        {
            EXPECT_FALSE(hx_testing::path_exists(settings));
            continue;
        }
        // Only a file is read: a pipe left there would hold the test.
        if (!S_ISREG(mode_of(settings)))
        {
            ADD_FAILURE() << settings << " is no file";
            continue;
        }
        if (c.mode)
        {
            EXPECT_EQ(mode_of(settings) & 07777, c.mode);
        }
        struct stat status{};
        if (c.as_root && geteuid() == 0 && lstat(settings.c_str(), &status) == 0)
        {
            EXPECT_EQ(status.st_uid, NOBODY);
            EXPECT_EQ(status.st_gid, NOBODY);
        }
        if (!c.kept_at.empty())
        {
            EXPECT_EQ(held_by(settings + c.kept_at), players) << "kept whole";
        }
        if (c.unreadable)
        {
            EXPECT_EQ(mode_of(settings) & 07777, 0u) << "kept as it stood";
            ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
        }
        // A large file is said by its size and head, not whole.
        const std::string left = hx_testing::read_file(settings);
        EXPECT_TRUE(left == (c.left == LEFT::GAMES ? games : players))
            << left.size() << " bytes: " << ::testing::PrintToString(left.substr(0, 100));
        // Nothing was written through a link.
        EXPECT_EQ(hx_testing::read_file(theirs), mine);
        if (c.moved_aside)
        {
            EXPECT_EQ(hx_testing::read_file(settings + ".moved-aside/inside"), "kept");
        }
    }
}

// Settings the launcher reaches no server from are no settings: with them
// every start made no connection and started the installed client without
// a word, and the launcher's write-back (PORT_NUMBER 0) was kept as the
// player's by every later start: the game was never patched again. A file
// is the player's where the launcher's own reading finds a host name it
// takes and a port other than 0; any other is kept beside the game
// folder's copy, said in one line with what it held, as a file of no
// setting is. Before, any key the launcher reads kept the file. Where the
// game folder's names no server either, the player's stays as it stands.
// Each key the launcher reads, alone in the file, is a setting that names
// no server, which the words tell from a file of no setting: every key of
// the launcher's list has its row. Run as an ordinary user, as a player
// runs it.
TEST_F(StarterRun, SettingsThatNameNoServerAreKeptAsideForTheGameFolders)
{
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    const std::string game_settings = launcher + "/data/config/launcher.cfg";
    const std::string games = "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t7001\n";
    const std::string settings = target + "/data/config/launcher.cfg";
    const std::string aside = settings + ".moved-aside";
    const std::string neither = "neither HOST_NAME nor PORT_NUMBER";
    const std::string h300(300, 'h'), h255(255, 'h');
    struct CASE
    {
        const char* what;
        std::string players;
        // What the line says the file held; null where it is kept.
        std::optional<std::string> held;
        const char* alone = nullptr;  // the key the file holds alone
        std::optional<std::string> game_folders = std::nullopt;  // when not games
        mode_t mode = 0644;
    } const cases[] = {
        {"only THREAD_STACK_SIZE", "THREAD_STACK_SIZE\n\t4096\n", neither, "THREAD_STACK_SIZE"},
        {"only HOST_NAME", "HOST_NAME\n\tmine.example\n", "no PORT_NUMBER", "HOST_NAME"},
        {"only PORT_NUMBER", "PORT_NUMBER\n\t4000\n", "no HOST_NAME", "PORT_NUMBER"},
        {"only APPLICATION_NAME", "APPLICATION_NAME\n\tQuendale\n", neither, "APPLICATION_NAME"},
        {"only CLUSTER_ID", "CLUSTER_ID\n\tlive\n", neither, "CLUSTER_ID"},
        {"only AUTO_LAUNCH", "AUTO_LAUNCH\n\t1\n", neither, "AUTO_LAUNCH"},
        {"the server's keys in another case beside AUTO_LAUNCH and CLUSTER_ID",
         "Host_Name\n\tmine.example\nPort_Number\n\t4000\nAUTO_LAUNCH\n\t0\nCLUSTER_ID\n\tlive\n",
         "the key \"Host_Name\", which is HOST_NAME in another case, and the key \"Port_Number\", which is "
         "PORT_NUMBER in another case"},
        {"HOST_NAME empty", "HOST_NAME\n\t\nPORT_NUMBER\n\t4000\n", "an empty HOST_NAME"},
        {"PORT_NUMBER 0", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t0\n", "PORT_NUMBER 0, which is no port"},
        {"PORT_NUMBER 0 and no HOST_NAME", "PORT_NUMBER\n\t0\nCLUSTER_ID\n\tlive\n",
         "PORT_NUMBER 0, which is no port, and no HOST_NAME"},
        // What the launcher writes back as it ends where the settings
        // named no server; the mode the player gave the file is kept.
        {"the launcher's write-back of such settings",
         "APPLICATION_ABBREVIATED_NAME\n\t\nAUTO_LAUNCH\n\t0\nCLUSTER_ID\n\tlive\nHOST_NAME\n\t\nPORT_NUMBER\n\t0\n"
         "THREAD_STACK_SIZE\n\t4096\n",
         "an empty HOST_NAME and PORT_NUMBER 0, which is no port", nullptr, std::nullopt, 0600},
        // What a player types in place of the port, said as it stands (before,
        // "no PORT_NUMBER"); the "=" line takes no key after it for its value.
        {"PORT_NUMBER = 4000", "HOST_NAME\n\tmine.example\nPORT_NUMBER = 4000\n",
         "the line \"PORT_NUMBER = 4000\", which is no key"},
        {"PORT_NUMBER = 4000 before a key", "PORT_NUMBER = 4000\nHOST_NAME\n\tmine.example\n",
         "the line \"PORT_NUMBER = 4000\", which is no key"},
        {"port_number", "HOST_NAME\n\tmine.example\nport_number\n\t4000\n",
         "the key \"port_number\", which is PORT_NUMBER in another case"},
        {"PORT_NUMBER in words", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\tseven\n",
         "PORT_NUMBER \"seven\", which is no port number"},
        {"PORT_NUMBER past 64 bits", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t99999999999999999999\n",
         "PORT_NUMBER \"99999999999999999999\", which is no port number"},
        {"PORT_NUMBER whose low 16 bits are 0", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t65536\n",
         "PORT_NUMBER 65536, whose low 16 bits give port 0"},
        {"a host name longer than its field", "HOST_NAME\n\t" + h300 + "\nPORT_NUMBER\n\t4000\n",
         "a HOST_NAME of more than 255 bytes, longer than a host name can be"},
        // A server the launcher reaches is the player's, as it stands.
        {"a host name at its longest", "HOST_NAME\n\t" + h255 + "\nPORT_NUMBER\n\t4000\n", std::nullopt},
        {"a port past 16 bits whose low 16 bits are one", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t65537\n",
         std::nullopt},
        {"a port with text after its digits", "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000x\n", std::nullopt},
        // Kept aside, the game folder's would be kept aside again.
        {"PORT_NUMBER 0, the game folder's naming no server either",
         "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t0\n", std::nullopt, nullptr,
         "HOST_NAME\n\tnewer.example\nPORT_NUMBER\n\t0\n"},
    };
    for (const char* key : LAUNCHER_SETTINGS::KEYS)
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                [&](const CASE& c) { return c.alone && std::string(c.alone) == key; }))
            << key << " has no row of its own";
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        put_back(pristine, target);
        hx_testing::write_file(settings, c.players);
        ASSERT_EQ(chmod(settings.c_str(), c.mode), 0);
        hx_testing::write_file(game_settings, c.game_folders.value_or(games));
        unlink(marker.c_str());

        const RUN run = run_starter(true);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << run.errors;
        expect_installed(target, {"data/config/launcher.cfg"});
        if (!c.held)
        {
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(held_by(settings), c.players);
            EXPECT_FALSE(hx_testing::path_exists(aside));
            continue;
        }
        EXPECT_EQ(run.errors, "starter: moved " + settings + " aside to " + aside +
                                  ": a file that names no server stood where the game folder's settings go\n"
                                  "starter: copied the game folder's settings to " +
                                  settings + ": it named no server (it held " + *c.held + ")\n");
        EXPECT_EQ(held_by(settings), games);
        EXPECT_EQ(mode_of(settings) & 07777, c.mode);
        EXPECT_EQ(held_by(aside), c.players) << "kept whole";
    }
}

// A copy of the game folder's settings that fails ends the start with the
// file and the system's reason, the launcher not started (it could reach
// no server) and left installed; the next start copies them. The failed
// start says only its ending: before, it said first that the settings "are
// copied there", and where the player's file had been given its second
// name before the copy failed, that it was moved aside, though the second
// name was taken back and the file stood where it was. The next start says
// each step once it is done, in the order done.
TEST_F(StarterRun, ASettingsCopyThatFailsEndsTheStartAndTheNextOneCopies)
{
    std::string pristine;
    const std::string target = install_and_keep_pristine(pristine);
    ASSERT_FALSE(HasFailure());
    const std::string config = target + "/data/config";
    const std::string settings = config + "/launcher.cfg";
    const std::string aside = settings + ".moved-aside";
    // The copy's staging name, beside the settings.
    const std::string staging = settings + ".tmp";
    const std::string failed_copy =
        "starter: Unable to install the launcher's settings: copying \"launcher.cfg\" into " + config + " failed: ";
    const std::string copied = "starter: copied the game folder's settings to " + settings + ": ";
    // Every name a folder or file at path could be moved aside to, taken
    // (or freed again).
    const auto take_asides = [](const std::string& path) {
        hx_testing::write_file(path + ".moved-aside", "taken");
        for (int n = 2; n <= 1000; ++n)
            hx_testing::write_file(path + ".moved-aside-" + std::to_string(n), "taken");
    };
    const auto free_asides = [](const std::string& path) {
        unlink((path + ".moved-aside").c_str());
        for (int n = 2; n <= 1000; ++n)
            unlink((path + ".moved-aside-" + std::to_string(n)).c_str());
    };
    const auto plant_folder = [](const std::string& path) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        hx_testing::write_file(path + "/inside", "kept");
    };
    struct CASE
    {
        const char* what;
        std::function<void()> block;    // after the settings were deleted
        std::function<void()> unblock;  // what the player does before the next start
        bool as_user;                   // a mode case: run as an ordinary user
        std::string errors;             // the failed start's whole stderr
        std::string next;               // the next start's
        // What of the player's stood there, below the settings' name (a
        // folder's file, or "" for the file itself), kept as it stood and
        // then beside the copy, holding kept_text; null for nothing.
        const char* kept_below;
        const char* kept_text;
    } const cases[] = {
        {"a settings folder the player may not write", [&] { ASSERT_EQ(chmod(config.c_str(), 0555), 0); },
         [&] { ASSERT_EQ(chmod(config.c_str(), 0755), 0); }, true,
         failed_copy + launcher + "/data/config/launcher.cfg cannot be copied to " + settings +
             ": Permission denied\n",
         copied + "it was missing\n", nullptr, nullptr},
        // Not a mode: it fails for root too.
        {"a folder of the player's there, every name to set it aside taken",
         [&] {
             plant_folder(settings);
             take_asides(settings);
         },
         [&] { free_asides(settings); }, false,
         failed_copy + settings +
             " is a folder holding 1 item, in the way of a file this program copies, and cannot be cleared: File "
             "exists\n",
         "starter: moved " + settings + " aside to " + aside +
             ": a folder holding 1 item stood where a file this program copies goes\n" + copied +
             "it was a folder holding 1 item, not a regular file\n",
         "/inside", "kept"},
        {"settings of a comment only, every name to keep them aside taken",
         [&] {
             hx_testing::write_file(settings, "# kept\n");
             take_asides(settings);
         },
         [&] { free_asides(settings); }, false,
         failed_copy + settings + " holds no setting, and cannot be moved aside: File exists\n",
         "starter: moved " + settings + " aside to " + aside +
             ": a file that holds no setting stood where the game folder's settings go\n" + copied +
             "it held no setting\n",
         "", "# kept\n"},
        // The player's file gets its second name, then the copy fails: the
        // name is taken back, and nothing says it was moved. The next start
        // clears the staging name in the course of the copy, and says so
        // first.
        {"settings of a comment only, a folder at the copy's staging name that cannot be set aside",
         [&] {
             hx_testing::write_file(settings, "# kept\n");
             plant_folder(staging);
             take_asides(staging);
         },
         [&] { free_asides(staging); }, false,
         failed_copy + staging +
             " is a folder holding 1 item, in the way of a file this program copies, and cannot be cleared: File "
             "exists\n",
         "starter: moved " + staging + " aside to " + staging +
             ".moved-aside: a folder holding 1 item stood where a file this program copies goes\n" +
             "starter: moved " + settings + " aside to " + aside +
             ": a file that holds no setting stood where the game folder's settings go\n" + copied +
             "it held no setting\n",
         "", "# kept\n"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.what);
        put_back(pristine, target);
        unlink(marker.c_str());
        ASSERT_EQ(unlink(settings.c_str()), 0);
        c.block();
        const bool aside_taken = hx_testing::path_exists(aside);

        const RUN failed = run_starter(c.as_user);
        if (c.as_user && geteuid() != 0 && failed.status == 0)
            GTEST_SKIP() << "the modes do not bite for this user";
        EXPECT_EQ(failed.status, 1) << failed.errors;
        EXPECT_EQ(failed.errors, c.errors);
        EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
        if (c.kept_below)
        {
            EXPECT_EQ(held_by(settings + c.kept_below), c.kept_text);
        }
        else
        {
            EXPECT_FALSE(hx_testing::path_exists(settings)) << "nothing is made up in its place";
        }
        if (!aside_taken)
        {
            EXPECT_FALSE(hx_testing::path_exists(aside)) << "a second name left beside the player's file";
        }
        EXPECT_EQ(mode_of(target + "/" + EXECUTABLE) & 07777, 0755u) << "the launcher stays installed";

        c.unblock();
        const RUN next = run_starter(c.as_user);
        EXPECT_EQ(next.status, 0) << next.errors;
        EXPECT_EQ(next.errors, c.next);
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target)) << next.errors;
        expect_installed(target);
        if (c.kept_below)
        {
            EXPECT_EQ(held_by(aside + c.kept_below), c.kept_text);
            std::filesystem::remove_all(aside);
        }
    }
}

namespace
{
    // A folder of exactly bytes bytes below parent, in names of at most
    // 201 bytes.
    std::string folder_of_length(const std::string& parent, size_t bytes)
    {
        std::string path = parent;
        while (bytes - path.size() > 202)
            path += "/" + std::string(200, 'd');
        return path + "/" + std::string(bytes - path.size() - 1, 'e');
    }
}

// A game folder deep on the disk, where a manager holds folders of at most
// 2047 bytes: the starter names the path it cannot use and why, as the
// launcher names one, and ends; below that, everything of the launcher's
// copy deeper than that is copied by its whole path, and nothing is said of
// it. Before, a game folder of 2045 or 2100 bytes ended with "Unable to find
// launcher executable name" alone, the settings' path too long to read,
// and from 1998 bytes on (this copy's deepest file, logo.png, is 50 bytes
// below the game folder) each file and folder deeper than 2047 bytes was
// said to be "too long to use" and then copied whole. Each row looks at
// both streams whole: a "config" too deep was said on standard output too,
// by the settings reader, before the starter's own lines.
TEST_F(StarterRun, AGameFolderTooDeepToUseIsNamedAndWhatIsCopiedIsNot)
{
    const struct
    {
        size_t bytes;
        const char* what;
        std::function<std::string(const std::string& game)> said;  // "" for a start that installs
    } cases[] = {
        {2100, "the program's folder",
         [](const std::string& game) {
             return "starter: the program's folder " + game +
                    " is too long to use: 2100 bytes, more than 2047\nstarter: Unable to find launcher executable "
                    "name\n";
         }},
        {2045, "its data folder",
         [](const std::string& game) {
             return "starter: " + game +
                    "/data is too long to use: 2050 bytes, more than 2047\nstarter: Unable to find launcher "
                    "executable name\n";
         }},
        {2040, "the folder of starter.cfg",
         [](const std::string& game) {
             return "starter: " + game +
                    "/data/config is too long to use: 2052 bytes, more than 2047\nstarter: Unable to find launcher "
                    "executable name\n";
         }},
        {2035, "the launcher's copy",
         [](const std::string& game) {
             return "starter: " + game +
                    "/data/launcher is too long to use: 2049 bytes, more than 2047\nstarter: Unable to find launcher "
                    "executable\n";
         }},
        {2030, "the copy's folders and files below its top", [](const std::string&) { return std::string(); }},
        {2007, "a folder of the copy's skin (images, 2048 bytes)", [](const std::string&) { return std::string(); }},
        {2000, "a file of the copy's skin", [](const std::string&) { return std::string(); }},
        {1998, "the copy's deepest file, at 2048 bytes", [](const std::string&) { return std::string(); }},
    };
    int games = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes: " + c.what);
        const std::string game = folder_of_length(root + "/g" + std::to_string(++games), c.bytes);
        ASSERT_EQ(game.size(), c.bytes);
        move_game_to(game);
        make_launcher();
        write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
        std::filesystem::remove_all(per_user);
        unlink(marker.c_str());
        const std::string target = installation("live");

        const RUN run = run_starter();
        const std::string said = c.said(game);
        EXPECT_EQ(run.errors, said);
        EXPECT_EQ(run.output, "");
        if (said.empty())
        {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
            expect_installed(target);
        }
        else
        {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
            EXPECT_FALSE(hx_testing::path_exists(target + "/" + EXECUTABLE));
        }
    }
}

// A launcher's copy whose "data" is too deep to enter (a game folder of
// 2030 bytes) is installed again by its whole paths as any other: the
// player's settings in it are kept. Before, "data" was copied as one item
// in place of the installed one, which was moved aside with the player's
// settings in it, and the game folder's took their place. Where no
// settings stand, the game folder's cannot be read: the start ends naming
// the path, as a copy that fails ends it; before, the launcher was started
// without settings.
TEST_F(StarterRun, ACopyTooDeepToEnterIsInstalledAgainKeepingThePlayersSettings)
{
    const std::string game = folder_of_length(root + "/g", 2030);
    move_game_to(game);
    make_launcher();
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    const std::string target = installation("live");
    const RUN first = run_starter();
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    unlink(marker.c_str());

    const std::string settings = target + "/data/config/launcher.cfg";
    const std::string mine = "HOST_NAME\n\tmine.example\nPORT_NUMBER\n\t4000\n";
    hx_testing::write_file(settings, mine);
    ASSERT_EQ(unlink((target + "/" + EXECUTABLE).c_str()), 0);
    const RUN repair = run_starter();
    EXPECT_EQ(repair.status, 0) << repair.errors;
    EXPECT_EQ(repair.errors, "starter: installed the launcher again: " + target + "/" + EXECUTABLE + " was missing\n");
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    EXPECT_EQ(held_by(settings), mine);
    expect_installed(target, {"data/config/launcher.cfg"});
    for (const char* folder : {"bin", "data", "lib"})
        EXPECT_FALSE(hx_testing::path_exists(target + "/" + folder + ".moved-aside")) << folder;
    unlink(marker.c_str());

    hx_testing::write_file(settings, "");
    const RUN emptied = run_starter();
    EXPECT_EQ(emptied.status, 1);
    EXPECT_EQ(emptied.errors, "starter: Unable to install the launcher's settings: copying \"launcher.cfg\" into " +
                                  target + "/data/config failed: " + game +
                                  "/data/launcher/data is too long to use: 2049 bytes, more than 2047\n");
    EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");
    EXPECT_EQ(held_by(settings), "");
}

// The game folder and the per-user folders below a folder named with
// control characters (an escape sequence, a bell, a carriage return, a
// line end, DEL and a C1 control) and UTF-8 letters: every line the
// starter says (its own, the clearings', its endings, the system's alert
// of a program that cannot be started) shows the path's UTF-8 as it
// stands and each control character as the launcher's log shows it, one
// "?", and no byte of either stream but a line's own end is a control
// character. Before, the escape sequence reached the terminal and the
// line end broke the line.
TEST_F(StarterRun, PathsWithControlCharactersAreSaidAsTheLogShowsThem)
{
    const std::string name = "h\x1b[31m-bell\x07-cr\r-lf\n-del\x7f-c1\xC2\x9B-j\xC3\xBCrgen-\xE6\x97\xA5";
    const std::string shown = "h?[31m-bell?-cr?-lf?-del?-c1?-j\xC3\xBCrgen-\xE6\x97\xA5";
    const std::string odd = root + "/" + name;
    const auto as_shown = [&](const std::string& path) {
        return path.rfind(odd, 0) == 0 ? root + "/" + shown + path.substr(odd.size()) : path;
    };
    move_game_to(odd + "/game");
    user_data = odd + "/user-data";
    make_folders(user_data);
    per_user = user_data + "/Halvercroft/Quendale";
    const hx_testing::SCOPED_ENVIRONMENT home{{"HOME", (odd + "/home").c_str()}};
    make_launcher();
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");
    const std::string target = installation("live");
    const std::string program = target + "/" + EXECUTABLE;
    const std::string settings = target + "/data/config/launcher.cfg";
    const std::string fonts = target + "/data/fonts";
    const std::string elsewhere = odd + "/elsewhere";
    const std::string pipe = "data/skins/viredudi/images/pipe";

    const struct
    {
        const char* what;
        std::function<void()> prepare;
        int status;
        std::string errors;
    } steps[] = {
        {"a first start", [] {}, 0, ""},
        {"settings of a comment only, kept aside",
         [&] { hx_testing::write_file(settings, "# mine\n"); }, 0,
         "starter: moved " + as_shown(settings) + " aside to " + as_shown(settings) +
             ".moved-aside: a file that holds no setting stood where the game folder's settings go\n"
             "starter: copied the game folder's settings to " +
             as_shown(settings) + ": it held no setting\n"},
        {"a link where a folder goes",
         [&] {
             make_folders(elsewhere);
             std::filesystem::remove_all(fonts);
             ASSERT_EQ(symlink(elsewhere.c_str(), fonts.c_str()), 0);
         },
         0,
         "starter: deleted " + as_shown(fonts) + ": a link to " + as_shown(elsewhere) +
             " stood where a folder this program copies goes\n"
             "starter: installed the launcher again: " +
             as_shown(fonts) + " was a link to " + as_shown(elsewhere) + ", not a folder\n"},
        {"a copy that fails",
         [&] {
             hx_testing::plant_special(hx_testing::SPECIAL::PIPE, launcher + "/" + pipe);
             ASSERT_EQ(unlink(program.c_str()), 0);
         },
         1,
         "starter: Unable to install the launcher: copying \"data\" into " + as_shown(target) + " failed: " +
             as_shown(launcher) + "/" + pipe + " cannot be copied to " + as_shown(target) + "/" + pipe +
             ": it is a pipe (FIFO), which is not copied\n"},
        {"a program the system refuses, twice",
         [&] {
             unlink((launcher + "/" + pipe).c_str());
             hx_testing::write_file(launcher + "/" + EXECUTABLE, "");
             hx_testing::write_file(program, "");
             ASSERT_EQ(chmod(program.c_str(), 0755), 0);
         },
         1,
         "starter: installed the launcher again: " + as_shown(program) +
             " could not be started (Exec format error)\nError: run_program() - unable to open " +
             as_shown(program) + "\n"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        unlink(marker.c_str());
        step.prepare();
        const RUN run = run_starter();
        EXPECT_EQ(run.status, step.status) << run.errors;
        EXPECT_EQ(run.errors, step.errors);
        EXPECT_EQ(run.output, "");
        for (const std::string* stream : {&run.errors, &run.output})
        {
            for (size_t at = 0; at < stream->size(); ++at)
            {
                const unsigned char c = static_cast<unsigned char>((*stream)[at]);
                const bool c1 = c == 0xC2 && at + 1 < stream->size() &&
                                static_cast<unsigned char>((*stream)[at + 1]) >= 0x80 &&
                                static_cast<unsigned char>((*stream)[at + 1]) <= 0x9F;
                EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F || c1)
                    << "control byte " << static_cast<int>(c) << " at " << at << ":\n"
                    << *stream;
            }
            // A line end that is no line's own starts a line of a path.
            std::istringstream lines(*stream);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(line.rfind("starter: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
                    << "a line that is no line of the starter's: " << line;
        }
    }
}
