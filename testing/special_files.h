// Entries that are no regular file, planted where a program opens one (a
// pipe that nobody writes, a socket, a device that never ends, a folder),
// and a bound on a call that meets them: an open that waits for a pipe's
// other end, or a read of a device that never ends, would hold the test
// for good. Header-only; test code only.
#pragma once

#include "testing/test_support.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace hx_testing
{
    enum class SPECIAL
    {
        PIPE,          // a FIFO nobody writes or reads
        LINK_TO_PIPE,  // a symbolic link to one beside it ("<name>.pipe")
        SOCKET,        // a socket that nobody listens on
        DEVICE,        // the zero device's twin (root), else a link to /dev/zero
        FOLDER,        // a folder holding a file
    };

    inline const std::vector<SPECIAL>& special_kinds()
    {
        static const std::vector<SPECIAL> kinds = {SPECIAL::PIPE, SPECIAL::LINK_TO_PIPE, SPECIAL::SOCKET,
                                                   SPECIAL::DEVICE, SPECIAL::FOLDER};
        return kinds;
    }

    inline const char* special_name(SPECIAL kind)
    {
        switch (kind)
        {
        case SPECIAL::PIPE:
            return "pipe";
        case SPECIAL::LINK_TO_PIPE:
            return "link_to_pipe";
        case SPECIAL::SOCKET:
            return "socket";
        case SPECIAL::DEVICE:
            return "device";
        case SPECIAL::FOLDER:
            return "folder";
        }
        return "";
    }

    // What a log line calls it (links are followed).
    inline const char* special_words(SPECIAL kind)
    {
        switch (kind)
        {
        case SPECIAL::PIPE:
        case SPECIAL::LINK_TO_PIPE:
            return "a pipe (FIFO)";
        case SPECIAL::SOCKET:
            return "a socket";
        case SPECIAL::DEVICE:
            return "a character device";
        case SPECIAL::FOLDER:
            return "a folder holding 1 item";
        }
        return "";
    }

    // Plants kind at path (whose folder exists); throws when it cannot.
    inline void plant_special(SPECIAL kind, const std::string& path)
    {
        int made = -1;
        switch (kind)
        {
        case SPECIAL::PIPE:
            made = mkfifo(path.c_str(), 0600);
            break;
        case SPECIAL::LINK_TO_PIPE:
            made = mkfifo((path + ".pipe").c_str(), 0600);
            if (made == 0)
                made = symlink((path + ".pipe").c_str(), path.c_str());
            break;
        case SPECIAL::SOCKET:
        {
            // The socket's name stays when it is closed; an open of it fails
            // whether or not anyone listens.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path)
                throw std::runtime_error("socket path too long: " + path);
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            made = fd >= 0 ? bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) : -1;
            if (fd >= 0)
                close(fd);
            break;
        }
        case SPECIAL::DEVICE:
        {
            struct stat zero{};
            made = stat("/dev/zero", &zero);
            if (made == 0)
                made = geteuid() == 0 ? mknod(path.c_str(), S_IFCHR | 0666, zero.st_rdev)
                                      : symlink("/dev/zero", path.c_str());
            break;
        }
        case SPECIAL::FOLDER:
            made = mkdir(path.c_str(), 0700);
            if (made == 0)
                write_file(path + "/inside", "kept");
            break;
        }
        if (made != 0)
            throw std::runtime_error("cannot plant a " + std::string(special_name(kind)) + " at " + path);
    }

    // A file holding bytes at path, where a program makes a folder, that
    // its folder rule cannot clear: every name it would be set aside to
    // ("<path>.moved-aside", "-2" ... "-1000") is taken. The folder cannot
    // be had, as a root and its modes do not make it for root.
    inline void plant_file_that_stays(const std::string& path)
    {
        write_file(path, "a file");
        write_file(path + ".moved-aside", "taken");
        for (int n = 2; n <= 1000; ++n)
            write_file(path + ".moved-aside-" + std::to_string(n), "taken");
    }

    // The type of what stands at path itself (S_IFIFO, S_IFLNK, ...), 0
    // when nothing does.
    inline mode_t entry_type(const std::string& path)
    {
        struct stat status{};
        return lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
    }

    inline mode_t planted_type(SPECIAL kind)
    {
        switch (kind)
        {
        case SPECIAL::PIPE:
            return S_IFIFO;
        case SPECIAL::LINK_TO_PIPE:
            return S_IFLNK;
        case SPECIAL::SOCKET:
            return S_IFSOCK;
        case SPECIAL::DEVICE:
            return geteuid() == 0 ? S_IFCHR : S_IFLNK;
        case SPECIAL::FOLDER:
            return S_IFDIR;
        }
        return 0;
    }

    // For the body of run_bounded: gives this process a mount namespace of
    // its own where each path (a file of the system, such as a /proc file
    // or /etc/os-release) is covered by the entry at its cover, so that a
    // reader of a fixed path meets it there. As root, or in a user
    // namespace of its own where the machine allows one; false where it
    // allows neither.
    inline bool cover_in_own_namespace(const std::vector<std::pair<std::string, std::string>>& covers)
    {
        if (geteuid() != 0)
        {
            const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            auto put = [](const char* path, const std::string& text) {
                const int fd = open(path, O_WRONLY | O_CLOEXEC);
                const bool done = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
                if (fd >= 0)
                    close(fd);
                return done;
            };
            if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + uid + " 1") ||
                !put("/proc/self/gid_map", "0 " + gid + " 1"))
                return false;
        }
        else if (unshare(CLONE_NEWNS) != 0)
            return false;
        // The mounts, made by a shell that shares this namespace, never
        // reach the rest of the machine.
        std::string command = "mount --make-rprivate /";
        for (const auto& [cover, path] : covers)
            command += " && mount --bind '" + cover + "' '" + path + "'";
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    // The status of a child that found no way to cover a path.
    constexpr int NO_NAMESPACE_STATUS = 125;

    // How long a bounded call may take before it counts as held for good:
    // generous, for a loaded machine and the sanitizer builds.
    constexpr unsigned BOUND_SECONDS = 60;
    // The status of a child that the bound ended.
    constexpr int HELD_STATUS = 128 + SIGALRM;

    // body in a forked child that the bound ends (status HELD_STATUS),
    // with what it prints captured: a call that waits for good fails the
    // test instead of holding it.
    inline CHILD_RESULT run_bounded(const std::function<void()>& body)
    {
        return run_in_child([&body] {
            alarm(BOUND_SECONDS);
            body();
        });
    }
}
