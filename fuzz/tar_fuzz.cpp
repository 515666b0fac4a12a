// The tar reader: any bytes as an archive unpacked into a fresh folder,
// by TAR_FILE from a file and by TAR_STREAM fed in pieces. Whatever the
// archive holds, nothing appears or changes outside that folder and no
// link is made anywhere; both readers accept the same archives and make
// the same trees from them.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include <algorithm>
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

namespace
{
    // Fails the input when the tree below base holds a link or anything
    // outside target and the expected files; gives the target's listing.
    std::string check_tree(const std::string& expected_outside)
    {
        std::string outside, inside;
        std::istringstream lines(hx_fuzz::list_tree(base));
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find(" -> ") != std::string::npos)
                hx_fuzz::fail("an archive made a link", line);
            if (line != "target" && line.rfind("target/", 0) != 0)
                outside += line + "\n";
            else if (std::error_code error; std::filesystem::is_regular_file(base + "/" + line, error))
                inside += line + " = " + content(base + "/" + line) + "\n";
            else
                inside += line + "\n";
        }
        if (outside != expected_outside)
            hx_fuzz::fail("an archive wrote outside its folder", outside);
        if (content(base + "/outside/victim") != "untouched")
            hx_fuzz::fail("an archive changed a file outside its folder", "outside/victim");
        return inside;
    }

    void fresh_target()
    {
        std::error_code ignored;
        std::filesystem::remove_all(base + "/target", ignored);
        std::filesystem::create_directory(base + "/target");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fresh_target();
    {
        std::ofstream archive(base + "/work/update.tar", std::ios::binary | std::ios::trunc);
        archive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    DISK_MANAGER work = hx_fuzz::folder_at(base + "/work");
    DISK_MANAGER target = hx_fuzz::folder_at(base + "/target");
    TAR_FILE tar;
    if (!tar.open_tar_file("update.tar", work))
        hx_fuzz::fail("the archive did not open", base);
    const bool from_file = tar.unpack_all_files(target);
    tar.close_tar_file();
    const std::string file_tree = check_tree("outside\noutside/victim\nwork\nwork/update.tar\n");
    std::filesystem::remove(base + "/work/update.tar");

    // The same bytes fed in pieces whose sizes the input picks, so that
    // headers and data split anywhere.
    fresh_target();
    bool from_stream = true;
    {
        TAR_STREAM stream(target, size);
        size_t at = 0;
        for (size_t step = 0; at < size; ++step)
        {
            const size_t piece = std::min<size_t>(size - at, 1 + data[step % size] % 700);
            from_stream = stream.feed(data + at, piece) && from_stream;
            at += piece;
        }
        from_stream = stream.finish() && from_stream;
    }
    const std::string stream_tree = check_tree("outside\noutside/victim\nwork\n");
    // Bytes that start as gzip are inflated by the stream and read as a
    // tar by TAR_FILE: only plain archives are compared.
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    if (!gzip && from_file != from_stream)
        hx_fuzz::fail(from_file ? "the stream refused an archive TAR_FILE took"
                                : "the stream took an archive TAR_FILE refused",
                      base);
    if (!gzip && from_file && file_tree != stream_tree)
        hx_fuzz::fail("the stream made another tree", file_tree + "--\n" + stream_tree);
    return 0;
}
