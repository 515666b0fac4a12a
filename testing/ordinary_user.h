// A case run with no more rights over files than a player has. The tests
// run as root in CI, where a file's mode never stops an open: there the
// case runs in a user namespace of its own, where root keeps no right over
// the files outside it, and a file's owner and mode hold as they do for an
// ordinary user. Run as an ordinary user, the case runs as it is.
// Header-only; test code only.
#pragma once

#include "testing/special_files.h"
#include "testing/test_support.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx_testing
{
    // The owner the tests give "another user's file": as root, the user a
    // user namespace shows every outside owner as (the overflow user), so
    // that the owner reads the same inside and out; otherwise this user,
    // who can give a file to no one else.
    inline uid_t other_owner()
    {
        if (geteuid() != 0)
            return geteuid();
        std::ifstream overflow("/proc/sys/kernel/overflowuid");
        long uid = 65534;
        overflow >> uid;
        return static_cast<uid_t>(uid);
    }

    // The name a line gives the owner of a file: the user's name where the
    // system has one, else "user <number>".
    inline std::string owner_name(uid_t uid)
    {
        const passwd* entry = getpwuid(uid);
        return entry && entry->pw_name && *entry->pw_name ? std::string(entry->pw_name)
                                                          : "user " + std::to_string(uid);
    }

    // The mode another user's file of mode has here: itself as root; where
    // the file stays the user's own, without the owner's rights, which are
    // then the user's.
    inline mode_t others_mode(mode_t mode)
    {
        return geteuid() == 0 ? mode : mode & ~static_cast<mode_t>(S_IRWXU);
    }

    // A file at path with text that belongs to other_owner(), with mode as
    // another user's (others_mode). Throws when it cannot be made.
    inline void plant_others_file(const std::string& path, const std::string& text, mode_t mode)
    {
        write_file(path, text);
        if (geteuid() == 0 && chown(path.c_str(), other_owner(), other_owner()) != 0)
            throw std::runtime_error("cannot give " + path + " to another user");
        if (chmod(path.c_str(), others_mode(mode)) != 0)
            throw std::runtime_error("cannot set the mode of " + path);
    }

    // What a line says of such a file: "owned by nobody, mode 0600".
    inline std::string others_file_words(mode_t mode)
    {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned int>(others_mode(mode)));
        return "owned by " + owner_name(other_owner()) + ", mode " + octal;
    }

    // The status of a child that found no user namespace as root.
    constexpr int NO_USER_NAMESPACE_STATUS = 124;

    // body in a bounded child (run_bounded) as an ordinary user: as root, in
    // a user namespace of its own first. Status NO_USER_NAMESPACE_STATUS
    // where root can make none; the caller notes that and passes.
    inline CHILD_RESULT run_as_ordinary_user(const std::function<void()>& body)
    {
        return run_bounded([&body] {
            if (geteuid() == 0 && unshare(CLONE_NEWUSER) != 0)
                std::_Exit(NO_USER_NAMESPACE_STATUS);
            body();
        });
    }

    // The words to put before a program's own to run it as an ordinary
    // user ({"unshare", "-U"} as root, none otherwise); false where root
    // can make no user namespace.
    inline bool ordinary_user_command(std::vector<std::string>& command)
    {
        command.clear();
        if (geteuid() != 0)
            return true;
        if (std::system("unshare -U true >/dev/null 2>&1") != 0)
            return false;
        command = {"unshare", "-U"};
        return true;
    }
}
