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

#include <cstdint>
#include <string>
#include <vector>

namespace engine_lines
{
    // A line, without its line end.
    void tell(const std::string& line);

    // Room on a disk in the lines' words: the bytes, and from 1 KB on the
    // same in the largest unit that keeps it at 1 or more, so that no size
    // reads as nothing ("512 bytes", "20480 bytes (20.0 KB)", "2621440
    // bytes (2.5 MB)"; units of 1024).
    std::string room_words(uint64_t bytes);

    // What a clearing did at one of the install's names
    // (install_names::clear), in the words of its line, made of the words
    // of a clearing (host::deleted_words and the others): "" where there
    // is nothing to say (nothing there, what stays, the download's own
    // file deleted). about, by the name's kind:
    //   SCRATCH, DOWNLOAD         what the name is needed for ("the
    //                             unpacking folder of app version 8")
    //   OWN_FOLDER                the add-on ("app version 8")
    //   LEFTOVER                  whose leftover it is ("app version 7")
    //   VERSION, DOWNLOADS_ENTRY  why it is deleted
    //   RECORD_STAGING, RECORD    unused
    std::string cleared_line(const install_names::CLEARED& cleared, const std::string& about);
    // The one rule of what becomes of a clearing's line: where the name is
    // had, what was done there is said; where it is not, the line is the
    // cause of the caller's stop (cause given: put there, said by nothing
    // here), or else said once a process, held like the lines of what a
    // start leaves (tell_left), so that an install that meets the same
    // name and stops on it says it once, as its cause. A line held for
    // the path goes either way (settled). True where the name is had.
    bool settle(const install_names::CLEARED& cleared, const std::string& about, std::string* cause = nullptr);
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
