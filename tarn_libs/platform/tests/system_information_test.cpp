// System information: parsers fed with fixture texts, the text forms, the
// escape of wide characters, and a read of this machine.
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/linux/linux_information.h"
#include "tarn_libs/platform/code/tcpip.h"
#include "testing/special_files.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Gives fixed answers for three virtual methods, so that the text and support logic of the
    // base class runs on values the test sets and the results do not depend on the machine.
    class FIXED_INFORMATION : public SYSTEM_INFORMATION
    {
    public:
        // The platform number goes to the base class, while os_type stays here and comes back
        // through get_os_type. Tests that do not look at the system number can leave it out.
        explicit FIXED_INFORMATION(int8_t platform, int32_t os_type = 18)
            : SYSTEM_INFORMATION(platform), os_type(os_type)
        {
        }
        // Left empty, so that a call from the base class cannot overwrite the memory figures a
        // test has put in.
        void refresh_system_memory() override {}
        int32_t get_os_type() const override { return os_type; }
        void get_system_name(char* text, size_t size) const override { std::snprintf(text, size, "Test OS"); }

        int32_t os_type;
    };

    // Answers any name with the same address and reports success with 0, so a test needs no name
    // server.
    int32_t resolve_to_10_0_0_1(const char*, uint32_t& address)
    {
        // The address is handed over in network byte order; without htonl a little-endian machine
        // would print 1.0.0.10.
        address = htonl(0x0A000001);
        return 0;
    }

    // A negative result means the name is unknown. The address is not touched, so the caller has
    // to go by the result.
    int32_t resolve_nothing(const char*, uint32_t&) { return -1; }
}

TEST(SystemInformation, VersionParsing)
{
    struct CASE
    {
        const char* text;
        int32_t major, minor, revision;
    } cases[] = {
        {"10.6.8", 10, 6, 8},
        {"10.7", 10, 7, 0},  // a missing revision keeps its 0
        {"12", 12, 0, 0},
        {"22.04", 22, 4, 0},
        {"3.19.1.5", 3, 19, 1},
        {"", 0, 0, 0},
        {"rolling", 0, 0, 0},
        {"99999.1", 32767, 1, 0},  // each number was a short
    };
    for (const CASE& c : cases)
    {
        // A new object for each case, so a number the parser does not write cannot show the value
        // of the case before.
        SYSTEM_INFORMATION::VERSION version;
        LINUX_INFORMATION::parse_version(c.text, version);
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.revision, c.revision) << c.text;
    }
}

TEST(SystemInformation, OsReleaseFixtures)
{
    // The displayed name comes from PRETTY_NAME and not from NAME, whichever comes first: the
    // Debian text has PRETTY_NAME ahead of NAME, the Ubuntu text has it last. The version numbers
    // come from VERSION_ID.
    struct CASE
    {
        const char* text;
        int32_t major, minor;
        const char* build;
        const char* name;
        const char* why;
    } cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "VERSION=\"12 (bookworm)\"\nID=debian\n",
         12, 0, "6.1.0-kernel", "Debian GNU/Linux 12 (bookworm)", "quoted values; the kernel build stays"},
        {"NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nPRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\n", 22, 4, "6.1.0-kernel",
         "Ubuntu 22.04.4 LTS", "two numbers"},
        {"NAME=Arch\nPRETTY_NAME='Arch Linux'\nBUILD_ID=rolling\n", 0, 0, "rolling", "Arch Linux",
         "no version; BUILD_ID is the build text; single quotes"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", 0, 0, "6.1.0-kernel", "Say \"hi\"", "escapes inside double quotes"},
        {"garbage without separators\n\n=\n", 0, 0, "6.1.0-kernel", "", "nothing usable"},
    };
    for (const CASE& c : cases)
    {
        SYSTEM_INFORMATION::VERSION version;
        // Set beforehand because the parser may replace the build only when the text has a
        // BUILD_ID. The Arch text turns it into "rolling"; the others must leave it as it is.
        std::strcpy(version.build, "6.1.0-kernel");
        // Zeroed, so that a text without a PRETTY_NAME, such as the garbage case, compares as an
        // empty name.
        char name[256] = {};
        LINUX_INFORMATION::parse_os_release(c.text, version, name, sizeof name);
        EXPECT_EQ(version.major, c.major) << c.why;
        EXPECT_EQ(version.minor, c.minor) << c.why;
        EXPECT_STREQ(version.build, c.build) << c.why;
        EXPECT_STREQ(name, c.name) << c.why;
    }
}

