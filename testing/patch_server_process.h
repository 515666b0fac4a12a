// The loopback patch server of tools/patch_server as a child process, for
// the tests and benchmarks that talk to it: started with a content folder, a
// script and (optionally) an events file, stopped by its process id.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PATCH_SERVER_PROCESS
{
public:
    // server: the path of patch_server.py. errors: where its standard error
    // goes ("" for /dev/null). port stays 0 when it did not start. With
    // listen_port, the server listens on that port instead of a free one
    // (a test of a server that comes up late). python: the interpreter, by
    // its path or looked up on PATH.
    PATCH_SERVER_PROCESS(const std::string& server, const std::string& root, const std::string& script,
                         const std::string& events, const std::string& errors, uint16_t listen_port = 0,
                         const std::string& python = "python3")
    {
        const std::string port_text = std::to_string(listen_port);
        int out[2];
        if (pipe(out) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(out[1], 1);
            ::close(out[0]);
            if (!freopen(errors.empty() ? "/dev/null" : errors.c_str(), "w", stderr))
                _exit(126);
            const char* program = python.c_str();
            if (events.empty())
                execlp(program, program, "-B", "-S", server.c_str(), "--root", root.c_str(), "--script", script.c_str(),
                       "--port", port_text.c_str(), static_cast<char*>(nullptr));
            else
                execlp(program, program, "-B", "-S", server.c_str(), "--root", root.c_str(), "--script", script.c_str(),
                       "--events", events.c_str(), "--port", port_text.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(out[1]);
        // "listening <host> <port>" is its first line.
        std::string line;
        char c = 0;
        while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const size_t space = line.rfind(' ');
        if (line.rfind("listening ", 0) == 0 && space != std::string::npos)
            port = static_cast<uint16_t>(std::atoi(line.c_str() + space + 1));
    }
    ~PATCH_SERVER_PROCESS()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    PATCH_SERVER_PROCESS(const PATCH_SERVER_PROCESS&) = delete;
    PATCH_SERVER_PROCESS& operator=(const PATCH_SERVER_PROCESS&) = delete;

    pid_t pid = -1;
    uint16_t port = 0;
};

// One value of a line of the server's events file: the text after "key":
// up to the next ',' or '}' (a text keeps its quotes); empty when the line
// has no such key.
inline std::string server_event_field(const std::string& line, const std::string& key)
{
    const std::string tag = "\"" + key + "\": ";
    const size_t at = line.find(tag);
    if (at == std::string::npos)
        return "";
    const size_t start = at + tag.size();
    size_t end = start;
    if (end < line.size() && line[end] == '"')
        end = line.find('"', end + 1) + 1;
    else
        while (end < line.size() && line[end] != ',' && line[end] != '}')
            ++end;
    return line.substr(start, end - start);
}
