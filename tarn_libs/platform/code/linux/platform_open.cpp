// Handing programs and web addresses to the desktop.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/problem_report.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/process.h"
#include "host/shell.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

bool open_url_in_default_browser(const char* url)
{
    if (!url)
        return false;
    // Only web addresses reach the browser opener: anything else (another
    // scheme, or a text that xdg-open would read as an option) becomes an
    // http address.
    const bool web = std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
    const std::string text = web ? url : std::string("http://") + url;
    if (text.size() >= 2048)
        return false;  // a cut address would open the wrong page
    host::SPAWN_REQUEST request;
    request.program = "xdg-open";
    request.search_path = true;
    request.argv = {"xdg-open", text};
    request.new_session = true;
    const int started = host::spawn_process(request);
    if (started <= 0)
        return false;
    host::reap_in_background(started);
    return true;
}

void open_file_with_default_app(const char*)
{
}

namespace
{
    // The program name in folder, when it is a plain executable file that
    // lies inside folder; empty otherwise. Downloaded or copied content that
    // is not such a file is never handed to a desktop opener.
    std::string checked_program(DISK_MANAGER& folder, const char* name)
    {
        if (!DISK_MANAGER::is_plain_name(name))
            return std::string();
        std::string path(folder.location);
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name;
        if (path.size() >= PATH_MAX)
            return std::string();  // a cut path would name another file

        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::string();
        char resolved[PATH_MAX];
        char resolved_folder[PATH_MAX];
        if (!realpath(path.c_str(), resolved) || !realpath(folder.location, resolved_folder))
            return std::string();
        std::string inside(resolved_folder);
        if (inside.back() != '/')
            inside += '/';
        if (std::strncmp(resolved, inside.c_str(), inside.size()) != 0 || std::strchr(resolved + inside.size(), '/'))
            return std::string();
        return host::is_executable_file(path) ? path : std::string();
    }
}

void run_program(DISK_MANAGER& folder, const char* name)
{
    const std::string path = checked_program(folder, name);
    int started = -1;
    if (!path.empty())
    {
        host::SPAWN_REQUEST request;
        request.program = path;
        request.argv = {path};
        request.working_folder = folder.location;
        request.new_session = true;
        request.null_input = true;
        started = host::spawn_process(request);
    }
    if (started <= 0)
    {
        char problem[2400];
        std::snprintf(problem, sizeof problem, "run_program() - unable to open %s",
                      folder.get_path_string(name ? name : ""));
        report_problem(problem);
        display_message("Error", problem, 0);
        // The caller's work ends here either way; its status says whether
        // the program started.
        host::exit_process(1);
    }
    // Nothing is shut down or written back on this path.
    host::exit_process(0);
}
