// The portable half of the system information: defaults and text forms.
#include "tarn_libs/platform/code/system_information.h"

#include "tarn_libs/platform/code/tcpip.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Accepts a null or zero-size target, so get_platform_name can pass its arguments on
    // unchecked. snprintf cuts a long value to size - 1 characters and still terminates it.
    void put(char* text, size_t size, const char* value)
    {
        if (text && size > 0)
            std::snprintf(text, size, "%s", value);
    }
}

void SYSTEM_INFORMATION::SPEED::get_string(char* text, size_t size) const
{
    static const char* const names[] = {"Very Slow", "Slow", "Average", "Fast", "Very Fast"};
    // The rating is unsigned, so this one upper test keeps the index inside names: 4 gives "Very
    // Fast", 5 or more gives "Unknown". A new rating needs its name at the same position in the
    // array.
    if (text && size > 0)
        std::snprintf(text, size, "System Speed: %s", rating <= VERY_FAST ? names[rating] : "Unknown");
}

void SYSTEM_INFORMATION::VERSION::get_string(char* text, size_t size) const
{
    if (!text || size == 0)
        return;
    if (build[0])
        std::snprintf(text, size, "Version %d.%d.%d.%s", major, minor, revision, build);
    else
        std::snprintf(text, size, "Version %d.%d.%d", major, minor, revision);
}

// The division drops the remainder, so 2047 KB prints as 1 MB.
void SYSTEM_INFORMATION::MEMORY::get_string(char* text, size_t size) const
{
    if (text && size > 0)
        std::snprintf(text, size,
                      "Physical Memory: %d MB total (%d MB free).\nVirtual Memory: %d MB Total (%d MB free).",
                      total.physical / 1024, available.physical / 1024, total.virtual_memory / 1024,
                      available.virtual_memory / 1024);
}

void SYSTEM_INFORMATION::PROCESSOR::get_string(char* text, size_t size) const
{
    const char* name = kind == AMD ? "AMD" : kind == INTEL ? "Intel" : kind == POWERPC ? "PowerPC" : "Unknown";
    if (text && size > 0)
        std::snprintf(text, size, "Processor(s): %d %s running at %u MHz.", count, name, speed);
}

SYSTEM_INFORMATION::SYSTEM_INFORMATION(int8_t platform) : platform_id(platform) {}

SYSTEM_INFORMATION* SYSTEM_INFORMATION::get_system_information()
{
    // The leading :: picks the free function of the same name; without it the call would find this
    // member again and recurse without end.
    return ::get_system_information();
}

void SYSTEM_INFORMATION::get_platform_name(char* text, size_t size) const
{
    switch (platform_id)
    {
    case PLATFORM_WINDOWS: put(text, size, "Windows"); break;
    case PLATFORM_PLAYSTATION3: put(text, size, "PlayStation3"); break;
    case PLATFORM_MAC: put(text, size, "Mac"); break;
    case PLATFORM_XBOX360: put(text, size, "Xbox360"); break;
    default: put(text, size, "Unknown"); break;
    }
}

// 18 lies outside every range in is_supported_os, so a reader that does not override this counts
// as unsupported whatever its platform id.
int32_t SYSTEM_INFORMATION::get_os_type() const { return 18; }

int32_t SYSTEM_INFORMATION::get_os_version() const { return 0; }

bool SYSTEM_INFORMATION::check_os_feature(uint8_t feature) const { return feature == 1; }

int32_t SYSTEM_INFORMATION::get_resource_limit(char) const { return 0; }

int32_t SYSTEM_INFORMATION::set_resource_limit(char, int32_t) { return 0; }

void SYSTEM_INFORMATION::get_system_name(char*, size_t) const {}

// get_os_type is virtual, so the derived reader's value is tested against the range of its
// platform_id: type 13 passes for PLATFORM_PLAYSTATION3 but not for PLATFORM_WINDOWS. PLATFORM_X11
// has no case and takes the default.
bool SYSTEM_INFORMATION::is_supported_os() const
{
    const int32_t type = get_os_type();
    switch (platform_id)
    {
    case PLATFORM_WINDOWS: return type >= 7 && type <= 12;
    case PLATFORM_PLAYSTATION3: return type == 13 || type == 14;
    case PLATFORM_MAC: return type >= 1 && type <= 5;
    case PLATFORM_XBOX360: return type == 15 || type == 16;
    default: return false;
    }
}

void SYSTEM_INFORMATION::get_system_details(char* text, size_t size) const
{
    // Zeroed because the base get_system_name writes nothing; the details then start with an empty
    // line instead of uninitialised bytes.
    char name[256] = {};
    char processor_text[128];
    char memory_text[160];
    char speed_text[64];
    get_system_name(name, sizeof name);
    processor.get_string(processor_text, sizeof processor_text);
    memory.get_string(memory_text, sizeof memory_text);
    speed.get_string(speed_text, sizeof speed_text);
    if (text && size > 0)
        std::snprintf(text, size, "%s\n%s\n%s\n%s\n", name, processor_text, memory_text, speed_text);
}

// Fills host_name first, because the look-up works from it, and address last; machine.name is not
// touched. An early return hands on the failing call's code and leaves address as it was.
int32_t SYSTEM_INFORMATION::get_machine_host_information(MACHINE& machine)
{
    using HX_SOCKET::TCPIP_SOCKET;
    const int32_t named = TCPIP_SOCKET::get_host_name(machine.host_name);
    if (named != TCPIP_SOCKET::OK)
        return named;
    uint32_t address = 0;
    const int32_t resolved = TCPIP_SOCKET::get_host_addr(address, machine.host_name);
    if (resolved != TCPIP_SOCKET::OK)
        return resolved;
    TCPIP_SOCKET::ip_to_str(address, machine.address, sizeof machine.address);
    return static_cast<int32_t>(std::strlen(machine.address));
}
