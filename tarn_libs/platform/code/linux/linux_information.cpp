// Reads the system information from Linux.
#include "tarn_libs/platform/code/linux/linux_information.h"

#include "host/files.h"
#include "host/sockets.h"
#include "host/sysinfo.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // The first part of a small text file (the first processor of
    // /proc/cpuinfo is all that is read); empty when it cannot be read.
    // Anything but a regular file is told and read as missing.
    std::string read_head(const char* path, size_t limit = 65536)
    {
        std::string text;
        const int32_t result = host::file_read_head(path, limit, text);
        // Other failures, a missing file among them, pass without a word: the constructor tries
        // two places for os-release.
        if (result == -EINVAL || result == -EISDIR)
            DISK_MANAGER::tell_refused(path);
        return text;
    }

    // Calls take(key, value) for each "key=value" or "key : value" line.
    template <typename TAKE>
    void for_each_line(const char* text, char separator, TAKE take)
    {
        const char* line = text;
        while (line && *line)
        {
            const char* end = std::strchr(line, '\n');
            // A last line without a newline runs to the terminator, and the null line then ends
            // the loop.
            const std::string whole(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
            line = end ? end + 1 : nullptr;
            // Only the first separator splits, so a value may hold more of them: PRETTY_NAME="A=B"
            // keeps its second '='.
            const size_t split = whole.find(separator);
            if (split == std::string::npos)
                continue;
            // /proc/cpuinfo pads its keys with tabs before the colon; untrimmed, "cpu MHz" would
            // match no key compared by the parsers.
            auto trim = [](std::string value) {
                const size_t first = value.find_first_not_of(" \t\r");
                if (first == std::string::npos)
                    return std::string();
                const size_t last = value.find_last_not_of(" \t\r");
                return value.substr(first, last - first + 1);
            };
            take(trim(whole.substr(0, split)), trim(whole.substr(split + 1)));
        }
    }

    // An os-release value: quotes removed, backslash escapes resolved.
    std::string unquote(const std::string& value)
    {
        // The length test comes first: a value of one quote character would otherwise count as
        // both its own opening and closing quote.
        if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') || value.back() != value.front())
            return value;
        const bool escapes = value.front() == '"';
        std::string plain;
        for (size_t i = 1; i + 1 < value.size(); ++i)
        {
            // The bound keeps the skip off the closing quote: a backslash just before that quote
            // stands for itself, while "a\"b" gives a"b.
            if (escapes && value[i] == '\\' && i + 2 < value.size())
                ++i;
            plain += value[i];
        }
        return plain;
    }

    int32_t clamp_kb(uint64_t bytes)
    {
        // Rounds down to whole kilobytes; from 2 TiB on the count no longer fits and stays at
        // INT32_MAX instead of turning negative.
        const uint64_t kb = bytes / 1024;
        return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
    }

    // One character from UTF-8; a byte that starts no valid sequence
    // stands for itself.
    uint32_t decode(const unsigned char*& at)
    {
        const unsigned char lead = *at;
        int extra = 0;
        // 0xC0 and 0xC1 could only begin overlong forms and leads above 0xF4 would pass U+10FFFF,
        // so they stay single bytes, as ASCII and stray continuation bytes do.
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        if (extra == 0)
        {
            ++at;
            return lead;
        }
        // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three bytes to
        // follow. E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        uint32_t code = lead & (0x3Fu >> extra);
        for (int i = 1; i <= extra; ++i)
        {
            if ((at[i] & 0xC0) != 0x80)  // also stops at the terminator
            {
                // Only the lead is consumed, so the byte that broke the sequence is decoded afresh
                // by the next call.
                ++at;
                return lead;
            }
            code = (code << 6) | (at[i] & 0x3Fu);
        }
        const bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000);
        const bool invalid = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
        if (overlong || invalid)
        {
            // The continuation bytes are left for later calls: ED A0 80, an encoded surrogate,
            // comes out as the three characters ED, A0 and 80.
            ++at;
            return lead;
        }
        at += extra + 1;
        return code;
    }
}

