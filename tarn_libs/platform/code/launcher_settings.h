// The keys the launcher reads from its settings file, "launcher.cfg": the
// frameworks' (THREAD_STACK_SIZE, HOST_NAME, PORT_NUMBER) and its own. One
// list for the programs that read them and for the starter, which tells a
// file of none of them (it "holds no setting") from one of settings that
// name no server. A key the launcher comes to read is added here, and read
// by this name.
//
// And the one reading of the patch server a settings file gives, for the
// launcher, which connects to it, and for the starter, which keeps an
// installed settings file only where the launcher can reach a server from
// it: a file that names none leaves the launcher on its error page, and
// the game unpatched, at every start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CONFIG_FILE;
class DISK_MANAGER;

namespace LAUNCHER_SETTINGS
{
    inline constexpr char THREAD_STACK_SIZE[] = "THREAD_STACK_SIZE";
    inline constexpr char HOST_NAME[] = "HOST_NAME";
    inline constexpr char PORT_NUMBER[] = "PORT_NUMBER";
    inline constexpr char APPLICATION_NAME[] = "APPLICATION_NAME";
    inline constexpr char CLUSTER_ID[] = "CLUSTER_ID";
    inline constexpr char AUTO_LAUNCH[] = "AUTO_LAUNCH";

    // What the launcher writes back but never reads (the abbreviated name,
    // a skin's version) is not among them.
    inline constexpr const char* const KEYS[] = {THREAD_STACK_SIZE, HOST_NAME,  PORT_NUMBER,
                                                 APPLICATION_NAME,  CLUSTER_ID, AUTO_LAUNCH};

    // A host name's field, its NUL included: a longer one is refused whole,
    // as a host name cut to its field would be another host's.
    inline constexpr size_t HOST_NAME_SIZE = 256;

    // The patch server a settings file gives: HOST_NAME whole (missing,
    // empty or longer than its field: none) and the low 16 bits of the
    // decimal number PORT_NUMBER begins with (missing, no number or past
    // 64 bits: none). A server is named by a host and a port other than 0.
    struct SERVER
    {
        std::string host;
        uint16_t port = 0;
        // PORT_NUMBER gave a number, whatever its low 16 bits: a caller
        // keeps a port of its own otherwise.
        bool port_read = false;
        // What was not read as written, for the log, in the order read:
        // a host name too long, a port that is not wholly a number or is
        // past 16 bits ("PORT_NUMBER 65536 is not a port; its low 16 bits
        // give 0").
        std::vector<std::string> notes;
        // Where the file names no server, what it holds in place of one
        // ("neither HOST_NAME nor PORT_NUMBER", "PORT_NUMBER \"seven\",
        // which is no port number", a key the player wrote in another
        // form: "the line \"PORT_NUMBER = 46643\", which is no key", "the
        // key \"port_number\", which is PORT_NUMBER in another case"); ""
        // where it names one, or where no file was read.
        std::string held;
        // Where it names no server, why, with the file's path: "<path>
        // names no server: it holds <held>", "...: it is missing", "...: it
        // is a folder holding 1 item, not a regular file"; "" where it
        // names one.
        std::string why;

        bool named() const { return why.empty(); }
    };

    // The server settings, the file in folder, give. Reads nothing else,
    // and writes nothing. A file read as the launcher reads it has KEYS
    // for its owner's keys (CONFIG_FILE::set_owner_keys).
    SERVER read_server(CONFIG_FILE& settings, DISK_MANAGER& folder);
}
