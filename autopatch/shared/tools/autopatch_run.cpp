// autopatch_run: runs the auto-patch engine headless against a patch server
// until the run is over (everything validated and installed, or an error),
// with downloads allowed, printing the status, the progress and the final
// error code. Exit status: 0 when the run ended without error, the error
// code when it ended with one, 124 when it did not end in time, 2 for a bad
// command line.
#include "autopatch/shared/tools/autopatch_runner.h"

#include "tarn_libs/platform/code/tarn_application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // The per-installation folder (CLUSTER_ID) of this program: its add-ons
    // and downloads stay apart from the launcher's.
    std::string cluster_id = "autopatch_run";

    void usage()
    {
        std::fprintf(stderr,
                     "usage: autopatch_run --host NAME --port N [--cluster ID] [--tick-ms N] [--timeout-s N]\n");
    }

    bool number_argument(const char* text, unsigned long max, unsigned long& value)
    {
        char* end = nullptr;
        value = std::strtoul(text, &end, 10);
        return end && *end == 0 && end != text && value <= max;
    }
}

TARN_APPLICATION* TARN_APPLICATION::create(int16_t, char**)
{
    return nullptr;
}
bool TARN_APPLICATION::should_close()
{
    return true;
}
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return cluster_id.empty() ? nullptr : cluster_id.c_str();
}
const char* TARN_APPLICATION::get_unique_identifier()
{
    return nullptr;
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "autopatch_run";
}
bool TARN_APPLICATION::only_allow_one_instance()
{
    return false;
}

int main(int argc, char** argv)
{
    std::string host;
    unsigned long port = 0;
    unsigned long tick_ms = 15;
    unsigned long timeout_s = 3600;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = value != nullptr;
        if (good && option == "--host")
            host = value;
        else if (good && option == "--port")
            good = number_argument(value, 65535, port);
        else if (good && option == "--cluster")
            cluster_id = value;
        else if (good && option == "--tick-ms")
            good = number_argument(value, 10000, tick_ms);
        else if (good && option == "--timeout-s")
            good = number_argument(value, 86400, timeout_s);
        else
            good = false;
        if (!good)
        {
            usage();
            return 2;
        }
        ++i;
    }
    if (host.empty() || port == 0)
    {
        usage();
        return 2;
    }

    int exit_status = 0;
    {
        AUTOPATCH_RUNNER runner(host.c_str(), static_cast<uint16_t>(port), static_cast<uint32_t>(tick_ms), true);
        AUTOPATCH_RUNNER::SNAPSHOT last;
        int16_t last_progress = -1;
        uint32_t last_print = 0;
        const bool over = runner.wait(static_cast<uint32_t>(timeout_s * 1000), 50, [&](const AUTOPATCH_RUNNER::SNAPSHOT& seen) {
            const uint32_t now = get_ms_count();
            const bool changed = seen.status != last.status || seen.download_index != last.download_index;
            if (changed || (seen.progress != last_progress && now - last_print >= 500))
            {
                std::printf("status %d attempts %u add-on %u/%u progress %d%% rate %.1f kB/s\n", seen.status,
                            unsigned(seen.connect_attempts), unsigned(seen.download_index), unsigned(seen.download_count),
                            int(seen.progress), seen.rate);
                std::fflush(stdout);
                last_progress = seen.progress;
                last_print = now;
            }
            last = seen;
        });
        const AUTOPATCH_RUNNER::SNAPSHOT seen = runner.snapshot();
        std::printf("passes %u\n", runner.passes());
        if (!over)
        {
            std::printf("timed out in status %d\n", seen.status);
            exit_status = 124;
        }
        else
        {
            std::printf("error %d: %s\n", seen.error_code, AUTOPATCH_SYSTEM::get_error_str(seen.error_code));
            if (seen.error_code != AUTOPATCH_ERROR_NONE)
                std::printf("see %s\n", AUTOPATCH_SYSTEM::get_error_url(seen.error_code));
            exit_status = seen.error_code;
        }
        std::fflush(stdout);
    }
    return exit_status;
}
