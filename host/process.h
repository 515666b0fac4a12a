// Starting other programs: never through a shell, with only the arguments
// given, in a child that starts from a clean state (default signal mask and
// dispositions, no descriptor of ours beyond 0, 1 and 2).
//
// Promises: spawn_process returns the child's process id, or a negated
// errno when the program could not be started. A test may put its own
// spawner in place; every start goes through it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host
{
    struct SPAWN_REQUEST
    {
        std::string program;             // a path, or a name looked up in PATH
        bool search_path = false;
        std::vector<std::string> argv;   // argv[0] first
        std::string working_folder;      // empty: this process's
        bool new_session = false;        // setsid: not ended with our terminal
        bool null_input = false;         // standard input from /dev/null
        // The child's whole environment, NAME=value each; unset: ours.
        std::optional<std::vector<std::string>> environment;
    };

    using SPAWNER = int (*)(const SPAWN_REQUEST& request);

    int spawn_process(const SPAWN_REQUEST& request);

    // Test seam: null puts the real spawner back. Returns the previous one.
    SPAWNER set_spawner(SPAWNER spawner);

    // Collects the child's exit status on a background thread, so it never
    // lingers as a zombie while this process runs on.
    void reap_in_background(int process_id);

    // A regular file (after symlinks) that this user may execute.
    bool is_executable_file(const std::string& path);

    // The interpreter that the first line of the script at path names
    // ("#!/bin/sh -e" names "/bin/sh"), its bytes as they stand (a line
    // ended "\r\n" names "/bin/sh\r", as the system reads it). "" when path
    // is no regular file, does not start with "#!", or names no
    // interpreter within the part of a script the system reads for it.
    // Reads that part only, follows no link at path, and runs nothing.
    std::string script_interpreter(const std::string& path);
}