TEST(SystemInformation, CpuinfoFixtures)
{
    // The speed is in whole MHz with the fraction cut off, so 2400.123 gives 2400. In the
    // two-processor text the later AMD block must change neither the kind nor the speed taken from
    // the first block.
    struct CASE
    {
        const char* text;
        int8_t kind;
        uint32_t speed;
        const char* why;
    } cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R)\ncpu MHz\t\t: 2400.123\n"
         "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu MHz\t\t: 3000.000\n",
         SYSTEM_INFORMATION::PROCESSOR::INTEL, 2400, "the first processor counts"},
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu MHz\t\t: 3593.250\n", SYSTEM_INFORMATION::PROCESSOR::AMD,
         3593, "AMD"},
        {"processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n", SYSTEM_INFORMATION::PROCESSOR::UNKNOWN, 500,
         "an ARM text keeps the defaults"},
        {"vendor_id\t: GenuineIntel\ncpu MHz\t\t: n/a\n", SYSTEM_INFORMATION::PROCESSOR::INTEL, 500,
         "an unreadable speed keeps the default"},
    };
    for (const CASE& c : cases)
    {
        // A new PROCESSOR starts as UNKNOWN at 500 MHz. The ARM text has neither a vendor_id nor a
        // cpu MHz line, so both defaults must come through; the n/a text sets the kind and keeps
        // only the speed.
        SYSTEM_INFORMATION::PROCESSOR processor;
        LINUX_INFORMATION::parse_cpuinfo(c.text, processor);
        EXPECT_EQ(processor.kind, c.kind) << c.why;
        EXPECT_EQ(processor.speed, c.speed) << c.why;
    }
}

TEST(SystemInformation, MemoryIsKilobytesLimitedTo32Bits)
{
    const uint64_t gib = 1024ull * 1024 * 1024;
    // The arguments are total RAM, available RAM, total swap and available swap, in bytes. The
    // virtual figures are sums: 8 + 4 = 12 GiB in total and 2 + 1 = 3 GiB available.
    SYSTEM_INFORMATION::MEMORY small = LINUX_INFORMATION::memory_from_bytes(8 * gib, 2 * gib, 4 * gib, 1 * gib);
    EXPECT_EQ(small.total.physical, 8 * 1024 * 1024);
    EXPECT_EQ(small.available.physical, 2 * 1024 * 1024);
    EXPECT_EQ(small.total.virtual_memory, 12 * 1024 * 1024) << "RAM and swap, not a 32-bit address space";
    EXPECT_EQ(small.available.virtual_memory, 3 * 1024 * 1024);

    // 4096 GiB are 2^42 bytes or 2^32 KB, which is more than an int32_t holds; a plain cast would
    // give 0. The figures must stop at INT32_MAX instead, also for the virtual sums.
    SYSTEM_INFORMATION::MEMORY huge = LINUX_INFORMATION::memory_from_bytes(4096 * gib, 4096 * gib, 0, 0);
    EXPECT_EQ(huge.total.physical, INT32_MAX);
    EXPECT_EQ(huge.available.virtual_memory, INT32_MAX);
}

