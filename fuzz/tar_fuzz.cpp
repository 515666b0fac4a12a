// The tar reader: any bytes as an archive unpacked into a fresh folder.
// Whatever the archive holds, nothing appears or changes outside that
// folder and no link is made anywhere.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
    std::string base;

    std::string content(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    base = hx_fuzz::fresh_folder("tar");
    std::filesystem::create_directory(base + "/work");
    std::filesystem::create_directory(base + "/outside");
    std::ofstream(base + "/outside/victim") << "untouched";
    // Enough entries for any archive the fuzzer makes, few enough to stay fast.
    TAR_TOOLS_LIMITS::max_entries = 4096;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ignored;
    std::filesystem::remove_all(base + "/target", ignored);
    std::filesystem::create_directory(base + "/target");
    {
        std::ofstream archive(base + "/work/update.tar", std::ios::binary | std::ios::trunc);
        archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    DISK_MANAGER work = hx_fuzz::folder_at(base + "/work");
    DISK_MANAGER target = hx_fuzz::folder_at(base + "/target");
    TAR_FILE tar;
    if (!tar.open_tar_file("update.tar", work))
        hx_fuzz::fail("the archive did not open", base);
    tar.unpack_all_files(target);
    tar.close_tar_file();

    std::string outside;
    std::istringstream lines(hx_fuzz::list_tree(base));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(" -> ") != std::string::npos)
            hx_fuzz::fail("an archive made a link", line);
        if (line != "target" && line.rfind("target/", 0) != 0)
            outside += line + "\n";
    }
    if (outside != "outside\noutside/victim\nwork\nwork/update.tar\n")
        hx_fuzz::fail("an archive wrote outside its folder", outside);
    if (content(base + "/outside/victim") != "untouched")
        hx_fuzz::fail("an archive changed a file outside its folder", "outside/victim");
    return 0;
}
