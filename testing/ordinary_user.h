// Mode cases as an ordinary user: root reads and writes whatever a mode
// says, and CI runs as root. Two ways, both run as they are by an ordinary
// user:
// - as the user "nobody" (uid and gid 65534), to whom the test hands the
//   folder it works in (hand_to_ordinary_user, become_ordinary_user in a
//   child, ordinary_user_command() before a program's own words);
// - in a user namespace of its own, where root keeps no right over the
//   files outside it and an owner and a mode hold as they do for a player,
//   for cases that need "another user's file" (run_as_ordinary_user,
//   ordinary_user_command(argv)). Where root can make no such namespace
//   the case is passed over with a note, but fails in CI (CI=true, which
//   .ci/run sets), where it must not turn into a silent pass.
// Header-only; test code only.
#pragma once

#include "testing/special_files.h"
#include "testing/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hx_testing
{
    constexpr uid_t ORDINARY_USER = 65534;

    namespace ordinary_user_detail
    {
        inline int hand_over(const char* path, const struct stat*, int, struct FTW*)
        {
            return lchown(path, ORDINARY_USER, ORDINARY_USER) == 0 ? 0 : -1;
        }
    }

    // As root: everything in path becomes the ordinary user's, and each
    // folder above it, up to the test's temporary home, may be passed
    // through (search right for all). Nothing otherwise. False when that
    // failed.
    inline bool hand_to_ordinary_user(const std::string& path)
    {
        if (geteuid() != 0)
            return true;
        if (nftw(path.c_str(), ordinary_user_detail::hand_over, 16, FTW_PHYS) != 0)
            return false;
        const std::string& top = temp_home();
        for (std::string above = path; above.size() > top.size() && above.rfind(top, 0) == 0;)
        {
            above = above.substr(0, above.rfind('/'));
            struct stat status{};
            if (stat(above.c_str(), &status) != 0 || chmod(above.c_str(), (status.st_mode & 07777) | 0111) != 0)
                return false;
        }
        return true;
    }

    // In a forked child: becomes the ordinary user when root. False when
    // that failed.
    inline bool become_ordinary_user()
    {
        if (geteuid() != 0)
            return true;
        return setgroups(0, nullptr) == 0 && setresgid(ORDINARY_USER, ORDINARY_USER, ORDINARY_USER) == 0 &&
               setresuid(ORDINARY_USER, ORDINARY_USER, ORDINARY_USER) == 0;
    }

    // The words before a program's own that run it as the ordinary user:
    // setpriv's as root, none otherwise.
    inline std::vector<std::string> ordinary_user_command()
    {
        if (geteuid() != 0)
            return {};
        const std::string id = std::to_string(ORDINARY_USER);
        return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }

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
            {
                std::fprintf(stderr, "no user namespace can be made here\n");
                std::_Exit(in_ci() ? 1 : NO_USER_NAMESPACE_STATUS);
            }
            body();
        });
    }

    // True, with a note, where child found no user namespace (outside CI):
    // the case is passed over, since what (say "a file's mode") is no
    // obstacle to root.
    inline bool passed_over_without_namespace(const CHILD_RESULT& child, const char* what)
    {
        if (child.status != NO_USER_NAMESPACE_STATUS)
            return false;
        std::printf("[ note ] no user namespace can be made here: %s is no obstacle to root\n", what);
        return true;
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
            return in_ci();  // and the run then fails
        command = {"unshare", "-U"};
        return true;
    }
}
