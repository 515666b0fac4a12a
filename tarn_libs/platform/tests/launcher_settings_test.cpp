// The patch server a launcher's settings file gives, as the launcher and
// the starter both read it: the host name whole or none, the port as the
// low 16 bits of the number its value begins with, and, where no server is
// named, what the file holds in its place.
#include "tarn_libs/platform/code/launcher_settings.h"

#include "tarn_libs/platform/code/config_file.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
    class ServerSettings : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char resolved[4096];
            const std::string made = hx_testing::make_temp_dir("server_settings");
            base = realpath(made.c_str(), resolved);
            DISK_MANAGER::set_base_folder_for_tests(base.c_str());
            folder.goto_path(FOLDER_BASE);
        }
        void TearDown() override { DISK_MANAGER::set_base_folder_for_tests(nullptr); }

        std::string base;
        DISK_MANAGER folder;
    };
}

// Each row read by a cached reader (the launcher's) and by one that reads
// the file at every look (the starter's): the same server, the same notes
// and the same words, so that the starter keeps a file exactly where the
// launcher reaches a server from it. Where none is named, the words say
// what the file holds and why that is no server: before, a port in words
// was "PORT_NUMBER 0" and a host name too long "no HOST_NAME", the log
// alone saying why.
TEST_F(ServerSettings, BothReadersFindTheSameServerAndSayWhatStandsInItsPlace)
{
    using namespace std::string_literals;
    const std::string h255(255, 'h');
    struct CASE
    {
        const char* why;
        std::string file;
        std::string host;
        uint16_t port;
        const char* held;  // null: a server is named
        std::vector<std::string> notes = {};
    } const cases[] = {
        {"a host and a port", "HOST_NAME\n\tpatch.example\nPORT_NUMBER\n\t7000\n", "patch.example", 7000, nullptr},
        {"a host name at its longest", "HOST_NAME\n\t" + h255 + "\nPORT_NUMBER\n\t7000\n", h255, 7000, nullptr},
        {"a port past 16 bits: its low 16 bits", "HOST_NAME\n\tx\nPORT_NUMBER\n\t70000\n", "x", 4464, nullptr,
         {"PORT_NUMBER 70000 is not a port; its low 16 bits give 4464"}},
        {"text after the port's digits", "HOST_NAME\n\tx\nPORT_NUMBER\n\t7000x\n", "x", 7000, nullptr,
         {"PORT_NUMBER \"7000x\" in held.cfg is not a number; 7000, from its start, is used"}},
        {"neither key", "AUTO_LAUNCH\n\t1\nHOST\n\tx\n", "", 0, "neither HOST_NAME nor PORT_NUMBER"},
        // The keys as a player may type them, said as they stand: before,
        // "no PORT_NUMBER", and a line with its value took the next key.
        {"a port on its key's line, before another key",
         "HOST_NAME\n\tx\nPORT_NUMBER = 46643\nTHREAD_STACK_SIZE\n\t4096\n", "x", 0,
         "the line \"PORT_NUMBER = 46643\", which is no key"},
        {"a port on its key's line, the last line without a line end", "HOST_NAME\n\tx\n  port_number: 46643 ", "x",
         0, "the line \"port_number: 46643\", which is no key"},
        {"a port in another case", "HOST_NAME\n\tx\nport_number\n\t46643\n", "x", 0,
         "the key \"port_number\", which is PORT_NUMBER in another case"},
        {"a host in another case, and no port", "AUTO_LAUNCH\n\t1\nHost_Name\n\tx\n", "", 0,
         "the key \"Host_Name\", which is HOST_NAME in another case, and no PORT_NUMBER"},
        {"a host on its key's line and a port in another case", "HOST_NAME=x\nPort_Number\n\t7000\n", "", 0,
         "the line \"HOST_NAME=x\", which is no key, and the key \"Port_Number\", which is PORT_NUMBER in another "
         "case"},
        {"no port and a long line of it: its start", "PORT_NUMBER = " + std::string(40, '7') + "\n", "", 0,
         "the line \"PORT_NUMBER = 777777777777777777\"..., which is no key, and no HOST_NAME"},
        {"a port in another case beside one that is read", "HOST_NAME\n\tx\nport_number\n\t1\nPORT_NUMBER\n\t0\n",
         "x", 0, "PORT_NUMBER 0, which is no port"},
        {"no port", "HOST_NAME\n\tx\n", "x", 0, "no PORT_NUMBER"},
        {"no host", "PORT_NUMBER\n\t7000\n", "", 7000, "no HOST_NAME"},
        {"an empty host", "HOST_NAME\n\t  \nPORT_NUMBER\n\t7000\n", "", 7000, "an empty HOST_NAME"},
        {"a host that a NUL begins", "HOST_NAME\n\t\0x\nPORT_NUMBER\n\t7000\n"s, "", 7000,
         "HOST_NAME \"\\x00x\", which is no host name"},
        {"a host name one byte too long", "HOST_NAME\n\t" + h255 + "h\nPORT_NUMBER\n\t7000\n", "", 7000,
         "a HOST_NAME of more than 255 bytes, longer than a host name can be",
         {"HOST_NAME in held.cfg is longer than 255 bytes; it counts as missing"}},
        {"port 0", "HOST_NAME\n\tx\nPORT_NUMBER\n\t0\n", "x", 0, "PORT_NUMBER 0, which is no port"},
        {"the first of two ports", "HOST_NAME\n\tx\nPORT_NUMBER\n\t0\nPORT_NUMBER\n\t7000\n", "x", 0,
         "PORT_NUMBER 0, which is no port"},
        {"a port whose low 16 bits are 0", "HOST_NAME\n\tx\nPORT_NUMBER\n\t-65536\n", "x", 0,
         "PORT_NUMBER -65536, whose low 16 bits give port 0",
         {"PORT_NUMBER -65536 is not a port; its low 16 bits give 0"}},
        {"a port in words", "HOST_NAME\n\tx\nPORT_NUMBER\n\tseven\n", "x", 0,
         "PORT_NUMBER \"seven\", which is no port number",
         {"PORT_NUMBER \"seven\" in held.cfg is not a number; it counts as missing"}},
        {"a port in hexadecimal", "HOST_NAME\n\tx\nPORT_NUMBER\n\t0x1B58\n", "x", 0,
         "PORT_NUMBER \"0x1B58\", which is no port number",
         {"PORT_NUMBER \"0x1B58\" in held.cfg is not a number; 0, from its start, is used"}},
        {"a port past 64 bits", "HOST_NAME\n\tx\nPORT_NUMBER\n\t99999999999999999999\n", "x", 0,
         "PORT_NUMBER \"99999999999999999999\", which is no port number",
         {"PORT_NUMBER \"99999999999999999999\" in held.cfg is a number past 64 bits; it counts as missing"}},
        {"a long text: its start", "HOST_NAME\n\tx\nPORT_NUMBER\n\t" + std::string(40, 'p') + "\n", "x", 0,
         "PORT_NUMBER \"pppppppppppppppppppppppppppppppp\"..., which is no port number",
         {"PORT_NUMBER \"" + std::string(40, 'p') + "\" in held.cfg is not a number; it counts as missing"}},
        {"a port longer than its field", "HOST_NAME\n\tx\nPORT_NUMBER\n\t" + std::string(300, '7') + "\n", "x", 0,
         "a PORT_NUMBER of more than 255 bytes, which is no port number",
         {"PORT_NUMBER in held.cfg is longer than 255 bytes; it counts as missing"}},
        {"an empty port", "HOST_NAME\n\tx\nPORT_NUMBER\n\t\n", "x", 0, "an empty PORT_NUMBER",
         {"PORT_NUMBER \"\" in held.cfg is not a number; it counts as missing"}},
        {"an empty host and port 0", "HOST_NAME\n\t\nPORT_NUMBER\n\t0\n", "", 0,
         "an empty HOST_NAME and PORT_NUMBER 0, which is no port"},
        {"no host and a port in words", "PORT_NUMBER\n\tseven\n", "", 0,
         "PORT_NUMBER \"seven\", which is no port number, and no HOST_NAME",
         {"PORT_NUMBER \"seven\" in held.cfg is not a number; it counts as missing"}},
        {"a host name too long and no port", "HOST_NAME\n\t" + std::string(300, 'h') + "\n", "", 0,
         "a HOST_NAME of more than 255 bytes, longer than a host name can be, and no PORT_NUMBER",
         {"HOST_NAME in held.cfg is longer than 255 bytes; it counts as missing"}},
    };
    const std::string path = base + "/held.cfg";
    for (const CASE& c : cases)
        for (const uint8_t cached : {uint8_t{1}, uint8_t{0}})
        {
            SCOPED_TRACE(std::string(c.why) + (cached ? ", cached" : ", read at every look"));
            hx_testing::write_file(path, c.file);
            CONFIG_FILE settings("held.cfg", cached, FOLDER_BASE, 0);
            settings.set_owner_keys(LAUNCHER_SETTINGS::KEYS);
            const LAUNCHER_SETTINGS::SERVER server = LAUNCHER_SETTINGS::read_server(settings, folder);
            EXPECT_EQ(server.host, c.host);
            EXPECT_EQ(server.port, c.port);
            EXPECT_EQ(server.notes, c.notes);
            EXPECT_EQ(server.named(), c.held == nullptr);
            EXPECT_EQ(server.held, c.held ? c.held : "");
            EXPECT_EQ(server.why, c.held ? path + " names no server: it holds " + c.held : "");
            EXPECT_EQ(hx_testing::read_file(path), c.file) << "only read";
        }

    // No file, and a folder in its place, which the cached reader reads as
    // no file and names.
    std::filesystem::remove(path);
    CONFIG_FILE missing("held.cfg", 1, FOLDER_BASE, 0);
    EXPECT_EQ(LAUNCHER_SETTINGS::read_server(missing, folder).why, path + " names no server: it is missing");
    std::filesystem::create_directories(path + "/inside");
    CONFIG_FILE in_place("held.cfg", 1, FOLDER_BASE, 0);
    const LAUNCHER_SETTINGS::SERVER server = LAUNCHER_SETTINGS::read_server(in_place, folder);
    EXPECT_EQ(server.why, path + " names no server: it is a folder holding 1 item, not a regular file");
    EXPECT_EQ(server.held, "");
}
