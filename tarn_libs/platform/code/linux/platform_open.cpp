// Handing programs and web addresses to the desktop.
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/problem_report.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/files.h"
#include "host/log_file.h"
#include "host/process.h"
#include "host/shell.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    // The path of the program name in folder in path when it is a plain
    // executable regular file that lies inside folder: 0. Otherwise a
    // negated errno, and why in words. Downloaded or copied content that is
    // not such a file is never handed to a desktop opener.
    int32_t checked_program(DISK_MANAGER& folder, const char* name, std::string& path, std::string& why)
    {
        path.clear();
        if (!DISK_MANAGER::is_plain_name(name))
        {
            why = "its name is not one plain file name";
            return -EINVAL;
        }
        std::string full(folder.location);
        if (full.empty() || full.back() != '/')
            full += '/';
        full += name;
        if (full.size() >= PATH_MAX)
        {
            why = host::error_text(-ENAMETOOLONG);  // a cut path would name another file
            return -ENAMETOOLONG;
        }

        struct stat status;
        if (lstat(full.c_str(), &status) != 0)
        {
            const int32_t result = -errno;
            why = host::error_text(result);
            return result;
        }
        // Said in the words every line that names an entry uses.
        if (S_ISLNK(status.st_mode))
        {
            why = "it is " + host::entry_words(full);
            return -ELOOP;
        }
        if (!S_ISREG(status.st_mode))
        {
            why = "it is " + host::entry_words(full) + ", not a regular file";
            return -EINVAL;
        }
        char resolved[PATH_MAX];
        char resolved_folder[PATH_MAX];
        if (!realpath(full.c_str(), resolved) || !realpath(folder.location, resolved_folder))
        {
            const int32_t result = -errno;
            why = host::error_text(result);
            return result;
        }
        std::string inside(resolved_folder);
        if (inside.back() != '/')
            inside += '/';
        if (std::strncmp(resolved, inside.c_str(), inside.size()) != 0 || std::strchr(resolved + inside.size(), '/'))
        {
            why = "it lies outside its folder";
            return -EXDEV;
        }
        if (access(full.c_str(), X_OK) != 0)
        {
            const int32_t result = -errno;
            char mode[24];
            std::snprintf(mode, sizeof mode, " (mode %04o)", static_cast<unsigned>(status.st_mode & 07777));
            why = host::error_text(result) + mode;
            return result;
        }
        path = full;
        return 0;
    }

    // A name read from a file, fit for a log line: printable ASCII as it
    // stands, any other byte as \r or \xNN.
    std::string shown(const std::string& name)
    {
        std::string text;
        for (const char c : name)
        {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (byte > 0x20 && byte < 0x7f && byte != '\\')
                text += c;
            else if (byte == '\r')
                text += "\\r";
            else
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                text += escaped;
            }
        }
        return text;
    }

    // Why the system's start of the program at path, run in folder_path,
    // failed with result. "No such file or directory" for a program that
    // is there means that the interpreter or loader it asks for is not:
    // a script's interpreter is named from its first line, which is read,
    // never run.
    std::string start_failure(const std::string& path, const std::string& folder_path, int32_t result)
    {
        const std::string reason = host::error_text(result);
        struct stat status;
        if (result != -ENOENT || lstat(path.c_str(), &status) != 0)
            return reason;
        const std::string interpreter = host::script_interpreter(path);
        if (interpreter.empty())
            return "the loader or interpreter it needs is missing (" + reason + ")";
        // The start looks a relative name up from the program's folder.
        const std::string looked_up = interpreter[0] == '/' ? interpreter : folder_path + "/" + interpreter;
        const bool there = access(looked_up.c_str(), F_OK) == 0;
        return "the interpreter its first line names, " + shown(interpreter) + ", " +
               (there ? "cannot be started (" : "is missing (") + reason + ")";
    }
}

int32_t check_program(DISK_MANAGER& folder, const char* name, std::string& why)
{
    std::string path;
    return checked_program(folder, name, path, why);
}

int32_t start_program(DISK_MANAGER& folder, const char* name, std::string& why)
{
    std::string path;
    const int32_t refused = checked_program(folder, name, path, why);
    if (refused != 0)
        return refused;
    host::SPAWN_REQUEST request;
    request.program = path;
    request.argv = {path};
    request.working_folder = folder.location;
    request.new_session = true;
    request.null_input = true;
    const int started = host::spawn_process(request);
    if (started > 0)
        return 0;
    const int32_t result = started < 0 ? started : -ECHILD;
    why = start_failure(path, folder.location, result);
    return result;
}

void run_program(DISK_MANAGER& folder, const char* name)
{
    std::string why;
    if (start_program(folder, name, why) != 0)
    {
        // The path whole, as the log shows it: the alert's own line ends
        // become blanks on its one line, a path's control characters "?".
        const std::string problem =
            "run_program() - unable to open " + host::mark_control_characters(folder.get_path_string(name ? name : ""));
        report_problem(problem.c_str());
        display_message("Error", problem.c_str(), 0);
        // The caller's work ends here either way; its status says whether
        // the program started.
        host::exit_process(1);
    }
    // Nothing is shut down or written back on this path.
    host::exit_process(0);
}
