// The starter end to end: the real program, copied beside a "data" folder
// in the test's temporary home, installs a stand-in launcher into the
// per-user installation folder and starts it. The stand-in writes a marker
// file saying how it was started.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    const char* const EXECUTABLE = "quendale_launcher";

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

    mode_t mode_of(const std::string& path)
    {
        struct stat status{};
        return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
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
    };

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

        // A launcher with files at the top, nested trees, a tool with
        // its own mode and a library link.
        void make_launcher()
        {
            make_folders(launcher + "/skins/viredudi/images");
            make_folders(launcher + "/bin");
            make_folders(launcher + "/lib");
            copy_file(HX_STAND_IN_LAUNCHER, launcher + "/" + EXECUTABLE, 0755);
            hx_testing::write_file(launcher + "/launcher.cfg", "HOST_NAME\n\tpatch.example\n");
            hx_testing::write_file(launcher + "/skins/viredudi/skin.cfg", "name\n\tViredudi\n");
            hx_testing::write_file(launcher + "/skins/viredudi/images/logo.png", std::string("\x89PNG\0\1", 6));
            copy_file(HX_STAND_IN_LAUNCHER, launcher + "/bin/helper", 0750);
            hx_testing::write_file(launcher + "/lib/libskin.so.1", "library");
            ASSERT_EQ(symlink("libskin.so.1", (launcher + "/lib/libskin.so").c_str()), 0);
        }

        std::string installation(const std::string& cluster) const
        {
            return cluster.empty() ? per_user : per_user + "/" + cluster;
        }

        // The starter with no display; its stderr is returned.
        RUN run_starter() const
        {
            const std::string errors = root + "/stderr";
            const pid_t child = fork();
            if (child == 0)
            {
                const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 2);
                setenv("STAND_IN_MARKER", marker.c_str(), 1);
                setenv("XDG_DATA_HOME", user_data.c_str(), 1);
                // Not even asked to run headless: it opens no window.
                unsetenv("SDL_VIDEODRIVER");
                unsetenv("TARN_HEADLESS");
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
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

        std::string root, program, data, launcher, marker, user_data, per_user;
    };

    // Only a fault takes this long; a busy machine may take seconds.
    constexpr int STARTED_WITHIN_MS = 60000;
    // After the starter has ended: a launcher it had started would have
    // written its marker by then.
    constexpr int NOT_STARTED_WITHIN_MS = 500;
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
    EXPECT_EQ(mode_of(target + "/" + EXECUTABLE) & 07777, 0755u);
    EXPECT_EQ(mode_of(target + "/bin/helper") & 07777, 0750u);
    for (const char* file : {"launcher.cfg", "skins/viredudi/skin.cfg", "skins/viredudi/images/logo.png",
                             "lib/libskin.so.1"})
        EXPECT_EQ(hx_testing::read_file(target + "/" + file), hx_testing::read_file(launcher + "/" + file)) << file;
    EXPECT_TRUE(S_ISLNK(mode_of(target + "/lib/libskin.so")));
    EXPECT_EQ(link_target(target + "/lib/libskin.so"), "libskin.so.1");
    // The per-user folder next to it is there for the launcher.
    EXPECT_TRUE(S_ISDIR(mode_of(target + "/add_ons")));
}

TEST_F(StarterRun, AnInstalledLauncherIsStartedAndNothingIsCopied)
{
    make_launcher();
    // A newer launcher waits in the data folder; the installed one stays.
    hx_testing::write_file(launcher + "/" + EXECUTABLE, "#!/bin/sh\nexit 9\n");
    const std::string target = installation("live");
    make_folders(target);
    copy_file(HX_STAND_IN_LAUNCHER, target + "/" + EXECUTABLE, 0755);
    write_settings("BINARY_NAME\n\tquendale_launcher\nCLUSTER_ID\n\tlive\n");

    const RUN run = run_starter();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    EXPECT_EQ(hx_testing::read_file(target + "/" + EXECUTABLE), hx_testing::read_file(HX_STAND_IN_LAUNCHER));
    for (const char* item : {"launcher.cfg", "skins", "bin", "lib"})
        EXPECT_FALSE(hx_testing::path_exists(target + "/" + item)) << item;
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
    make_folders(target);
    const std::string outside = root + "/outside";
    make_folders(outside);
    hx_testing::write_file(outside + "/theirs", "theirs");
    ASSERT_EQ(symlink(outside.c_str(), (target + "/skins").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/theirs").c_str(), (target + "/launcher.cfg").c_str()), 0);

    const RUN run = run_starter();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
    EXPECT_TRUE(S_ISDIR(mode_of(target + "/skins")));
    EXPECT_TRUE(S_ISREG(mode_of(target + "/launcher.cfg")));
    EXPECT_EQ(hx_testing::read_file(target + "/skins/viredudi/skin.cfg"), "name\n\tViredudi\n");
    EXPECT_EQ(hx_testing::read_file(target + "/launcher.cfg"), "HOST_NAME\n\tpatch.example\n");
    EXPECT_FALSE(hx_testing::path_exists(outside + "/viredudi")) << "copied into the folder a link named";
    EXPECT_EQ(hx_testing::read_file(outside + "/theirs"), "theirs");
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
        EXPECT_TRUE(hx_testing::path_exists(target + "/skins/viredudi/skin.cfg")) << c.cluster;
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

TEST_F(StarterRun, AFailedCopyLeavesNoExecutableAndTheNextStartRepairs)
{
    const std::string target = installation("live");
    struct CASE
    {
        const char* what;
        const char* item;  // the copy that fails
        std::function<void(StarterRun&)> break_it;
        std::function<void(StarterRun&)> mend_it;
    } cases[] = {
        {"a file stands where a folder goes", "skins",
         [&](StarterRun&) {
             make_folders(target);
             hx_testing::write_file(target + "/skins", "in the way");
         },
         [&](StarterRun&) { unlink((target + "/skins").c_str()); }},
        {"a nested item cannot be copied", "skins",
         [](StarterRun& t) { mkfifo((t.launcher + "/skins/viredudi/images/pipe").c_str(), 0644); },
         [](StarterRun& t) { unlink((t.launcher + "/skins/viredudi/images/pipe").c_str()); }},
        {"the executable cannot be copied", EXECUTABLE,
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

        RUN run = run_starter();
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.errors.find("Unable to install the launcher: copying \"" + std::string(c.item) + "\""),
                  std::string::npos)
            << run.errors;
        EXPECT_FALSE(hx_testing::path_exists(target + "/" + EXECUTABLE));
        EXPECT_EQ(wait_for_marker(NOT_STARTED_WITHIN_MS), "");

        c.mend_it(*this);
        run = run_starter();
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(wait_for_marker(STARTED_WITHIN_MS), expected_marker(target));
        EXPECT_EQ(hx_testing::read_file(target + "/skins/viredudi/images/logo.png"),
                  hx_testing::read_file(launcher + "/skins/viredudi/images/logo.png"));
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
