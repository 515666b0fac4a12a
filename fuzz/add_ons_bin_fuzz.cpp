// The installed-records file: any bytes as add_ons.bin, read by the
// manager (which saves it again in the current form), and any bytes as the
// required list of a message body. What one save wrote reads back and
// saves to the same bytes.
#include "autopatch/shared/code/add_ons_manager.h"
#include "fuzz/fuzz_support.h"
#include "testing/fake_application.h"
#include "testing/memory_device.h"

#include <string>

namespace
{
    std::string record_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    fake_application::application_name = "Quendale";
    fake_application::unique_data_folder = "fuzz";
    DISK_MANAGER folder;
    if (!folder.goto_path(FOLDER_ADD_ONS))
        hx_fuzz::fail("no add-ons folder", "");
    record_path = folder.get_path_string(ADD_ONS_MANAGER::RECORD_FILE_NAME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    hx_fuzz::write_file(record_path, data, size);
    std::string saved;
    {
        ADD_ONS_MANAGER first;
        first.initialise();
        saved = hx_fuzz::read_file(record_path);
    }
    {
        ADD_ONS_MANAGER second;
        second.initialise();
        if (hx_fuzz::read_file(record_path) != saved)
            hx_fuzz::fail("add_ons.bin changes when read and saved again", std::to_string(saved.size()));
    }

    // The same bytes as a required list, in both byte orders.
    for (BYTEORDER_TYPE order : {BYTEORDER_BIG, BYTEORDER_LITTLE})
    {
        ADD_ONS_MANAGER manager;
        MEMORY_DEVICE body(input, order);
        if (!manager.set_available(AUTOPATCH_VERSION, body) && manager.available_add_ons.count != 0)
            hx_fuzz::fail("a refused required list kept records", std::to_string(manager.available_add_ons.count));
        if (manager.available_add_ons.count > ADD_ONS_MANAGER::MAX_AVAILABLE)
            hx_fuzz::fail("too many required records", std::to_string(manager.available_add_ons.count));
    }
    return 0;
}
