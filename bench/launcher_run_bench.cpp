// The launcher as a user runs it, each figure beside its reference in the
// same run:
// - start to the first splash frame presented, against a minimal program
//   on the same platform entry that opens a 446 x 208 window and presents
//   one frame, and against a bare window of that size on the media library
//   alone with the platform's framebuffer hint (all timed by a preloaded
//   probe that writes the time of the first presented frame and ends the
//   process), sides taking turns, each ratio the median of the rounds'
//   ratios;
// - the CPU of the splash (a server that takes the connection and never
//   answers, so it stays, its animation turning) and of the idle main
//   window (once the default content is installed), each the median of
//   five 2 s windows of its threads' scheduler statistics in /proc;
// - a download of the same archive through the launcher and through the
//   engine's driver alone (`autopatch_run`, given the launcher's add-ons
//   folder), same server, sides taking turns: time from start until the
//   client's program is in place in its version folder (the same event for
//   both: the engine moves the folder there once the archive's CRC was
//   checked), and peak resident memory; the ratio, as above, the median of
//   the rounds' ratios.
// Inputs (installations, content, archives) are made before any clock.
//
// Usage: bench_launcher [--rounds N] [--mb N] [--parts-mb N] [--idle-s N]
//                       [--only first-frame|cpu|download]
//   --mb: the stream-mode archive (default 100); --parts-mb: a part-mode
//   archive as well (default 64, 0: none); --only: one part alone.
#include "bench/bench_support.h"
#include "testing/patch_server_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ctime>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    using bench_support::median;
    using bench_support::NOISE;

    std::string work;
    // A run that failed or ended badly fails the benchmark.
    bool failed = false;

    int shell(const std::string& command)
    {
        return std::system(command.c_str());
    }

    int64_t now_ns()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000LL + now.tv_nsec;
    }

    bool exists(const std::string& path)
    {
        struct stat info{};
        return stat(path.c_str(), &info) == 0;
    }

    void write_file(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A launcher installation of its own: the program beside a copy of its
    // staged data, with the given launcher.cfg.
    std::string make_install(const std::string& name, const std::string& config)
    {
        const std::string dir = work + "/" + name;
        shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" LAUNCHER_PATH "' '" + dir +
              "/launcher' && cp -r '" LAUNCHER_DATA_PATH "' '" + dir + "/data' && rm -rf '" + dir +
              "/data/config' && mkdir -p '" + dir + "/data/config'");
        write_file(dir + "/data/config/launcher.cfg", config);
        return dir + "/launcher";
    }

    std::string launcher_config(uint16_t port, int auto_launch)
    {
        return "AUTO_LAUNCH\n\t" + std::to_string(auto_launch) + "\nCLUSTER_ID\n\tbench\nHOST_NAME\n\t" +
               (port ? "127.0.0.1" : "") + "\nPORT_NUMBER\n\t" + std::to_string(port) + "\n";
    }

    // Where a launcher with CLUSTER_ID "bench" and the driver keep their
    // add-ons, in a home made by start().
    std::string launcher_add_ons(const std::string& home)
    {
        return home + "/data/Halvercroft/Quendale/bench/add_ons";
    }

    // Starts argv[0] in a fresh home (removed first unless keep), output to
    // log; extra environment on top.
    pid_t start(const std::vector<std::string>& argv, const std::string& home, bool keep, const std::string& log,
                const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        bench_support::make_home(home, keep);
        // What this process has buffered must not be written again by the
        // child.
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0)
        {
            bench_support::use_home(home);
            for (const auto& [key, value] : extra)
                setenv(key.c_str(), value.c_str(), 1);
            if (!freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0)
                _exit(126);
            std::vector<char*> args;
            for (const std::string& arg : argv)
                args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        return pid;
    }

    struct ENDED
    {
        bool ended = false;
        int status = -1;
        long peak_kb = 0;
    };

    // Waits for pid to end, for at most seconds, polling done() every
    // millisecond as well; a pid still running then is left running.
    ENDED wait_for(pid_t pid, double seconds, const std::function<bool()>& done = {})
    {
        ENDED result;
        const int64_t limit = now_ns() + int64_t(seconds * 1e9);
        while (now_ns() < limit)
        {
            int status = 0;
            rusage usage{};
            const pid_t got = wait4(pid, &status, WNOHANG, &usage);
            if (got == pid)
            {
                result.ended = true;
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                result.peak_kb = usage.ru_maxrss;
                return result;
            }
            if (done && done())
                return result;
            usleep(1000);
        }
        return result;
    }

    // Ends a program left running: asked first (the launcher writes its
    // settings back), killed when it does not end within 10 s.
    ENDED stop(pid_t pid)
    {
        kill(pid, SIGTERM);
        ENDED ended = wait_for(pid, 10);
        if (!ended.ended)
        {
            kill(pid, SIGKILL);
            ended = wait_for(pid, 10);
        }
        return ended;
    }

    // A field of /proc/<pid>/status, in kB.
    long status_kb(pid_t pid, const char* key)
    {
        std::istringstream lines(read_file("/proc/" + std::to_string(pid) + "/status"));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(key, 0) == 0)
                return std::atol(line.c_str() + std::strlen(key) + 1);
        return 0;
    }

    // utime + stime of /proc/<pid>/stat, in clock ticks.
    long cpu_ticks(pid_t pid)
    {
        const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        // The name may hold spaces: fields are counted after its ')'.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i)
            if (i == 14)
                utime = std::atol(field.c_str());
            else if (i == 15)
            {
                stime = std::atol(field.c_str());
                break;
            }
        return utime + stime;
    }

    // ---- start to the first frame presented

    void first_frame(int rounds, const std::vector<std::pair<std::string, std::string>>& display)
    {
        const std::string launcher = make_install("splash_install", launcher_config(0, 0));
        const std::string stamp = work + "/first_frame";
        struct SIDE
        {
            const char* name;
            std::string program;
            std::vector<double> ms;
            int failures = 0;
            std::string size;
            // One per timed round, 0 when that round failed: the pairs
            // of the ratio.
            std::vector<double> by_round = {};
        };
        std::vector<SIDE> sides = {{"minimal 446 x 208 window", MINIMAL_WINDOW_PATH, {}, 0, {}},
                                   {"launcher, splash", launcher, {}, 0, {}},
                                   {"bare 446 x 208 window", BARE_WINDOW_PATH, {}, 0, {}}};
        auto env = display;
        env.emplace_back("LD_PRELOAD", FIRST_FRAME_PROBE_PATH);
        env.emplace_back("BENCH_FIRST_FRAME_FILE", stamp);
        env.emplace_back("BENCH_FIRST_FRAME_SIZE", "446x208");
        // One run of each before the clock: page cache, fonts, the home's
        // folders.
        for (int r = -1; r < rounds; ++r)
            for (size_t k = 0; k < sides.size(); ++k)
            {
                SIDE& side = sides[(k + size_t(std::max(r, 0))) % sides.size()];
                const std::string home = work + "/home_" + std::to_string(&side - sides.data());
                std::remove(stamp.c_str());
                const int64_t began = now_ns();
                const pid_t pid = start({side.program}, home, true, work + "/first_frame.log", env);
                const ENDED ended = wait_for(pid, 30);
                if (!ended.ended)
                    stop(pid);
                long long at = 0;
                int w = 0, h = 0;
                if (std::sscanf(read_file(stamp).c_str(), "%lld %d %d", &at, &w, &h) != 3)
                {
                    ++side.failures;
                    if (r >= 0)
                        side.by_round.push_back(0);
                    continue;
                }
                side.size = std::to_string(w) + " x " + std::to_string(h);
                if (r >= 0)
                {
                    side.ms.push_back(double(at - began) / 1e6);
                    side.by_round.push_back(side.ms.back());
                }
            }
        std::printf("start to the first frame presented (%d rounds, sides taking turns, medians; the ratio the "
                    "median of the rounds' ratios)\n",
                    rounds);
        for (const SIDE& side : sides)
        {
            std::printf("  %-28s %7.1f ms  (window %s)%s\n", side.name, median(side.ms), side.size.c_str(),
                        side.failures ? "  FAILED" : "");
            failed = failed || side.failures;
        }
        if (!sides[0].ms.empty() && !sides[1].ms.empty())
            std::printf("  ratio launcher / minimal: %s (goal: at most 1.3)\n",
                        bench_support::ratio_text(
                            bench_support::median_pair_ratio(sides[1].by_round, sides[0].by_round))
                            .c_str());
        if (!sides[2].ms.empty() && !sides[1].ms.empty())
            std::printf("  ratio launcher / bare window: %s\n",
                        bench_support::ratio_text(
                            bench_support::median_pair_ratio(sides[1].by_round, sides[2].by_round))
                            .c_str());
        std::fflush(stdout);
    }

    // ---- archives and servers

    // About mb MB of gzip -6 archive: 400 small files (half text), 100
    // large half-packable ones (as a game's are; about 2 mb MB unpacked),
    // the client's autopatch.cfg and a client program that only ends.
    std::string make_archive(int mb)
    {
        const std::string folder = work + "/src";
        const std::string archive = work + "/app" + std::to_string(mb) + ".tar.gz";
        shell("rm -rf '" + folder + "' && mkdir -p '" + folder + "/data'");
        NOISE noise{0x9E3779B97F4A7C15ull ^ uint64_t(mb)};
        std::string bytes;
        static const char* words[] = {"player", "match", "skin", "texture", "mesh", "version", "client",
                                      "\n",     "0",     "17",   "name",    "path", " "};
        for (int i = 0; i < 400; ++i)
        {
            const size_t size = 1024 * (1 + noise.next() % 16);
            bytes.clear();
            while (bytes.size() < size)
                if (i % 2)
                    bytes += words[noise.next() % (sizeof words / sizeof *words)];
                else
                {
                    const uint64_t word = noise.next();
                    bytes.append(reinterpret_cast<const char*>(&word), 8);
                }
            write_file(folder + "/data/f" + std::to_string(i) + ".dat", bytes);
        }
        const size_t large = 2 * (size_t(mb) << 20) / 100;
        for (int i = 0; i < 100; ++i)
        {
            bench_support::half_packable_bytes(noise, bytes, large);
            write_file(folder + "/data/large" + std::to_string(i) + ".bin", bytes);
        }
        write_file(folder + "/autopatch.cfg", "EXE_NAME\n\tquendale\n");
        write_file(folder + "/quendale", "#!/bin/sh\nexit 0\n");
        chmod((folder + "/quendale").c_str(), 0755);
        shell("tar -C '" + folder + "' -cf - autopatch.cfg quendale data | gzip -6 > '" + archive + "'");
        shell("rm -rf '" + folder + "'");
        return archive;
    }

    std::string write_script(const std::string& name, const std::string& text)
    {
        const std::string script = work + "/" + name + ".json";
        write_file(script, text);
        return script;
    }

    const std::string server_script = std::string(HX_SOURCE_DIR) + "/tools/patch_server/patch_server.py";

    // The share of one core that pid used over seconds, from its utime and
    // stime; -1 when it ended.
    // The processor time of a process's threads in nanoseconds, from each
    // thread's scheduler statistics (finer than the clock ticks of
    // /proc/<pid>/stat, 10 ms each); -1 where the kernel keeps none. A
    // thread that ends between two readings takes its time with it: the
    // windows measured here begin after the start-up's helper threads end.
    int64_t cpu_ns(pid_t pid)
    {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR* folder = opendir(tasks.c_str());
        if (!folder)
            return -1;
        int64_t total = 0;
        bool any = false;
        while (const dirent* entry = readdir(folder))
        {
            if (entry->d_name[0] == '.')
                continue;
            const std::string line = read_file(tasks + "/" + entry->d_name + "/schedstat");
            if (line.empty())
                continue;
            total += std::atoll(line.c_str());
            any = true;
        }
        closedir(folder);
        return any ? total : -1;
    }

    // Share of one core over the next seconds, in per cent: the median of
    // windows of 2 s. A quiet program's share moves with what the rest of
    // the machine does (0.5 to 1.1 % between 3 s windows of one splash at
    // load 1); one window of 10 s gave a figure that a rerun did not.
    double core_share(pid_t pid, int seconds)
    {
        constexpr int WINDOW_S = 2;
        std::vector<double> shares;
        for (int w = 0; w < std::max(1, seconds / WINDOW_S); ++w)
        {
            const int64_t before_ns = cpu_ns(pid);
            const long before = cpu_ticks(pid);
            const int64_t began = now_ns();
            sleep(unsigned(WINDOW_S));
            const int64_t after_ns = cpu_ns(pid);
            const long after = cpu_ticks(pid);
            const double elapsed = double(now_ns() - began) / 1e9;
            if (before_ns >= 0 && after_ns >= before_ns)
                shares.push_back(double(after_ns - before_ns) / 1e9 / elapsed * 100);
            else if (before >= 0 && after >= 0)
                shares.push_back(double(after - before) / double(sysconf(_SC_CLK_TCK)) / elapsed * 100);
            else
                return -1;
        }
        return median(shares);
    }

    // ---- the splash while it waits

    // A server that takes the connection and never answers: the splash
    // waits on "Receiving validation response..." with its animation
    // turning (with no server named, the connection error page comes at
    // once).
    struct SILENT_LISTENER
    {
        SILENT_LISTENER()
        {
            fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd, 4) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
                port = ntohs(address.sin_port);
        }
        ~SILENT_LISTENER()
        {
            if (fd >= 0)
                close(fd);
        }
        SILENT_LISTENER(const SILENT_LISTENER&) = delete;
        SILENT_LISTENER& operator=(const SILENT_LISTENER&) = delete;
        int fd = -1;
        uint16_t port = 0;
    };

    void splash_cpu(int seconds, const std::vector<std::pair<std::string, std::string>>& display)
    {
        const SILENT_LISTENER listener;
        if (listener.port == 0)
        {
            std::printf("splash: no loopback listener could be made\n");
            failed = true;
            return;
        }
        const std::string launcher = make_install("splash_cpu_install", launcher_config(listener.port, 0));
        const pid_t pid = start({launcher}, work + "/splash_cpu_home", false, work + "/splash_cpu.log", display);
        sleep(bench_support::short_run() ? 1 : 2);
        const double share = core_share(pid, seconds);
        const ENDED ended = stop(pid);
        std::printf("\nsplash with its animation turning, %d s (median of 2 s windows): %.2f %% of one core (goal: under 1 %%)%s\n", seconds,
                    share, share >= 0 && ended.ended && ended.status == 0 ? "" : ", ended badly");
        failed = failed || !(share >= 0 && ended.ended && ended.status == 0);
        std::fflush(stdout);
    }

    // ---- the idle main window

    void idle_main_window(int seconds, const std::vector<std::pair<std::string, std::string>>& display)
    {
        PATCH_SERVER_PROCESS server(server_script, work + "/content", write_script("idle", "{}"), "", "");
        if (server.port == 0)
        {
            std::printf("idle main window: the patch server did not start\n");
            failed = true;
            return;
        }
        const std::string launcher = make_install("idle_install", launcher_config(server.port, 0));
        const std::string home = work + "/idle_home";
        const pid_t pid = start({launcher}, home, false, work + "/idle.log", display);
        // Installed: the client's version folder is in place and nothing is
        // left to download; then a moment for the page to settle.
        const std::string client = launcher_add_ons(home) + "/client";
        const ENDED early = wait_for(pid, 120, [&] {
            return shell("ls -d '" + client + "'/app_* >/dev/null 2>&1") == 0;
        });
        if (early.ended)
        {
            std::printf("idle main window: the launcher ended (status %d) before it was idle\n", early.status);
            failed = true;
            return;
        }
        sleep(bench_support::short_run() ? 1 : 2);
        const double share = core_share(pid, seconds);
        const long rss = status_kb(pid, "VmRSS:");
        const ENDED ended = stop(pid);
        std::printf("\nidle main window after the install, %d s (median of 2 s windows): %.2f %% of one core (goal: under 1 %%), "
                    "%.1f MB resident%s\n",
                    seconds, share, rss / 1024.0, share >= 0 && ended.ended && ended.status == 0 ? "" : ", ended badly");
        failed = failed || !(share >= 0 && ended.ended && ended.status == 0);
        std::fflush(stdout);
    }

    // ---- a download through the launcher and through the driver

    struct SIDE
    {
        const char* name;
        std::function<ENDED(double&)> run;
        std::vector<double> seconds;
        long peak_kb = 0;
        int failures = 0;
    };

    void download(const char* mode, int mb, int rounds, const std::vector<std::pair<std::string, std::string>>& display)
    {
        const std::string archive = make_archive(mb);
        struct stat info{};
        stat(archive.c_str(), &info);
        const double archive_mb = double(info.st_size) / (1 << 20);
        const std::string script =
            write_script(std::string("download_") + mode,
                         std::string(R"({"mode": ")") + mode +
                             R"(", "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
                "archives": {"app": {"file": ")" +
                             archive + R"("}}})");
        PATCH_SERVER_PROCESS server(server_script, work + "/content", script, "", "");
        if (server.port == 0)
        {
            std::printf("%s download: the patch server did not start\n", mode);
            return;
        }
        const std::string launcher = make_install(std::string("download_install_") + mode,
                                                  launcher_config(server.port, 1));
        const std::string home = work + "/download_home";
        const std::string port = std::to_string(server.port);
        // Done when the new version's folder is in place: the engine moves
        // it there after the archive's CRC was checked.
        auto installed = [&](const std::string& add_ons) {
            return [add_ons] { return exists(add_ons + "/client/app_7/quendale"); };
        };
        std::vector<SIDE> sides = {
            {"autopatch_run alone",
             [&](double& seconds) {
                 const int64_t began = now_ns();
                 // The launcher's add-ons folder: the same cluster.
                 const pid_t pid = start({AUTOPATCH_RUN_PATH, "--host", "127.0.0.1", "--port", port, "--cluster",
                                          "bench", "--timeout-s", "300"},
                                         home, false, work + "/driver.log");
                 ENDED ended = wait_for(pid, 600, installed(launcher_add_ons(home)));
                 seconds = double(now_ns() - began) / 1e9;
                 // It records the add-on and ends: outside the clock.
                 if (!ended.ended)
                     ended = wait_for(pid, 60);
                 if (!ended.ended)
                     ended = stop(pid);
                 if (!exists(launcher_add_ons(home) + "/client/app_7/quendale"))
                     ended.status = ended.status ? ended.status : -1;
                 return ended;
             },
             {}, 0, 0},
            {"launcher (AUTO_LAUNCH 1)",
             [&](double& seconds) {
                 const int64_t began = now_ns();
                 const pid_t pid = start({launcher}, home, false, work + "/launcher.log", display);
                 // The driver records into its own per-user folder; the
                 // launcher into the cluster's.
                 ENDED ended = wait_for(pid, 600, installed(launcher_add_ons(home)));
                 seconds = double(now_ns() - began) / 1e9;
                 if (!ended.ended)
                 {
                     const long peak = status_kb(pid, "VmHWM:");
                     ended = stop(pid);
                     ended.peak_kb = peak;
                 }
                 if (!exists(launcher_add_ons(home) + "/client/app_7/quendale"))
                     ended.status = ended.status ? ended.status : -1;
                 return ended;
             },
             {}, 0, 0},
        };
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < sides.size(); ++k)
            {
                SIDE& side = sides[(k + size_t(r)) % sides.size()];
                shell("rm -rf '" + home + "'");
                if (!bench_support::short_run())
                    sync();
                double seconds = 0;
                const ENDED ended = side.run(seconds);
                side.seconds.push_back(seconds);
                side.peak_kb = std::max(side.peak_kb, ended.peak_kb);
                if (ended.status != 0)
                    ++side.failures;
            }
        std::printf("\n%s mode, archive of %.1f MB (%d rounds, sides taking turns, medians; the ratio the median "
                    "of the rounds' ratios; start to the client's program in place; load average %s)\n",
                    mode, archive_mb, rounds, bench_support::load_average().c_str());
        for (const SIDE& side : sides)
        {
            std::printf("  %-26s %7.2f s %7.1f MB/s  peak %6.1f MB resident%s\n", side.name, median(side.seconds),
                        archive_mb / median(side.seconds), side.peak_kb / 1024.0,
                        side.failures ? "  FAILED" : "");
            failed = failed || side.failures;
        }
        const double driver = median(sides[0].seconds), through = median(sides[1].seconds);
        if (driver > 0 && through > 0 && !bench_support::short_run())
            std::printf("  launcher - driver: %+.0f ms (goal: at most +100 ms); ratio launcher / driver: %.2f; "
                        "memory launcher - driver: %+.1f MB (goal: at most +30 MB)\n",
                        (through - driver) * 1000,
                        bench_support::median_pair_ratio(sides[1].seconds, sides[0].seconds),
                        (sides[1].peak_kb - sides[0].peak_kb) / 1024.0);
        std::fflush(stdout);
        shell("rm -rf '" + home + "' '" + archive + "'");
    }
}

