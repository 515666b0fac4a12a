// The auto-patch engine's handlers for the server's validation response,
// file parts and stream starts: any body, with an archive download open
// for the last two. Whatever the body says, the receive buffer stays within
// the larger of its fixed size and the message, and nothing is written
// outside the program's folders.
#include "fuzz/fuzz_support.h"
#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "tarn_libs/platform/code/network_message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    const uint16_t IDS[] = {AUTOPATCH_MSG_VALIDATION_RESPONSE, AUTOPATCH_MSG_FILE_PART, AUTOPATCH_MSG_STREAM_START};
    ADD_ON node;
    std::string outside;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    outside = hx_fuzz::list_tree(hx_fuzz::scratch());
    // No host: the engine never connects, so replies go nowhere.
    AUTOPATCH_SYSTEM::startup(0);
    AUTOPATCH_SYSTEM::internal_startup(1, "", 0);
    std::strcpy(node.path, "viredudi");
    node.type = ADD_ON::ADD_ON_TYPE_SKIN;
    node.version = 3;
    return 0;
}

// Input: byte 0 picks the message; the rest follows its id (the version
// word, when there is one, then the fields).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint16_t id = IDS[data[0] % 3];
    // A fresh run's state, short of a whole start-up (which syncs
    // add_ons.bin to disk).
    AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
    AUTOPATCH_PROGRESS fresh;
    fresh.status = AUTOPATCH_STATUS_CONNECTED;
    system->publish_for_tests(fresh);
    if (!system->reset_archive_for_tests(id != AUTOPATCH_MSG_VALIDATION_RESPONSE ? &node : nullptr))
        hx_fuzz::fail("no archive could be opened in the downloads folder", "");

    NETWORK_MESSAGE message;
    message << id;
    if (size > 1)
        message.write_data_block(data + 1, static_cast<int64_t>(size - 1));
    message.set_pos(0, 0);
    system->network_callback(message, system);
    if (system->in_stream())
        system->receive_stream();

    const uint32_t bound = std::max<uint32_t>(AUTOPATCH_SYSTEM::RECEIVE_BUFFER_SIZE, static_cast<uint32_t>(size));
    if (system->receive_buffer_size_for_tests() > bound)
        hx_fuzz::fail("a receive buffer beyond the message", std::to_string(system->receive_buffer_size_for_tests()));
    if (hx_fuzz::list_tree(hx_fuzz::scratch()) != outside)
        hx_fuzz::fail("a file appeared in the scratch folder", "");
    return 0;
}
