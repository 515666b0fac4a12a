// Whole auto-patch runs against the loopback patch server, timed from the
// driver's start to its exit: the headless driver (autopatch_run) downloads,
// checks, unpacks and records a client archive of mixed content (about 2000
// files, text and binary, the large ones half packable as a game's are;
// gzip -6), in stream mode and in part mode, at the launcher's 15 ms tick
// and unpaced. The reference, in the same run on the same archive: curl
// over loopback from a local HTTP server into a file, then bsdtar (the same
// zlib as ours) into a folder; and the two piped; ratios are taken against
// the faster of the two at each size, and against the piped form alone.
// The sides take turns in every round, each after the last one's files are
// removed and the disk synced (outside the clock). Reported: each side's
// median, with its CPU (the reference's: the shell, curl and bsdtar); each
// ratio as the median of the rounds' ratios (a side's sample over the
// reference's from the same round); the driver's peak resident memory, and
// the driver's cold start with nothing to do.
//
// Usage: bench_autopatch [sizes in MB, default 25 100 250] [--rounds N]
//        bench_autopatch --cold-start [--rounds N]   (the cold start alone)
//        [--compare-driver PATH]: another autopatch_run (say, an older
//        build) whose cold start takes turns with this one's
#include "bench/bench_support.h"
#include "testing/patch_server_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    using bench_support::half_packable_bytes;
    using bench_support::median;
    using bench_support::NOISE;
    using bench_support::random_bytes;
    using bench_support::text_bytes;

    std::string work;
    // The driver that run_driver starts; the cold start can compare
    // another build of it (--compare-driver).
    const char* driver_path = AUTOPATCH_RUN_PATH;

    int shell(const std::string& command)
    {
        return std::system(command.c_str());
    }

    bool installed(const char* tool)
    {
        return shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
    }

    // About mb MB of archive from 2000 files: 1800 small ones (1 to 16 KB,
    // two thirds text), 199 large half-packable ones carrying most of the
    // bytes, and the client's marker file. Written before any clock starts.
    uint64_t content_bytes = 0;  // what the last make_archive packed

    std::string make_archive(int mb)
    {
        const std::string folder = work + "/src";
        const std::string archive = work + "/app" + std::to_string(mb) + ".tar.gz";
        shell("rm -rf '" + folder + "' && mkdir -p '" + folder + "/data'");
        NOISE noise{0x9E3779B97F4A7C15ull ^ uint64_t(mb)};
        std::string bytes;
        uint64_t small_total = 0;
        // A short run: 100 small files and 10 large.
        const int small_files = bench_support::scaled(1800, 100), large_files = bench_support::scaled(199, 10);
        for (int i = 0; i < small_files; ++i)
        {
            const size_t size = 1024 * (1 + noise.next() % 16);
            if (i % 3 != 2)
                text_bytes(noise, bytes, size);
            else
                random_bytes(noise, bytes, size);
            small_total += size;
            const std::string sub = folder + "/data/d" + std::to_string(i % 40);
            mkdir(sub.c_str(), 0755);
            FILE* f = std::fopen((sub + "/f" + std::to_string(i) + ".dat").c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // The archive (not the content) is about mb MB: the large files
        // pack to about half, the small ones to about a half as well.
        const uint64_t target = uint64_t(mb) << 20;
        const uint64_t large_total = target > small_total / 2 ? 2 * (target - small_total / 2) : 1 << 20;
        for (int i = 0; i < large_files; ++i)
        {
            half_packable_bytes(noise, bytes, size_t(large_total / uint64_t(large_files)));
            FILE* f = std::fopen((folder + "/data/large" + std::to_string(i) + ".bin").c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        content_bytes = small_total + large_total / uint64_t(large_files) * uint64_t(large_files);
        FILE* f = std::fopen((folder + "/autopatch.cfg").c_str(), "w");
        std::fputs("EXE_NAME\n\tquendale\n", f);
        std::fclose(f);
        shell("tar -C '" + folder + "' -cf - autopatch.cfg data | gzip -6 > '" + archive + "'");
        shell("rm -rf '" + folder + "'");
        return archive;
    }

    struct RUN
    {
        double seconds = 0;
        double cpu_seconds = 0;  // user and system
        long peak_kb = 0;
        int status = -1;
    };

    // Waits for pid, started at start: its wall time to exit, CPU, peak
    // memory and exit status.
    RUN wait_run(pid_t pid, std::chrono::steady_clock::time_point start)
    {
        RUN result;
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.cpu_seconds = bench_support::cpu_seconds(usage);
        result.peak_kb = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // A reference command through /bin/sh, timed as the driver is: wall
    // time from fork to exit, and the CPU of the shell and of every
    // program it ran (curl and bsdtar, which the shell waits for).
    RUN timed_shell(const std::string& command)
    {
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        RUN run = wait_run(pid, start);
        if (run.status != 0)
            std::printf("  (reference failed: %s)\n", command.c_str());
        // The peak is the shell's own, not its programs': not shown.
        run.peak_kb = 0;
        run.status = 0;
        return run;
    }

    // One run of the driver in the given home (made fresh unless keep);
    // its wall time from start to exit, exit status and peak memory.
    RUN run_driver(uint16_t port, int tick_ms, const std::string& home, bool keep)
    {
        bench_support::make_home(home, keep);
        std::fflush(stdout);  // the child's freopen would write our buffer again
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            bench_support::use_home(home);
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            const std::string port_text = std::to_string(port);
            const std::string tick = std::to_string(tick_ms);
            execl(driver_path, "autopatch_run", "--host", "127.0.0.1", "--port", port_text.c_str(),
                  "--tick-ms", tick.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return wait_run(pid, start);
    }

    // From fork to the exit of /bin/true, wall and CPU: what starting any
    // process costs on this machine at this moment.
    RUN run_true()
    {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            execl("/bin/true", "true", static_cast<char*>(nullptr));
            _exit(127);
        }
        return wait_run(pid, start);
    }

    std::string write_script(const std::string& name, const std::string& text)
    {
        const std::string script = work + "/" + name + ".json";
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return script;
    }

    // A local HTTP server over the work folder, for curl.
    struct HTTP_SERVER
    {
        HTTP_SERVER()
        {
            // Port from the kernel: a listening Python that prints it.
            const std::string script = work + "/serve_http.py";
            FILE* f = std::fopen(script.c_str(), "w");
            std::fputs("import functools, http.server, sys\n"
                       "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
                       "handler.func.log_message = lambda *a: None\n"
                       "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
                       "print(server.server_address[1], flush=True)\n"
                       "server.serve_forever()\n",
                       f);
            std::fclose(f);
            int out[2];
            if (pipe(out) != 0)
                return;
            pid = fork();
            if (pid == 0)
            {
                dup2(out[1], 1);
                ::close(out[0]);
                execlp("python3", "python3", "-B", script.c_str(), work.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            ::close(out[1]);
            std::string line;
            char c = 0;
            while (line.size() < 20 && read(out[0], &c, 1) == 1 && c != '\n')
                line += c;
            ::close(out[0]);
            port = std::atoi(line.c_str());
        }
        ~HTTP_SERVER()
        {
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        pid_t pid = -1;
        int port = 0;
    };

    struct SIDE
    {
        const char* name;
        std::function<RUN()> run;
        std::vector<double> seconds;
        long peak_kb = 0;
        int failures = 0;
        std::vector<double> cpu_seconds = {};
    };
}

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    int rounds = 3;
    bool cold_start_only = false;
    const char* other_driver = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--cold-start") == 0)
            cold_start_only = true;
        else if (std::strcmp(argv[i], "--compare-driver") == 0 && i + 1 < argc)
            other_driver = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty() && !cold_start_only)
        sizes = bench_support::short_run() ? std::vector<int>{1} : std::vector<int>{25, 100, 250};
    if (bench_support::short_run())
        rounds = 1;
    // A run of the driver that failed fails the benchmark.
    int failed_runs = 0;

    char pattern[] = "/tmp/autopatch_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    work = made;
    const std::string server_script = std::string(HX_SOURCE_DIR) + "/tools/patch_server/patch_server.py";
    shell("python3 -B '" + std::string(HX_SOURCE_DIR) + "/tools/patch_server/make_content.py' '" + work +
          "/content' >/dev/null");
    const bool have_curl = installed("curl");
    const bool have_bsdtar = installed("bsdtar");
    if (!have_curl || !have_bsdtar)
        std::printf("reference skipped: %s is not installed\n", !have_curl ? "curl" : "bsdtar");
    HTTP_SERVER http;
    if (have_curl && have_bsdtar && http.port == 0)
        std::printf("reference skipped: the local HTTP server did not start\n");
    const bool reference = have_curl && have_bsdtar && http.port != 0;

    std::printf("%d rounds, sides taking turns; medians, and ratios as the medians of the rounds' ratios; times "
                "from the driver's start to its exit\n",
                rounds);
    for (const int mb : sizes)
    {
        const std::string archive = make_archive(mb);
        struct stat info{};
        stat(archive.c_str(), &info);
        const double archive_mb = double(info.st_size) / (1 << 20);
        std::printf("\n%d MB class: archive of %.1f MB (%.1f MB unpacked), %s files, gzip -6 (load average %s)\n",
                    mb, archive_mb, double(content_bytes) / (1 << 20), bench_support::short_run() ? "111" : "2000",
                    bench_support::load_average().c_str());
        std::fflush(stdout);

        const std::string app = R"("validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}})";
        PATCH_SERVER_PROCESS stream_server(server_script, work + "/content",
                                           write_script("stream", R"({"mode": "stream", )" + app + "}"), "", "");
        PATCH_SERVER_PROCESS part_server(server_script, work + "/content",
                                         write_script("parts", R"({"mode": "parts", )" + app + "}"), "", "");
        if (stream_server.port == 0 || part_server.port == 0)
        {
            std::printf("  the patch server did not start\n");
            continue;
        }
        const std::string home = work + "/home";
        const std::string name = archive.substr(archive.rfind('/') + 1);
        const std::string out = work + "/out";
        const std::string url = "http://127.0.0.1:" + std::to_string(http.port) + "/" + name;

        std::vector<SIDE> sides = {
            {"stream, 15 ms tick", [&] { return run_driver(stream_server.port, 15, home, false); }, {}},
            {"parts, 15 ms tick", [&] { return run_driver(part_server.port, 15, home, false); }, {}},
            {"stream, unpaced", [&] { return run_driver(stream_server.port, 0, home, false); }, {}},
            {"parts, unpaced", [&] { return run_driver(part_server.port, 0, home, false); }, {}},
        };
        if (reference)
        {
            sides.push_back({"curl to a file, then bsdtar", [&] {
                                 shell("rm -rf '" + out + "' '" + work + "/dl.tar.gz' && mkdir -p '" + out + "'");
                                 return timed_shell("curl -sf -o '" + work + "/dl.tar.gz' '" + url +
                                                    "' && bsdtar -xf '" + work + "/dl.tar.gz' -C '" + out + "'");
                             },
                             {}});
            sides.push_back({"curl | bsdtar (piped)", [&] {
                                 shell("rm -rf '" + out + "' && mkdir -p '" + out + "'");
                                 return timed_shell("curl -sf '" + url + "' | bsdtar -xf - -C '" + out + "'");
                             },
                             {}});
        }
        for (int r = 0; r < rounds; ++r)
            for (size_t k = 0; k < sides.size(); ++k)
            {
                // Each round starts on another side. The last side's
                // writes go to disk first: otherwise their write-back would
                // fall on whichever side comes next.
                SIDE& side = sides[(k + size_t(r)) % sides.size()];
                shell("rm -rf '" + home + "' '" + out + "' '" + work + "/dl.tar.gz'");
                if (!bench_support::short_run())
                    sync();
                const RUN run = side.run();
                side.seconds.push_back(run.seconds);
                side.cpu_seconds.push_back(run.cpu_seconds);
                side.peak_kb = std::max(side.peak_kb, run.peak_kb);
                if (run.status != 0)
                    ++side.failures;
            }
        std::printf("  load average after the rounds: %s\n", bench_support::load_average().c_str());
        // The reference is the faster of its two forms at this size: piped
        // overlaps the download with the unpacking, the file form reads
        // the archive back from the page cache and may win when the
        // unpacking is the slower part. Which one is faster is told by
        // their medians; each ratio is then the median of the rounds'
        // ratios, a side's sample against the reference's in the same round.
        const SIDE* base = nullptr;
        const char* base_name = "";
        if (reference)
        {
            const bool piped_faster = median(sides[5].seconds) <= median(sides[4].seconds);
            base = &sides[piped_faster ? 5 : 4];
            base_name = piped_faster ? "piped" : "to a file";
        }
        const bool ratios = base != nullptr && !bench_support::short_run();
        const auto against = [](const SIDE& ours, const SIDE& reference) {
            return bench_support::median_pair_ratio(ours.seconds, reference.seconds);
        };
        for (const SIDE& side : sides)
        {
            const double seconds = median(side.seconds);
            std::printf("  %-28s %7.2f s %7.1f MB/s  cpu %5.2f s", side.name, seconds, archive_mb / seconds,
                        median(side.cpu_seconds));
            if (ratios)
                std::printf("  %5.2fx the faster reference", against(side, *base));
            if (side.peak_kb > 0)
                std::printf("  peak %5.1f MB", side.peak_kb / 1024.0);
            if (side.failures)
                std::printf("  FAILED %d times", side.failures);
            failed_runs += side.failures;
            std::printf("\n");
        }
        if (ratios)
            std::printf("  ratios against the faster reference (curl and bsdtar %s; medians of the rounds' "
                        "ratios), stream / parts at the tick, stream / parts unpaced: %.2f / %.2f / %.2f / %.2f\n",
                        base_name, against(sides[0], *base), against(sides[1], *base), against(sides[2], *base),
                        against(sides[3], *base));
        if (ratios)
        {
            const SIDE& piped = sides[5];
            std::printf("  against curl | bsdtar (piped) alone, stream / parts at the tick: time %.2f / %.2f, "
                        "cpu %.2f / %.2f\n",
                        against(sides[0], piped), against(sides[1], piped),
                        bench_support::median_pair_ratio(sides[0].cpu_seconds, piped.cpu_seconds),
                        bench_support::median_pair_ratio(sides[1].cpu_seconds, piped.cpu_seconds));
        }
        std::fflush(stdout);
        shell("rm -rf '" + home + "' '" + out + "' '" + work + "/dl.tar.gz' '" + archive + "'");
    }

    // Cold start with nothing to do: an installation that is up to date
    // (installed by a first run), validated again. Each sample is followed
    // by a plain process start (/bin/true, same fork and exec), so that what
    // load does to process starts shows beside the driver's figure.
    {
        PATCH_SERVER_PROCESS server(server_script, work + "/content", write_script("idle", "{}"), "", "");
        const std::string home = work + "/idle_home";
        const RUN first = run_driver(server.port, 15, home, false);
        std::vector<double> starts, cpu, floor_starts, floor_cpu, other_starts, other_cpu;
        int failures = first.status != 0;
        int other_failures = 0;
        long peak = 0;
        double load[3] = {0, 0, 0};
        getloadavg(load, 3);
        for (int i = 0; i < bench_support::sample_count(std::max(9, rounds * 3)); ++i)
        {
            const RUN run = run_driver(server.port, 15, home, true);
            starts.push_back(run.seconds);
            cpu.push_back(run.cpu_seconds);
            peak = std::max(peak, run.peak_kb);
            failures += run.status != 0;
            const RUN plain = run_true();
            floor_starts.push_back(plain.seconds);
            floor_cpu.push_back(plain.cpu_seconds);
            if (other_driver)
            {
                driver_path = other_driver;
                const RUN other = run_driver(server.port, 15, home, true);
                driver_path = AUTOPATCH_RUN_PATH;
                other_starts.push_back(other.seconds);
                other_cpu.push_back(other.cpu_seconds);
                other_failures += other.status != 0;
            }
        }
        double load_after[3] = {0, 0, 0};
        getloadavg(load_after, 3);
        std::printf("\ncold start with nothing to do (15 ms tick), %zu samples: %.1f ms median (goal: 30 ms), "
                    "%.1f ms of CPU (user+sys), peak %.1f MB%s\n",
                    starts.size(), median(starts) * 1000, median(cpu) * 1000, peak / 1024.0,
                    failures ? ", FAILED" : "");
        failed_runs += failures + other_failures;
        if (other_driver)
            std::printf("  %s taking turns with it: %.1f ms median, %.1f ms of CPU%s\n", other_driver,
                        median(other_starts) * 1000, median(other_cpu) * 1000, other_failures ? ", FAILED" : "");
        std::printf("  a plain process start (/bin/true) between them: %.1f ms median, %.1f ms of CPU; "
                    "load average %.2f then %.2f\n",
                    median(floor_starts) * 1000, median(floor_cpu) * 1000, load[0], load_after[0]);
    }
    shell("rm -rf '" + work + "'");
    return failed_runs == 0 ? 0 : 1;
}
