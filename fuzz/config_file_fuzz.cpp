// Settings files: any bytes as a ".cfg" file, read uncached (every entry
// and single ids) and cached (loaded, sorted, searched), then rewritten
// by an uncached write that must read back; without owner's keys and with
// the launcher's server keys.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/platform/code/config_file.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace
{
    void collect(char* id, char* value, void* user)
    {
        if (std::strlen(id) >= CONFIG_FILE::ID_SIZE || std::strlen(value) >= CONFIG_FILE::VALUE_SIZE)
            hx_fuzz::fail("an entry longer than its field", id);
        static_cast<std::vector<std::string>*>(user)->push_back(id);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DISK_MANAGER folder = hx_fuzz::folder_at(hx_fuzz::scratch());
    char value[CONFIG_FILE::VALUE_SIZE];
    // Read as any file is, and as the launcher's is: a line that begins
    // with one of its keys and goes on is no key.
    const char* const owner[] = {"HOST_NAME", "PORT_NUMBER"};
    for (const std::span<const char* const> owner_keys :
         {std::span<const char* const>(), std::span<const char* const>(owner)})
    {
        // Afresh: the write below changed it.
        hx_fuzz::write_input("fuzz.cfg", data, size);
        CONFIG_FILE uncached("fuzz.cfg", 0, FOLDER_BASE, 0);
        uncached.set_owner_keys(owner_keys);
        std::vector<std::string> ids;
        uncached.read_all(folder, collect, &ids);
        // An entry takes two lines at least.
        if (ids.size() > size / 2 + 1)
            hx_fuzz::fail("more entries than the file has lines", std::to_string(ids.size()));
        uint32_t number = 0;
        uncached.read(folder, "PORT_NUMBER", number, 0);
        uncached.read(folder, "HOST_NAME", value);

        // Every id the file holds is found again by the cached search.
        CONFIG_FILE cached("fuzz.cfg", 1, FOLDER_BASE, 0);
        cached.set_owner_keys(owner_keys);
        cached.read_all_keys(folder, 1);
        for (const std::string& id : ids)
            if (!id.empty() && !cached.read(folder, id.c_str(), value))
                hx_fuzz::fail("a cached file lost an id", id);

        // A write keeps the file readable and the value is read back.
        if (uncached.write(folder, "PORT_NUMBER", "7000"))
        {
            if (!uncached.read(folder, "PORT_NUMBER", value) || std::strcmp(value, "7000") != 0)
                hx_fuzz::fail("a written value does not read back", value);
        }
    }
    return 0;
}
