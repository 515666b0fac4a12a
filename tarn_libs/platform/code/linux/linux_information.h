// The system information read from Linux: /etc/os-release, the kernel,
// sysinfo and /proc/cpuinfo. The parsers take text so that tests can feed
// them fixtures.
#pragma once

#include "tarn_libs/platform/code/system_information.h"

class LINUX_INFORMATION : public SYSTEM_INFORMATION
{
public:
    // Reads the version, the memory and the processor and rates the speed;
    // the machine names are left empty.
    LINUX_INFORMATION();

    void refresh_system_memory() override;
    // The distribution's PRETTY_NAME, or "Linux".
    void get_system_name(char* text, size_t size) const override;
    // The limit in force (getrlimit) of kind 0 (core dump size, bytes), 1
    // (open files) or 2 (stack size, bytes): -1 for no limit, a limit past
    // what 32 bits hold as INT32_MAX, 0 for another kind or when the system
    // does not answer.
    int32_t get_resource_limit(char kind) const override;

    // The computer's name, then get_machine_host_information.
    int32_t get_machine(MACHINE& machine) const;
    SPEED get_speed(SPEED& rating) const;

    // Up to three dot-separated numbers ("10.6.8", "22.04", "12"); fields
    // that are missing keep their values.
    static void parse_version(const char* text, VERSION& version);
    // VERSION_ID into the numbers, BUILD_ID into the build text, PRETTY_NAME
    // into name (escaped as escape_text does).
    static void parse_os_release(const char* text, VERSION& version, char* name, size_t name_size);
    // vendor_id into the kind and the first "cpu MHz" into the speed; what
    // is missing keeps its value.
    static void parse_cpuinfo(const char* text, PROCESSOR& processor);
    // Kilobyte figures from bytes, limited to what 32 bits hold.
    static MEMORY memory_from_bytes(uint64_t total_ram, uint64_t free_ram, uint64_t total_swap, uint64_t free_swap);
    static uint8_t rate_speed(const PROCESSOR& processor, const MEMORY& memory);

    // UTF-8 to the platform's 8-bit text: characters below 256 as one byte;
    // runs of larger ones between 0x01 bytes, each UTF-16 unit as ",%04x".
    // Always terminated; a text too long for size is cut at a whole
    // character with any open run closed. Returns the length written.
    static size_t escape_text(const char* utf8, char* out, size_t size);

private:
    char system_name[256] = {};
};