TEST(SystemInformation, EscapeOfWideCharacters)
{
    // Characters from 256 up are written as a run: a \x01 byte, then a comma and four hex digits
    // for each UTF-16 unit, then a closing \x01. Neighbouring wide characters share one run.
    // U+1F600 lies beyond 16 bits: 0xF600 remains after taking off 0x10000, which splits into d83d
    // and de00.
    struct CASE
    {
        // Some literals are split, as in "\xAD" "B", because a hex escape takes in every hex digit
        // that follows it; unsplit, the B would become part of the number.
        const char* utf8;
        // The size includes the closing zero byte. "A" and one run of a single unit take 1 + 1 + 5
        // + 1 = 8 bytes, so a size of 9 holds them with the terminator, while a size of 8 leaves
        // room for the "A" only.
        size_t size;
        std::string expected;
        const char* why;
    } cases[] = {
        {"A\xE4\xB8\xAD" "B", 64, "A\x01,4e2d\x01" "B", "a run opened and closed"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", 64, "\x01,4e2d,4e2d\x01", "one run, closed at the end"},
        {"caf\xC3\xA9", 64, "caf\xE9", "below 256: one byte"},
        {"\xF0\x9F\x98\x80", 64, "\x01,d83d,de00\x01", "beyond 16 bits: two UTF-16 units"},
        {"a\xFF" "b", 64, "a\xFF" "b", "a stray byte stands for itself"},
        {"", 64, "", "empty"},
        {"abcdef", 4, "abc", "cut to the buffer"},
        {"A\xE4\xB8\xAD" "B", 9, "A\x01,4e2d\x01", "a cut never leaves a run open"},
        {"A\xE4\xB8\xAD" "B", 8, "A", "a unit that does not fit with its closing byte is left out"},
    };
    for (const CASE& c : cases)
    {
        char out[64];
        // Filled with a visible letter, so the check for the zero at the end cannot pass on a byte
        // that happened to be zero already.
        std::memset(out, 'x', sizeof out);
        // The returned length does not count the terminator. Comparing that many bytes, rather
        // than up to the first zero, also shows a length that does not match the text.
        const size_t length = LINUX_INFORMATION::escape_text(c.utf8, out, c.size);
        EXPECT_EQ(std::string(out, length), c.expected) << c.why;
        EXPECT_EQ(out[length], 0) << c.why;
    }
}

TEST(SystemInformation, TextForms)
{
    SYSTEM_INFORMATION::VERSION version;
    version.major = 10;
    version.minor = 6;
    version.revision = 8;
    char text[512];
    // With no build text the string ends after the revision and has no trailing dot. Once a build
    // is set, it follows as a fourth part.
    version.get_string(text, sizeof text);
    EXPECT_STREQ(text, "Version 10.6.8");
    std::strcpy(version.build, "10K549");
    version.get_string(text, sizeof text);
    EXPECT_STREQ(text, "Version 10.6.8.10K549");

    // The ratings 0 to 4 have names, and 5 is the first value past them, which must read as
    // Unknown rather than index beyond the names.
    struct SPEED_CASE
    {
        uint8_t rating;
        const char* expected;
    } speeds[] = {{0, "System Speed: Very Slow"}, {2, "System Speed: Average"},
                  {4, "System Speed: Very Fast"}, {5, "System Speed: Unknown"}};
    for (const SPEED_CASE& c : speeds)
    {
        SYSTEM_INFORMATION::SPEED speed;
        speed.rating = c.rating;
        speed.get_string(text, sizeof text);
        EXPECT_STREQ(text, c.expected);
    }

    // Each figure is filled in by hand, so the whole text can be compared exactly. The first line
    // comes from the overridden get_system_name.
    FIXED_INFORMATION information(SYSTEM_INFORMATION::PLATFORM_X11);
    information.processor.kind = SYSTEM_INFORMATION::PROCESSOR::AMD;
    information.processor.count = 8;
    information.processor.speed = 3600;
    // Memory is kept in kilobytes and printed in megabytes: 16 * 1024 * 1024 KB divided by 1024
    // gives the 16384 MB expected below.
    information.memory.total = {16 * 1024 * 1024, 20 * 1024 * 1024};
    information.memory.available = {1024 * 1024, 3 * 1024 * 1024};
    information.speed.rating = 3;
    information.get_system_details(text, sizeof text);
    EXPECT_STREQ(text,
                 "Test OS\n"
                 "Processor(s): 8 AMD running at 3600 MHz.\n"
                 "Physical Memory: 16384 MB total (1024 MB free).\n"
                 "Virtual Memory: 20480 MB Total (3072 MB free).\n"
                 "System Speed: Fast\n");

    // Ten bytes hold nine characters and the terminator: the seven of "Test OS", the line break
    // and the first letter of the next line.
    char cut[10];
    information.get_system_details(cut, sizeof cut);
    EXPECT_STREQ(cut, "Test OS\nP") << "the size is honoured";
}

TEST(SystemInformation, PlatformNamesAndSupportedSystems)
{
    // The name depends on the platform alone, the support on both numbers. Platform 1 is supported
    // with system 7 but not with 13, and platform 3 with 4 and 5 but not with 0. A platform
    // without a name here is not supported.
    struct CASE
    {
        int8_t platform;
        int32_t os_type;
        const char* name;
        bool supported;
    } cases[] = {
        {1, 7, "Windows", true},       {1, 13, "Windows", false},   {2, 14, "PlayStation3", true},
        {3, 4, "Mac", true},           {3, 0, "Mac", false},        {3, 5, "Mac", true},
        {5, 16, "Xbox360", true},      {4, 18, "Unknown", false},   {9, 1, "Unknown", false},
    };
    for (const CASE& c : cases)
    {
        FIXED_INFORMATION information(c.platform, c.os_type);
        char name[32];
        information.get_platform_name(name, sizeof name);
        EXPECT_STREQ(name, c.name);
        // The cast to int is needed because an int8_t would be streamed as a character and not as
        // a number.
        EXPECT_EQ(information.is_supported_os(), c.supported) << int(c.platform) << "/" << c.os_type;
    }
    // FIXED_INFORMATION does not override the methods called here, so these are the answers a
    // platform inherits when it supplies none of its own.
    FIXED_INFORMATION base(4);
    EXPECT_TRUE(base.check_os_feature(1));
    EXPECT_FALSE(base.check_os_feature(2));
    EXPECT_EQ(base.get_resource_limit(0), 0);
    EXPECT_EQ(base.get_os_version(), 0);
}

TEST(SystemInformation, ThisMachine)
{
    SYSTEM_INFORMATION* information = get_system_information();
    // An ASSERT, since the checks that follow use the pointer and would crash the test program on
    // null.
    ASSERT_NE(information, nullptr);
    // The free function and the static method must hand out the same object, or callers would see
    // two different states.
    EXPECT_EQ(information, SYSTEM_INFORMATION::get_system_information());
    EXPECT_EQ(information->platform_id, 4) << "the patch server sends the X11 Intel build for 4";
    EXPECT_GE(information->processor.count, 1);
    EXPECT_GT(information->memory.total.physical, 0);
    // Equality is allowed: without swap both figures are the same, and they can also meet at the
    // INT32_MAX limit.
    EXPECT_GE(information->memory.total.virtual_memory, information->memory.total.physical);
    EXPECT_STREQ(information->machine.name, "") << "names are read only on request";
    char name[256];
    information->get_system_name(name, sizeof name);
    EXPECT_GT(std::strlen(name), 0u);
}

// The system's files are read through the one door: a pipe over
// os-release and /proc/cpuinfo (bound there in a mount namespace of the
// test's own) is told and read as no such file, where it held the start
// for good.
TEST(SystemInformation, APipeOverTheSystemFilesIsToldAndPassedOver)
{
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // without end.
    const std::string pipe = hx_testing::make_temp_dir("system_files") + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Only paths that exist can be covered. The same list later gives the refusals expected, in
    // the same order.
    std::vector<std::string> covered;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release", "/proc/cpuinfo"})
        if (hx_testing::path_exists(path))
            covered.push_back(path);
    // The work runs in a child because the mounts and the refusal teller must not reach the other
    // tests, and because the bounded run turns a read that waits into a status instead of a
    // hanging test.
    const hx_testing::CHILD_RESULT run = hx_testing::run_bounded([&] {
        std::vector<std::pair<std::string, std::string>> covers;
        for (const std::string& path : covered)
            covers.emplace_back(pipe, path);
        // A status of its own tells the parent that the setup was impossible, so it can skip the
        // test rather than fail it.
        if (!hx_testing::cover_in_own_namespace(covers))
            _exit(hx_testing::NO_NAMESPACE_STATUS);
        // Installed before the LINUX_INFORMATION object is made, so that refusals met during its
        // construction are printed as well.
        DISK_MANAGER::set_refusal_teller([](const char* line) { std::printf("told %s\n", line); });
        const LINUX_INFORMATION information;
        char name[256];
        information.get_system_name(name, sizeof name);
        std::printf("name %s, kind %d\n", name, static_cast<int>(information.processor.kind));
    });
    // Checked before the other statuses, since a child without its namespace has printed nothing
    // that could be compared.
    if (run.status == hx_testing::NO_NAMESPACE_STATUS)
        HX_SKIP_WITHOUT_FIXTURE("no mount namespace can be made here");
    ASSERT_NE(run.status, hx_testing::HELD_STATUS) << "the read waited; got so far:\n" << run.output;
    EXPECT_EQ(run.status, 0);
    std::string expected;
    // Each covered file must be refused exactly once. With all of its sources refused, the name
    // falls back to "Linux" and the processor kind stays at its default.
    for (const std::string& path : covered)
        expected += "told refused " + path + ": it is a pipe (FIFO), not a regular file\n";
    expected += "name Linux, kind " + std::to_string(static_cast<int>(SYSTEM_INFORMATION::PROCESSOR::UNKNOWN)) + "\n";
    EXPECT_EQ(run.output, expected);
}

TEST(SystemInformation, MachineHostInformationWithAnInjectedResolver)
{
    // The resolver is shared by the whole process. The earlier one is kept and put back at the
    // end, so that later tests do not resolve through this fake.
    HX_SOCKET::TCPIP_SOCKET::RESOLVER previous = HX_SOCKET::TCPIP_SOCKET::set_resolver(resolve_to_10_0_0_1);
    SYSTEM_INFORMATION::MACHINE machine;
    EXPECT_EQ(SYSTEM_INFORMATION::get_machine_host_information(machine), 8);
    EXPECT_STREQ(machine.address, "10.0.0.1");
    // The host name belongs to the machine running the test, so only its presence can be checked.
    EXPECT_GT(std::strlen(machine.host_name), 0u);

    // The returned resolver is ignored here: it is the fake installed above, and the one to
    // restore is already in previous.
    HX_SOCKET::TCPIP_SOCKET::set_resolver(resolve_nothing);
    // A second object, so the empty address checked below cannot be confused with the result of
    // the successful call.
    SYSTEM_INFORMATION::MACHINE unresolved;
    EXPECT_EQ(SYSTEM_INFORMATION::get_machine_host_information(unresolved), 3);
    EXPECT_STREQ(unresolved.address, "");
    HX_SOCKET::TCPIP_SOCKET::set_resolver(previous);
}