int main(int argc, char** argv)
{
    // A short run: one round of each part, 1 MB archives, 1 s of idling.
    const bool short_run = bench_support::short_run();
    int rounds = short_run ? 1 : 3, mb = short_run ? 1 : 100, parts_mb = short_run ? 1 : 64,
        idle_s = short_run ? 1 : 10;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, value);
        else if (std::strcmp(argv[i], "--mb") == 0)
            mb = std::max(0, value);
        else if (std::strcmp(argv[i], "--parts-mb") == 0)
            parts_mb = std::max(0, value);
        else if (std::strcmp(argv[i], "--idle-s") == 0)
            idle_s = std::max(1, value);
    }
    char pattern[] = "/tmp/launcher_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    work = made;
    // A display when there is one, else SDL's off-screen driver.
    std::vector<std::pair<std::string, std::string>> display;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        display = {{"SDL_VIDEODRIVER", "dummy"}, {"TARN_HEADLESS", "1"}};
    std::printf("windows %s, load average %s\n\n", display.empty() ? "on the display" : "headless (SDL's dummy driver)",
                bench_support::load_average().c_str());
    shell("python3 -B '" + std::string(HX_SOURCE_DIR) + "/tools/patch_server/make_content.py' '" + work +
          "/content' >/dev/null");

    const auto part = [&](const char* name) { return only.empty() || only == name; };
    if (part("first-frame"))
        first_frame(short_run ? 1 : std::max(5, rounds * 5), display);
    if (part("cpu"))
    {
        splash_cpu(idle_s, display);
        idle_main_window(idle_s, display);
    }
    if (part("download") && mb > 0)
        download("stream", mb, rounds, display);
    if (part("download") && parts_mb > 0)
        download("parts", parts_mb, rounds, display);
    shell("rm -rf '" + work + "'");
    return failed ? 1 : 0;
}
