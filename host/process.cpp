// posix_spawn behind the process service.
#include "host/process.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts child programs, collects their exit status and inspects files that may be run. The one
// piece of state kept between calls is an atomic function pointer: spawn_process calls whatever it
// holds, which is real_spawn unless set_spawner put another in. real_spawn turns the request into
// posix_spawn file actions and attributes, and answers a process id or a negated error number. A
// started child has to be waited for, and reap_in_background does that for callers with no use for
// the status.
extern char** environ;

namespace host
{
    namespace
    {
        int real_spawn(const SPAWN_REQUEST& request)
        {
            // These arrays borrow the strings of the request, which stay in place until the spawn
            // call has returned. The casts are there because posix_spawn takes char* const[],
            // though it does not change the strings.
            std::vector<char*> argv;
            for (const std::string& argument : request.argv)
                argv.push_back(const_cast<char*>(argument.c_str()));
            if (argv.empty())
                argv.push_back(const_cast<char*>(request.program.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> environment;
            if (request.environment)
            {
                for (const std::string& entry : *request.environment)
                    environment.push_back(const_cast<char*>(entry.c_str()));
                environment.push_back(nullptr);
            }
            // An empty list that is set still counts as given: the array then holds just its null
            // end and the child starts with no variables at all.
            char** const child_environment = request.environment ? environment.data() : environ;

            posix_spawn_file_actions_t actions;
            posix_spawnattr_t attributes;
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_init(&attributes);
            // File actions run in the child in the order they are added, so nothing here changes
            // the descriptors or the working folder of this process.
            posix_spawn_file_actions_addclosefrom_np(&actions, 3);
            if (request.null_input)
                posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            if (!request.working_folder.empty())
                posix_spawn_file_actions_addchdir_np(&actions, request.working_folder.c_str());
            // Blocked and ignored signals survive an exec. The empty mask unblocks them and the
            // full set puts their dispositions back to default, so the child inherits neither from
            // us.
            sigset_t none;
            sigset_t all;
            sigemptyset(&none);
            sigfillset(&all);
            posix_spawnattr_setsigmask(&attributes, &none);
            posix_spawnattr_setsigdefault(&attributes, &all);
            short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
            if (request.new_session)
                flags |= POSIX_SPAWN_SETSID;
            posix_spawnattr_setflags(&attributes, flags);

            pid_t child = -1;
            const int failed =
                request.search_path
                    ? posix_spawnp(&child, request.program.c_str(), &actions, &attributes, argv.data(), child_environment)
                    : posix_spawn(&child, request.program.c_str(), &actions, &attributes, argv.data(), child_environment);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
            // posix_spawn returns its error number instead of setting errno: ENOENT, 2 on Linux,
            // comes back as -2 and cannot be taken for a process id.
            return failed ? -failed : child;
        }

        std::atomic<SPAWNER> spawner{real_spawn};
    }

    int spawn_process(const SPAWN_REQUEST& request)
    {
        return spawner.load()(request);
    }

    SPAWNER set_spawner(SPAWNER replacement)
    {
        return spawner.exchange(replacement ? replacement : real_spawn);
    }

    void reap_in_background(int process_id)
    {
        if (process_id <= 0)
            return;
        // Waits for this one id, so other children's statuses are left to their own waiters. The
        // id is captured by value because the thread outlives this call.
        std::thread([process_id] {
            int status = 0;
            while (waitpid(process_id, &status, 0) < 0 && errno == EINTR)
            {
            }
        }).detach();
    }

    bool is_executable_file(const std::string& path)
    {
        struct stat info{};
        // The type is tested as well because execute permission on a folder means search, so
        // access alone would accept folders.
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
    }

    std::string script_interpreter(const std::string& path)
    {
        // The most of a script's start that the system reads for its
        // interpreter: a name not ended within it is not started.
        constexpr ssize_t FIRST_LINE_LIMIT = 256;
        // Not blocking: a file replaced by a pipe since it was checked
        // must not hold the caller.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return std::string();
        char start[FIRST_LINE_LIMIT];
        ssize_t got = -1;
        struct stat info{};
        // Checks the opened descriptor, not the path, so the file tested is the file read. For
        // anything but a regular file got stays -1 and the answer is "".
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            while ((got = read(fd, start, sizeof start)) < 0 && errno == EINTR)
            {
            }
        close(fd);
        if (got < 2 || start[0] != '#' || start[1] != '!')
            return std::string();
        ssize_t first = 2;
        while (first < got && (start[first] == ' ' || start[first] == '\t'))
            ++first;
        // For "#!/bin/sh -e" first is 2 and end stops at the blank at 9, giving the 7 bytes
        // "/bin/sh".
        ssize_t end = first;
        while (end < got && start[end] != ' ' && start[end] != '\t' && start[end] != '\n' && start[end] != '\0')
            ++end;
        // A name that runs to the end of a full read may go on past it.
        if (end == first || (end == got && got == FIRST_LINE_LIMIT))
            return std::string();
        return std::string(start + first, static_cast<size_t>(end - first));
    }
}
