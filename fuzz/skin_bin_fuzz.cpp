// The binary skin file: any bytes as "skin.bin", loaded into a fresh store
// (caches, style sets, fonts, colours, images, constants). What loaded is
// saved, and that file loads and saves again to the same bytes.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"
#include "testing/skin_sources.h"

#include <string>

namespace
{
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hx_fuzz::write_input("skin.bin", data, size);
    DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
    skin_sources::forget_caches();
    {
        WM_PAGE_TOOL_MANAGER store;
        if (!store.load(folder, "skin.bin"))
            return 0;
        if (!store.save(folder, "first.bin", 0))
            hx_fuzz::fail("a loaded skin cannot be saved", "");
    }
    skin_sources::forget_caches();
    WM_PAGE_TOOL_MANAGER again;
    if (!again.load(folder, "first.bin"))
        hx_fuzz::fail("a saved skin does not load", "");
    if (!again.save(folder, "second.bin", 0))
        hx_fuzz::fail("a reloaded skin cannot be saved", "");
    const std::string first = hx_fuzz::read_file(folder.get_path_string("first.bin"));
    if (first != hx_fuzz::read_file(folder.get_path_string("second.bin")))
        hx_fuzz::fail("a saved skin saves again differently", std::to_string(first.size()));
    again.clear();
    skin_sources::forget_caches();
    return 0;
}
