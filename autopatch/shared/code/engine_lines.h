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

#include "autopatch/shared/code/install_names.h"

#include <string>
#include <vector>

namespace engine_lines
{
    // A line, without its line end.
    void tell(const std::string& line);

    // What a clearing did at one of the install's names
    // (install_names::clear), in the words of its line: "" where there is
    // nothing to say (nothing there, what stays, the download's own file
    // deleted). about, by the name's kind:
    //   SCRATCH, DOWNLOAD         what the name is needed for ("the
    //                             unpacking folder of app version 8")
    //   OWN_FOLDER                the add-on ("app version 8")
    //   LEFTOVER                  whose leftover it is ("app version 7")
    //   VERSION, DOWNLOADS_ENTRY  why it is deleted
    //   RECORD_STAGING            unused
    // A line for REFUSED is the cause of the stop it brings.
    std::string cleared_line(const install_names::CLEARED& cleared, const std::string& about);
    // Says it, where there is anything to say.
    void tell(const install_names::CLEARED& cleared, const std::string& about);
    // The line that a person's entry at one of the install's names is left
    // as it is, not being what the name is for ("no unpacking folder of app
    // version 8"), said once a process (tell_left).
    void tell_left_as_it_is(const install_names::STANDING& standing, const std::string& path,
                            const std::string& not_what);
    // The line that the set-aside folder of an install a cut stopped in
    // its swap (from) is back at the add-on's name (to).
    void tell_put_back(const std::string& from, const std::string& to);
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
