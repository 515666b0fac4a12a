// The saved form of DISK_MANAGER: a marker and 2048 bytes of macro path,
// as skin records and caches store it. Whatever it says, the manager ends
// in an existing folder, and saving and reading that folder again gives
// the same folder.
#include "fuzz/fuzz_support.h"
#include "testing/memory_device.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MEMORY_DEVICE device(std::string(reinterpret_cast<const char*>(data), size));
    DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
    if (!folder.get_from_data_device(device))
        return 0;
    if (!folder.validate_path(folder.location))
        hx_fuzz::fail("a read manager stands in no folder", folder.location);

    MEMORY_DEVICE saved;
    if (!folder.put_to_data_device(saved))
        hx_fuzz::fail("a manager could not be saved", folder.location);
    DISK_MANAGER again = hx_fuzz::folder_at(hx_fuzz::scratch());
    saved.set_pos(0, 0);
    if (!again.get_from_data_device(saved) || !(again == folder))
        hx_fuzz::fail("a saved manager reads back as another folder", std::string(folder.location) + " -> " + again.location);
    return 0;
}