LINUX_INFORMATION::LINUX_INFORMATION() : SYSTEM_INFORMATION(PLATFORM_X11)
{
    std::string release = read_head("/etc/os-release");
    if (release.empty())
        release = read_head("/usr/lib/os-release");
    // The kernel's release goes in first, so that a BUILD_ID in os-release replaces it and a
    // system without one still has a build text.
    host::kernel_release(version.build, sizeof version.build);
    parse_os_release(release.c_str(), version, system_name, sizeof system_name);

    refresh_system_memory();

    // The count is held in one byte: without the limit, 256 processors would be stored as 0.
    processor.count = static_cast<uint8_t>(host::online_processor_count() > 255 ? 255 : host::online_processor_count());
    parse_cpuinfo(read_head("/proc/cpuinfo").c_str(), processor);
    // Must come last, as the rating is worked out from the processor and memory figures filled in
    // above.
    get_speed(speed);
}

// When the figures cannot be read, the earlier ones stay. The stored speed is not rated again
// here, though get_speed uses the new memory figures when next called.
void LINUX_INFORMATION::refresh_system_memory()
{
    host::MEMORY_FIGURES figures;
    if (host::read_memory_figures(figures))
        memory = memory_from_bytes(figures.total_ram, figures.free_ram, figures.total_swap, figures.free_swap);
}

int32_t LINUX_INFORMATION::get_resource_limit(char kind) const
{
    // Indexed by kind, so the order here is the meaning of 0, 1 and 2 for callers.
    static constexpr host::RESOURCE kinds[] = {host::RESOURCE::CORE_FILE_BYTES, host::RESOURCE::OPEN_FILES,
                                               host::RESOURCE::STACK_BYTES};
    if (kind < 0 || kind > 2)
        return 0;
    uint64_t value = 0;
    bool unlimited = false;
    if (!host::resource_limit(kinds[static_cast<int>(kind)], value, unlimited))
        return 0;
    if (unlimited)
        return -1;
    // Without the limit a value of 4 GiB would be cut to 0, which callers read as no answer.
    return value > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(value);
}

void LINUX_INFORMATION::get_system_name(char* text, size_t size) const
{
    if (text && size > 0)
        std::snprintf(text, size, "%s", system_name[0] ? system_name : "Linux");
}

// A host name that cannot be had leaves machine.name as it was and does not show in the result,
// which is that of get_machine_host_information alone.
int32_t LINUX_INFORMATION::get_machine(MACHINE& machine) const
{
    char name[256];
    if (host::get_host_name(name, sizeof name) == 0)
        escape_text(name, machine.name, sizeof machine.name);
    return get_machine_host_information(machine);
}

SYSTEM_INFORMATION::SPEED LINUX_INFORMATION::get_speed(SPEED& rating) const
{
    rating.rating = rate_speed(processor, memory);
    return rating;
}

// Each field is stored as soon as its number ends, so text that breaks off keeps what came before:
// "22.04" sets major 22 and minor 4 and leaves revision alone.
void LINUX_INFORMATION::parse_version(const char* text, VERSION& version)
{
    int32_t* fields[] = {&version.major, &version.minor, &version.revision};
    const char* at = text;
    for (int32_t* field : fields)
    {
        if (!at || *at < '0' || *at > '9')
            return;
        int32_t value = 0;
        while (*at >= '0' && *at <= '9')
        {
            // The limit is applied after each digit, so the value never passes 32767 * 10 + 9 =
            // 327679 and no length of digits overflows it.
            value = value * 10 + (*at - '0');
            if (value > 32767)  // each number was read as a short
                value = 32767;
            ++at;
        }
        *field = value;
        if (*at != '.')
            return;
        ++at;
    }
}

// Keys may come in any order, and of a repeated key the last counts. A null name skips PRETTY_NAME
// only.
void LINUX_INFORMATION::parse_os_release(const char* text, VERSION& version, char* name, size_t name_size)
{
    for_each_line(text, '=', [&](const std::string& key, const std::string& raw) {
        const std::string value = unquote(raw);
        if (key == "VERSION_ID")
            parse_version(value.c_str(), version);
        else if (key == "BUILD_ID")
            escape_text(value.c_str(), version.build, sizeof version.build);
        else if (key == "PRETTY_NAME" && name)
            escape_text(value.c_str(), name, name_size);
    });
}

