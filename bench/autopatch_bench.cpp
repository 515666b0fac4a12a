// Whole auto-patch runs against the loopback patch server, timed: the
// headless driver (autopatch_run) downloads, verifies, unpacks and records a
// 64 MB and a 256 MB client archive in part mode (paced at one pass per
// 15 ms tick, as the launcher runs, and unpaced) and in stream mode, against
// a plain loopback copy of the same bytes to disk; the unpack alone against
// `tar -xzf`; and the driver's peak resident memory. Prints the ratios.
#include "testing/patch_server_process.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    std::string work;

    double seconds_since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    int shell(const std::string& command)
    {
        return std::system(command.c_str());
    }

    // The patch server with this script, serving the content folder.
    std::string write_script(const std::string& text)
    {
        const std::string script = work + "/script.json";
        FILE* f = std::fopen(script.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return script;
    }

    struct RUN
    {
        double seconds = 0;
        long peak_kb = 0;
        int status = -1;
    };

    // One headless run of the driver in a fresh home; its wall time, exit
    // status and peak resident memory.
    RUN run_engine(const std::string& archive, const char* mode, int tick_ms)
    {
        shell("rm -rf '" + work + "/home'");
        const std::string script = write_script(std::string(R"({"mode": ")") + mode +
            R"(", "validation": {"records": [{"path": "app", "type": "app", "version": 7}]},
            "archives": {"app": {"file": ")" + archive + R"("}}})");
        PATCH_SERVER_PROCESS server(std::string(HX_SOURCE_DIR) + "/tools/patch_server/patch_server.py",
                                    work + "/content", script, "", "");
        RUN result;
        if (server.port == 0)
            return result;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            const std::string home = work + "/home";
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
            setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
            setenv("TMPDIR", (home + "/tmp").c_str(), 1);
            mkdir(home.c_str(), 0700);
            mkdir((home + "/tmp").c_str(), 0700);
            if (!freopen("/dev/null", "w", stdout))
                _exit(126);
            const std::string port = std::to_string(server.port);
            const std::string tick = std::to_string(tick_ms);
            execl(AUTOPATCH_RUN_PATH, "autopatch_run", "--host", "127.0.0.1", "--port", port.c_str(), "--tick-ms",
                  tick.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.seconds = seconds_since(start);
        result.peak_kb = usage.ru_maxrss;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // The same bytes over a loopback TCP connection into a file: the floor
    // for any download.
    double raw_copy(const std::string& archive)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener, 1);
        const auto start = std::chrono::steady_clock::now();
        std::thread sender([&] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            FILE* in = std::fopen(archive.c_str(), "rb");
            std::vector<char> buffer(1 << 20);
            size_t got = 0;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                for (size_t sent = 0; sent < got;)
                {
                    const ssize_t n = send(fd, buffer.data() + sent, got - sent, 0);
                    if (n <= 0)
                        break;
                    sent += size_t(n);
                }
            std::fclose(in);
            close(fd);
        });
        const int peer = accept(listener, nullptr, nullptr);
        FILE* out = std::fopen((work + "/raw.bin").c_str(), "wb");
        std::vector<char> buffer(1 << 20);
        ssize_t got = 0;
        while ((got = recv(peer, buffer.data(), buffer.size(), 0)) > 0)
            std::fwrite(buffer.data(), 1, size_t(got), out);
        std::fclose(out);
        sender.join();
        close(peer);
        close(listener);
        const double took = seconds_since(start);
        std::remove((work + "/raw.bin").c_str());
        return took;
    }

    double unpack_ours(const std::string& archive)
    {
        shell("rm -rf '" + work + "/unpack' && mkdir -p '" + work + "/unpack/out' && cp '" + archive + "' '" + work +
              "/unpack/a.tar.gz'");
        const auto start = std::chrono::steady_clock::now();
        DISK_MANAGER folder;
        folder.set_path((work + "/unpack").c_str());
        ungzip_file("a.tar.gz", "update.tar", folder);
        TAR_FILE tar;
        tar.open_tar_file("update.tar", folder);
        DISK_MANAGER target = folder;
        target.move_down("out", 0, 0);
        const bool unpacked = tar.unpack_all_files(target);
        tar.close_tar_file();
        const double took = seconds_since(start);
        if (!unpacked)
            std::printf("  (our unpack failed)\n");
        return took;
    }

    double unpack_tar(const std::string& archive)
    {
        shell("rm -rf '" + work + "/unpack' && mkdir -p '" + work + "/unpack/out'");
        const auto start = std::chrono::steady_clock::now();
        shell("tar -xzf '" + archive + "' -C '" + work + "/unpack/out'");
        return seconds_since(start);
    }

    void report(const char* what, int mb, double seconds, double raw, const RUN* run = nullptr)
    {
        std::printf("  %-28s %4d MB %8.2f s %8.1f MB/s  ratio to raw copy %6.1f", what, mb, seconds, mb / seconds,
                    seconds / raw);
        if (run)
            std::printf("  exit %d  peak RSS %ld MB", run->status, run->peak_kb / 1024);
        std::printf("\n");
        std::fflush(stdout);
    }
}

int main()
{
    char pattern[] = "/tmp/autopatch_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    work = made;
    shell("python3 -B '" + std::string(HX_SOURCE_DIR) + "/tools/patch_server/make_content.py' '" + work +
          "/content' >/dev/null");

    for (const int mb : {64, 256})
    {
        // Incompressible data: the archive keeps its size on the wire.
        const std::string folder = work + "/src" + std::to_string(mb);
        const std::string archive = work + "/app" + std::to_string(mb) + ".tar.gz";
        shell("mkdir -p '" + folder + "' && printf 'EXE_NAME\\n\\tquendale\\n' > '" + folder +
              "/autopatch.cfg' && head -c " + std::to_string(mb) + "M /dev/urandom > '" + folder +
              "/client.bin' && tar -C '" + folder + "' -cf - autopatch.cfg client.bin | gzip -1 > '" + archive + "'");
        std::printf("%d MB client archive\n", mb);
        const double raw = raw_copy(archive);
        report("raw loopback copy to disk", mb, raw, raw);
        const RUN parts = run_engine(archive, "parts", 0);
        report("parts, unpaced", mb, parts.seconds, raw, &parts);
        const RUN stream = run_engine(archive, "stream", 0);
        report("stream, unpaced", mb, stream.seconds, raw, &stream);
        const RUN stream_paced = run_engine(archive, "stream", 15);
        report("stream, 15 ms tick", mb, stream_paced.seconds, raw, &stream_paced);
        if (mb == 64)
        {
            const RUN paced = run_engine(archive, "parts", 15);
            report("parts, 15 ms tick", mb, paced.seconds, raw, &paced);
        }
        const double ours = unpack_ours(archive);
        const double reference = unpack_tar(archive);
        std::printf("  unpack: ours %.2f s, tar -xzf %.2f s, ratio %.2f\n", ours, reference, ours / reference);
        std::fflush(stdout);
        shell("rm -rf '" + folder + "' '" + archive + "'");
    }
    shell("rm -rf '" + work + "'");
    return 0;
}
