// Mode cases as an ordinary user: root reads and writes whatever a mode
// says, and CI runs as root. There the case runs as the user "nobody"
// (uid and gid 65534), to whom the test hands the folder it works in;
// any other user is ordinary already. Header-only; test code only.
#pragma once

#include "testing/test_support.h"

#include <ftw.h>
#include <grp.h>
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
}