// /proc/cpuinfo repeats its keys for each processor. The first vendor_id settles the kind, even
// when it is neither name known here; a "cpu MHz" counts as seen only once it gave a usable
// number, so a later one can still serve.
void LINUX_INFORMATION::parse_cpuinfo(const char* text, PROCESSOR& processor)
{
    bool vendor_seen = false;
    bool speed_seen = false;
    for_each_line(text, ':', [&](const std::string& key, const std::string& value) {
        if (key == "vendor_id" && !vendor_seen)
        {
            vendor_seen = true;
            if (value == "GenuineIntel")
                processor.kind = PROCESSOR::INTEL;
            else if (value == "AuthenticAMD")
                processor.kind = PROCESSOR::AMD;
        }
        else if (key == "cpu MHz" && !speed_seen)
        {
            char* end = nullptr;
            const double mhz = std::strtod(value.c_str(), &end);
            // The upper bound is 2^32, past which the conversion to uint32_t would be undefined; a
            // NaN fails both comparisons. The fraction is dropped: 2399.998 is stored as 2399.
            if (end != value.c_str() && mhz >= 1.0 && mhz < 4294967296.0)
            {
                speed_seen = true;
                processor.speed = static_cast<uint32_t>(mhz);
            }
        }
    });
}

SYSTEM_INFORMATION::MEMORY LINUX_INFORMATION::memory_from_bytes(uint64_t total_ram, uint64_t free_ram,
                                                                uint64_t total_swap, uint64_t free_swap)
{
    MEMORY figures;
    figures.total.physical = clamp_kb(total_ram);
    figures.available.physical = clamp_kb(free_ram);
    // Virtual memory is RAM and swap together, added in bytes before the limit is applied: 8 GiB
    // and 2 GiB give 10485760 KB.
    figures.total.virtual_memory = clamp_kb(total_ram + total_swap);
    figures.available.virtual_memory = clamp_kb(free_ram + free_swap);
    return figures;
}

// Our own scale (nothing reads it): x86 processors rate as the original's
// Intel class did, anything else one step lower, by memory in MB.
uint8_t LINUX_INFORMATION::rate_speed(const PROCESSOR& processor, const MEMORY& memory)
{
    // Physical memory is in kilobytes. The steps lie just above the round sizes: an x86 machine of
    // exactly 1024 MB is still FAST, another kind with 512 MB is SLOW.
    const int32_t megabytes = memory.total.physical / 1024;
    if (processor.kind == PROCESSOR::INTEL || processor.kind == PROCESSOR::AMD)
        return megabytes >= 1025 ? SPEED::VERY_FAST : SPEED::FAST;
    return megabytes >= 513 ? SPEED::AVERAGE : SPEED::SLOW;
}

// Collects each character as one item and copies it only when it fits whole. "a€b" becomes a,
// 0x01, ",20ac", 0x01, b: 9 bytes. A null utf8 gives an empty text.
size_t LINUX_INFORMATION::escape_text(const char* utf8, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    size_t used = 0;
    bool in_run = false;
    const auto* at = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*at)
    {
        const uint32_t code = decode(at);
        char item[16];
        size_t item_length = 0;
        const bool wide = code >= 256;
        if (wide)
        {
            if (!in_run)
                item[item_length++] = 0x01;
            // Characters past 16 bits are written as a surrogate pair: U+1F600 leaves 0xF600 after
            // the subtraction and gives ",d83d,de00". With the opening byte and snprintf's
            // terminator that takes 12 of item's 16 bytes.
            if (code > 0xFFFF)
                item_length += static_cast<size_t>(std::snprintf(item + item_length, 12, ",%04x,%04x",
                                                                 0xD800 + ((code - 0x10000) >> 10),
                                                                 0xDC00 + ((code - 0x10000) & 0x3FF)));
            else
                item_length += static_cast<size_t>(std::snprintf(item + item_length, 6, ",%04x", code));
        }
        else
        {
            if (in_run)
                item[item_length++] = 0x01;
            item[item_length++] = static_cast<char>(code);
        }
        // Room for the item, a run's closing byte and the terminator.
        const size_t closing = wide ? 1 : 0;
        if (used + item_length + closing + 1 > size)
            break;
        std::memcpy(out + used, item, item_length);
        used += item_length;
        in_run = wide;
    }
    // The byte written here was set aside when the run's last item was accepted. With size 8, "€b"
    // uses 6 bytes for the run, b no longer fits, and the closing byte and terminator fill the
    // last two.
    if (in_run)
        out[used++] = 0x01;
    out[used] = 0;
    return used;
}

// The object is made on the first call, which is when the system's files are read; later calls
// return the same one, which callers must not delete.
SYSTEM_INFORMATION* get_system_information()
{
    static LINUX_INFORMATION information;
    return &information;
}
