// A description of the machine the program runs on: platform, system
// version, processor, memory, a coarse speed rating and the machine's names,
// with text forms. Each platform derives its own reader from it.
#pragma once

#include <cstddef>
#include <cstdint>

class SYSTEM_INFORMATION
{
public:
    // Platform ids. The patch server picks the client build by this id, so
    // Linux reports the id of the X11 Intel build.
    enum : int8_t
    {
        PLATFORM_WINDOWS = 1,
        PLATFORM_PLAYSTATION3 = 2,
        PLATFORM_MAC = 3,
        PLATFORM_X11 = 4,
        PLATFORM_XBOX360 = 5
    };

    struct MACHINE
    {
        char name[256] = {};
        char host_name[100] = {};
        char address[20] = {};
    };

    struct SPEED
    {
        enum : uint8_t
        {
            VERY_SLOW = 0,
            SLOW = 1,
            AVERAGE = 2,
            FAST = 3,
            VERY_FAST = 4
        };
        uint8_t rating = VERY_SLOW;

        // "System Speed: %s".
        void get_string(char* text, size_t size) const;
    };

    struct VERSION
    {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t revision = 0;
        char build[100] = {};

        // "Version %d.%d.%d.%s", or without the build when it is empty.
        void get_string(char* text, size_t size) const;
    };

    // Figures in kilobytes.
    struct MEMORY
    {
        struct INFO
        {
            int32_t physical = 0;
            int32_t virtual_memory = 0;
        };
        INFO total;
        INFO available;

        // The figures in MB, as the text says.
        void get_string(char* text, size_t size) const;
    };

    struct PROCESSOR
    {
        enum : int8_t
        {
            UNKNOWN = 0,
            AMD = 1,
            INTEL = 2,
            POWERPC = 3
        };
        int8_t kind = UNKNOWN;
        uint8_t count = 1;
        uint32_t speed = 500;  // MHz

        // "Processor(s): %d %s running at %u MHz."
        void get_string(char* text, size_t size) const;
    };

    explicit SYSTEM_INFORMATION(int8_t platform);
    virtual ~SYSTEM_INFORMATION() = default;

    // The process-wide description.
    static SYSTEM_INFORMATION* get_system_information();

    virtual void get_platform_name(char* text, size_t size) const;
    virtual int32_t get_os_type() const;
    virtual int32_t get_os_version() const;
    virtual bool check_os_feature(uint8_t feature) const;
    virtual void refresh_system_memory() = 0;
    virtual int32_t get_resource_limit(char kind) const;
    virtual int32_t set_resource_limit(char kind, int32_t value);
    virtual void get_system_name(char* text, size_t size) const;

    bool is_supported_os() const;
    // System name, processor, memory and speed texts, one per line.
    void get_system_details(char* text, size_t size) const;

    // This machine's host name, its first IPv4 address and the dotted form
    // of it. 3 when the name does not resolve (4 when there is no host
    // name); otherwise the length of the address text.
    static int32_t get_machine_host_information(MACHINE& machine);

    MACHINE machine;
    int8_t platform_id;
    SPEED speed;
    VERSION version;
    MEMORY memory;
    PROCESSOR processor;
};

// The process-wide description of this machine.
SYSTEM_INFORMATION* get_system_information();
