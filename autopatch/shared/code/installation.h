// INSTALLATION: what belongs to the installation's folders rather than to a
// patch run: the claim that one engine at a time works in them, the clean-up
// of what an install cut short left, what an install does at its names, and
// the client's version folders ("client/app_<version>"): which is
// installed, which are kept, which go. The names themselves, the mark and
// whose what stands at a name is are install_names'; the lines are
// engine_lines'.
//
// Threads: the main thread, or the worker at the engine's start-up; nothing
// here is shared but the claim's descriptor, which only its first call sets.
#pragma once

#include "autopatch/shared/code/install_names.h"

#include <cstdint>
#include <string>
#include <vector>

class ADD_ON;
class DISK_MANAGER;
struct DM_FILE_INFO;

class INSTALLATION
{
public:
    // One engine per installation. Two at once (a double click on the
    // launcher's icon, or the launcher beside autopatch_run) would resume
    // and delete each other's downloads and staging folders. A program
    // that runs the engine claims the installation first, before it opens
    // its log or touches anything in its "temp" or "add_ons" folders, and
    // holds the claim until the process ends (the kernel lets it go,
    // however the process ends). The claim is a lock on LOCK_FILE_NAME in
    // the folder that holds "temp" and "add_ons"; the file itself is never
    // deleted; anything else in its place (a link, a folder, a pipe) is
    // cleared as the installation's own name.
    static constexpr const char* LOCK_FILE_NAME = "installation.lock";
    // What a second start tells the person, then ends (status 0).
    static constexpr const char* ALREADY_RUNNING_TEXT = "The launcher is already running.";
    enum class CLAIM
    {
        TAKEN,           // this process holds the installation
        HELD_ELSEWHERE,  // another process does: end without touching it
        NO_LOCK,         // no lock could be made (problem says why): go on
    };
    // Main thread, after the program hooks name the installation; a second
    // call in the same process answers TAKEN again. cleared is the line
    // for the log that says what stood in the lock file's place and went
    // ("deleted <path>: a pipe (FIFO) stood where the installation's lock
    // file goes"), or "".
    static CLAIM claim(std::string& problem, std::string& cleared);

    // Start-up: repairs what an install cut short left at the install's
    // scratch names (install_names::SCRATCH), in the add-ons folder,
    // "client" and "skins" (each entered by its folder's rule, on another
    // disk too) and the folders of the composites the record names; no
    // other folder is entered. A name there is the install's only in the
    // form the install writes (in "client" ".app_<version>.<...>",
    // elsewhere ".<add-on>.<...>") and where install_names::look finds it
    // the install's (its mark, or nothing but its mark's names): its
    // unpacking folder goes, a folder set aside during a swap comes back
    // (or goes when its replacement arrived), a leftover goes where it
    // can. Each said (engine_lines). Anything else at such a name is a
    // person's: left as it is, said once.
    static void remove_install_leftovers();
    // Clears the install's scratch name name of folder (".<name>.staging",
    // ".<name>.old") for add_on, whose install needs it
    // (install_names::clear, NAME::SCRATCH: the install's own folder there
    // goes, what of it cannot be deleted whole is set aside as a leftover;
    // a person's entry is moved aside or, empty, deleted), said with purpose
    // (engine_lines::settle). False only when it can be neither cleared nor
    // set aside: the reason is in problem, for the caller's stop to say, or
    // said (once a process) when there is no problem to fill.
    static bool claim_scratch(DISK_MANAGER& folder, const char* name, const ADD_ON& add_on,
                              const std::string& purpose, std::string* problem = nullptr);
    // The add-on's own folder name in parent, had for its install, before
    // its archive is asked for and again as the new folder takes its place
    // (install_names::clear, NAME::OWN_FOLDER, with the record read): a
    // person's folder or a file that holds anything is moved aside, an
    // empty one, a pipe or a link goes, each said; the install's own folder
    // there stays for the swap, which must be able to move it (not
    // immutable, no mount point). False when the name cannot be had, with
    // why in problem (or said, engine_lines::settle, when there is none to
    // fill).
    static bool claim_own_folder_name(DISK_MANAGER& parent, const char* name, const ADD_ON& add_on,
                                      std::string* problem = nullptr);
    // Whose what stands at add_on's own folder name in parent is, the
    // add-ons record read (install_names::look, PLACE::OWN_FOLDER).
    static install_names::STANDING own_folder(DISK_MANAGER& parent, const char* name, const ADD_ON& add_on);
    // The add-ons record names add_on installed at its folder
    // (ADD_ONS_MANAGER::names_installed); false without a manager.
    static bool recorded(const ADD_ON& add_on);
    // The paths the install of node takes: its own folder and its
    // unpacking and set-aside names beside it (none where node has no
    // folder), for the client "client" itself, and the add-ons record's
    // names, which every install writes.
    static std::vector<std::string> names_taken_by(const ADD_ON& node);
    // The client's install has met "client": it made it, or stops with why
    // it cannot be had as its cause. What the start-up held of it goes.
    static void client_folder_settled();

    // "app_<version>" of the installed client, or ""; per-thread buffer.
    static const char* current_version();
    // Deletes the client folder name (said) where it is a version the
    // install wrote, and the installed client record of that version
    // (add_ons.bin saved).
    static void delete_version(const char* name);
    // The item name of client is a version of the client the install
    // wrote: a folder at a version's name (install_names::client_folder)
    // that holds the install's mark of that version, or, its mark missing
    // or unfinished, the client's own "autopatch.cfg" where the add-ons
    // record names that version. A link there, or a
    // person's folder, is none: said once a process ("... is left as it
    // is"), and why (when given) says what stands there; for anything
    // else why says what stands there or that nothing does.
    static bool is_client_version(DISK_MANAGER& client, const char* name, std::string* why = nullptr);
    // Start-up: of the client's versions (is_client_version; whatever
    // else a person keeps in "client" stays), keeps the two newest by
    // their number (install_names::client_folder_version) and deletes the
    // others with their records, each said with its path.
    static void clean_version_list();
    // Start-up, before anything in the installation is repaired or checked:
    // why a folder that holds the game's data cannot be had ("add_ons"
    // anyhow, "client" or "skins" a link to nothing: a disk that is not
    // mounted), in a line for the person; "" when each can be.
    static std::string unmounted_data_folder();
    // Their order: a three-way compare of those numbers.
    static int path_sort_func(const DM_FILE_INFO* a, const DM_FILE_INFO* b);
    // Splits text at its first underscore into the prefix before it and
    // the number after it. prefix holds at least as many bytes as text.
    static bool split_filename(const char* text, char* prefix, uint32_t& number);
};
