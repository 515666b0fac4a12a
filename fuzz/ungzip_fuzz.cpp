// ungzip_file: any bytes as a downloaded ".tar.gz". Damaged, truncated and
// concatenated streams and plain files; the output never passes the limit.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include <filesystem>
#include <string>

namespace
{
    // Small, so that bombs end fast; the limit itself is what is checked.
    constexpr uint64_t OUTPUT_LIMIT = 8 << 20;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    TAR_TOOLS_LIMITS::max_output_bytes = OUTPUT_LIMIT;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx_fuzz::write_input("archive.tar.gz", data, size);
    DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
    const bool unpacked = ungzip_file("archive.tar.gz", "archive.tar", folder);
    std::error_code error;
    const uintmax_t written = std::filesystem::file_size(hx_fuzz::scratch() + "/archive.tar", error);
    if (!error && written > OUTPUT_LIMIT)
        hx_fuzz::fail("ungzip wrote past its limit", std::to_string(written));
    if (unpacked && error)
        hx_fuzz::fail("ungzip succeeded without an output file", hx_fuzz::scratch());
    std::filesystem::remove(hx_fuzz::scratch() + "/archive.tar", error);
    return 0;
}
