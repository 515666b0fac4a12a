// ADD_ON records as add_ons.bin and the auto-patch messages carry them:
// any bytes read at a data version and in a byte order the input's last
// bytes pick. A record that reads writes out again, and what it writes
// reads back to the same bytes.
#include "autopatch/shared/code/add_on.h"
#include "fuzz/fuzz_support.h"
#include "testing/memory_device.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const BYTEORDER_TYPE order = input.ConsumeBool() ? BYTEORDER_BIG : BYTEORDER_LITTLE;
    // Mostly the current version; any other now and then.
    uint16_t version = AUTOPATCH_VERSION;
    if (input.ConsumeBool())
        version = input.ConsumeIntegral<uint16_t>();
    MEMORY_DEVICE device(input.ConsumeRemainingBytesAsString(), order);

    ADD_ON record;
    if (!record.get_from_data_device(version, device))
        return 0;
    MEMORY_DEVICE first({}, order);
    if (!record.put_to_data_device(version, first))
        hx_fuzz::fail("a record that was read cannot be written", record.path);
    ADD_ON again;
    first.set_pos(0, 0);
    if (!again.get_from_data_device(version, first))
        hx_fuzz::fail("a written record does not read back", record.path);
    MEMORY_DEVICE second({}, order);
    again.put_to_data_device(version, second);
    if (second.bytes != first.bytes)
        hx_fuzz::fail("a record changes when written and read again", record.path);
    return 0;
}
