// The engine's lines for the person: what a start repaired, cleared or left
// of what stood at the installation's names, said on the console after
// "AUTOPATCH_SYSTEM: " and in the log alike, so that autopatch_run shows
// what the launcher's log keeps. One line per thing per start: what a start
// leaves of a person's is said once a process, and held while the start
// decides whether an install takes the name, which then says what it did
// there instead.
//
// Below the installation and the add-ons manager, which both speak through
// it. Threads: any; the held lines are under one lock.
#pragma once

#include <string>
#include <vector>

namespace engine_lines
{
    // A line, without its line end.
    void tell(const std::string& line);
    // The line that a person's entry at path (a folder or a link at a
    // client version's name or at a scratch name) is left as it is: said
    // once a process. While a start holds its lines (hold) it waits.
    void tell_left(const std::string& path, const std::string& line);
    // The engine's start-up, before its repairs: lines of what is left wait.
    void hold();
    // The start knows what it installs (the validation answer): the lines
    // held are said, in the order they came, but those of paths an install
    // is to take (taken), which wait for that install; later lines are said
    // at once.
    void release(const std::vector<std::string>& taken);
    // The install that takes path has said what it did there (or found
    // nothing there to say): the line held for it goes unsaid.
    void settled(const std::string& path);
    // The run ended, failed or stopped before every install said its own:
    // every line still held is said.
    void hand_back();
}
