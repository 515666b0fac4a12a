// The auto-patch engine's handler of the server's validation response
// (1300): any bytes as the message body after its id and version, read
// at a data version the input's last bytes pick, against an empty
// installed list.
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "fuzz/fuzz_support.h"
#include "hxlibs/hxcore/generic/memory/memory.h"
#include "testing/fake_application.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    fake_application::application_name = "Quendale";
    fake_application::unique_data_folder = "fuzz";
    AUTOPATCH_SYSTEM::startup(1);
    AUTOPATCH_SYSTEM::internal_startup(0, "", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    uint16_t version = AUTOPATCH_VERSION;
    if (input.ConsumeBool())
        version = input.ConsumeIntegral<uint16_t>();
    const std::string body = input.ConsumeRemainingBytesAsString();

    NETWORK_MESSAGE message;
    auto* buffer = static_cast<uint8_t*>(HXCORE::MEMORY_LIBC::allocate(body.size() + 1));
    std::memcpy(buffer, body.data(), body.size());
    message.set_buffer(buffer, static_cast<int32_t>(body.size()));
    message.set_pos(0, 0);

    AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    if (!system->handle_validate_response(version, message) && manager->available_add_ons.count != 0)
        hx_fuzz::fail("a refused validation response kept records", std::to_string(manager->available_add_ons.count));
    if (manager->available_add_ons.count > ADD_ONS_MANAGER::MAX_AVAILABLE)
        hx_fuzz::fail("too many required records", std::to_string(manager->available_add_ons.count));
    manager->clear_available();
    return 0;
}
