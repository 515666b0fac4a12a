// The default skin "viredudi" as the build and the launcher handle it:
// drawing its art, generating skin.bin from the sources (the skin loader's
// build and the store's save; the reference), and loading skin.bin, which
// decodes nothing. The load's peak memory is measured in a child process of
// its own, against a child that loads nothing.
#include "bench/bench_support.h"
#include "launcher/tools/skin_art.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "tarn_libs/platform/code/config_file.h"
#include "testing/skin_sources.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    DISK_MANAGER skin_folder()
    {
        DISK_MANAGER folder;
        skin_sources::open_default_skin(folder);
        return folder;
    }

    // Writes skin.bin into the same folder the sources are read from. load_skin_bin reads that
    // file later, here and in the child, so this has to run first.
    bool generate(WM_PAGE_TOOL_MANAGER& store)
    {
        DISK_MANAGER skin = skin_folder();
        skin_sources::load_from_sources(store, skin);
        return store.save(skin, "skin.bin", 1);
    }

    // Peak resident size of a child that runs body, in kilobytes.
    long child_peak_kilobytes(bool (*body)())
    {
        // The child begins as a copy of this process, so what the parent already holds weighs on
        // both measurements and largely cancels when one peak is subtracted from the other.
        const pid_t child = fork();
        // _exit, not exit: the child must not run the parent's exit handlers or flush its copied
        // stdio buffers. The body's result travels back as the exit status.
        if (child == 0)
            _exit(body() ? 0 : 1);
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, where getrusage(RUSAGE_CHILDREN) would give
        // the largest of all children so far. A failed fork or wait, a signal or a nonzero status
        // gives -1.
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return -1;
        // Linux counts ru_maxrss in kilobytes already.
        return usage.ru_maxrss;
    }

    bool load_nothing()
    {
        return true;
    }

    bool load_skin_bin()
    {
        DISK_MANAGER skin = skin_folder();
        return WM_PAGE_TOOL_MANAGER::get_instance()->load(skin, "skin.bin");
    }
}

int main()
{
    namespace fs = std::filesystem;
    const fs::path root = bench_support::temp_path("viredudi_skin_bench");
    const fs::path base = root / "base", data = base / "data", skin = data / "skins" / "viredudi";
    std::error_code failed;
    fs::create_directories(skin.parent_path(), failed);
    fs::copy(VIREDUDI_SOURCES, skin, fs::copy_options::recursive, failed);
    fs::create_directories(skin / "fonts", failed);
    for (const char* font : {"FreeSans.otf", "FreeSansBold.otf", "FreeSansOblique.otf", "FreeSansBoldOblique.otf"})
        fs::copy_file(fs::path(FREEFONT_DIR) / font, skin / "fonts" / font, failed);
    if (failed)
    {
        std::fprintf(stderr, "cannot set up %s: %s\n", root.c_str(), failed.message().c_str());
        return 1;
    }
    // From here the skin is found in the temporary copy, so skin.bin is written there.
    DISK_MANAGER::set_base_folder_for_tests(base.c_str());

    std::string error;
    const double art_seconds =
        bench_support::best_seconds(3, [&] { skin_art::generate(data.string(), FREEFONT_DIR, error); });
    if (!error.empty())
    {
        std::fprintf(stderr, "art: %s\n", error.c_str());
        return 1;
    }

    WM_PAGE_TOOL_MANAGER& store = *WM_PAGE_TOOL_MANAGER::get_instance();
    bool generated = true;
    // generate stands left of &&, so a failed round does not stop later ones from doing the work
    // being timed. forget_skin runs inside the timed body, here and in the load below, so both
    // times include it.
    const double generate_seconds = bench_support::best_seconds(3, [&] {
        skin_sources::forget_skin();
        generated = generate(store) && generated;
    });
    skin_sources::forget_skin();
    bool loaded = true;
    const double load_seconds = bench_support::best_seconds(5, [&] {
        skin_sources::forget_skin();
        loaded = load_skin_bin() && loaded;
    });
    // Done before forking, so that the children do not inherit the skin from the last timed load.
    skin_sources::forget_skin();
    const long idle_peak = child_peak_kilobytes(load_nothing);
    const long load_peak = child_peak_kilobytes(load_skin_bin);

    // The last figure is generation time over load time: 300 ms against 6 ms prints 50.0x.
    std::printf("viredudi: art drawn in %.1f ms; skin.bin (%ju bytes) generated from the sources in %.1f ms, "
                "loaded in %.2f ms: %.1fx\n",
                art_seconds * 1000, static_cast<uintmax_t>(fs::file_size(skin / "skin.bin", failed)),
                generate_seconds * 1000, load_seconds * 1000, generate_seconds / load_seconds);
    std::printf("peak RSS of a child loading skin.bin: %ld KB (%ld KB more than one that loads nothing)\n", load_peak,
                load_peak - idle_peak);
    DISK_MANAGER::set_base_folder_for_tests(nullptr);
    fs::remove_all(root, failed);
    // A load that failed in the child left load_peak at -1, which also makes the run fail.
    return generated && loaded && load_peak > 0 ? 0 : 1;
}
