// The names the install writes, made and read here alone: an add-on's own
// folder (the client's "app_<version>"), the scratch names beside it
// (".<name>.staging" while unpacking, ".<name>.old" while swapping,
// ".<name>.leftover" for what of them could not be deleted), a download's
// files in "downloads" and their leftovers, and the install's mark, the file
// by which a later start tells the install's own folders from a person's.
// And whose what stands at such a name is, with one answer for every
// caller (look).
//
// The patch client's ground floor: it knows files and names, not the
// add-on records (the caller gives an OWNER) nor the add-ons record file
// (the caller says whether it names the install). Threads: any; nothing is
// shared.
#pragma once

#include <cstdint>
#include <string>

namespace install_names
{
    // ---- an add-on's own folder

    // The folder of the client at version in "client" ("app_7").
    std::string client_folder(uint16_t version);
    // The version a name in "client" is the folder of: "app_" and the
    // decimal number client_folder writes, nothing else ("app_07",
    // "app_7x", "app_", "app_70000" and a person's "holiday_2020" are no
    // version). False, version untouched, for any other name.
    bool client_folder_version(const char* name, uint16_t& version);

    // ---- the scratch names beside an add-on's own folder

    enum class SCRATCH
    {
        STAGING,   // ".<name>.staging": the unpacking folder
        OLD,       // ".<name>.old": the installed folder set aside while the new one takes its place
        LEFTOVER,  // ".<name>.leftover" ("-2", "-3"...): what of one of them could not be deleted whole
    };
    // ".<own>.staging", ".<own>.old", or the first leftover name.
    std::string scratch_name(const std::string& own, SCRATCH kind);
    // entry is a scratch name (a leftover with its "-<n>" too): the own
    // name it is beside, and its kind.
    bool read_scratch_name(const std::string& entry, std::string& own, SCRATCH& kind);

    // ---- a download's names in "downloads"

    enum class DOWNLOAD
    {
        ARCHIVE,           // "<path>.tar.gz": the archive's bytes so far
        PART,              // "<path>.tar.gz.part": a part too large for memory
        IDENTITY,          // "<path>.tar.gz.id": which archive those bytes are
        IDENTITY_STAGING,  // "<path>.tar.gz.id.tmp": the identity while it is written
    };
    std::string download_name(const std::string& path, DOWNLOAD kind);
    // entry is one of a download's names: the add-on's path and which.
    bool read_download_name(const std::string& entry, std::string& path, DOWNLOAD& kind);

    // ---- leftovers

    // What of an install's folder or of a download cannot be deleted whole
    // goes to a leftover name, so that it never holds a name the install
    // needs; each start's repair tries again to delete it. In "downloads"
    // "<name>.leftover" (beside an add-on's folder scratch_name's
    // LEFTOVER); "-2", "-3"... when taken (host::file_rename_to_free_name).
    std::string download_leftover_name(const std::string& name);
    // Moves from to the first free leftover name of base_path (the folder
    // and one of the names above). 0 with the new path in to, or the
    // system's refusal.
    int32_t set_aside_as_leftover(const std::string& from, const std::string& base_path, std::string& to);

    // ---- the install's mark

    // One line, "<type> <version> <path>", in every folder the install puts
    // in place and in its unpacking folder before anything else.
    constexpr const char* MARK_FILE_NAME = ".installed";
    // The mark while it is written: it takes the mark's name whole, synced.
    constexpr const char* MARK_STAGING_NAME = ".installed.tmp";

    // The add-on a name is for, as its mark names it.
    struct OWNER
    {
        uint32_t type = 0;          // the add-on record's type number
        uint16_t version = 0;
        std::string path;           // the add-on's path
        bool versioned = false;     // its folder is named after its version (the client): only that version's mark is its
        const char* marker = "";    // the file every archive of its type holds ("autopatch.cfg")
        // "app version 7" where versioned, else the path: the add-on as
        // the lines about its folders name it.
        std::string words() const;
    };

    // Writes owner's mark into the folder at folder_path so that it is
    // there whole or not at all, and on the disk before this returns: under
    // MARK_STAGING_NAME first, synced, renamed over MARK_FILE_NAME and the
    // folder synced. 0, or the system's refusal with why in problem.
    int32_t write_mark(const std::string& folder_path, const OWNER& owner, std::string& problem);

    // ---- whose what stands at a name is

    enum class WHOSE
    {
        NOTHING,       // nothing at all
        INSTALLS,      // a folder of the install's for owner
        PERSONS,       // a folder the install cannot tell for its own: a person's, never deleted or replaced
        LINK,          // a link, to anything or nothing: the install never makes one there
        NOT_A_FOLDER,  // a file, a pipe or another special file
    };
    enum class PLACE
    {
        // An add-on's own folder (a client version's, a skin's...): the
        // install's where it holds owner's mark, or, its mark missing, cut
        // or unreadable, where the add-ons record names the install
        // (recorded) and it holds owner's marker file (an install from
        // before the mark, or one whose mark a cut left unfinished).
        OWN_FOLDER,
        // A scratch name: the install's where it holds owner's mark, or
        // where it holds nothing but the mark's own names, the mark
        // unfinished (an install cut while it made the folder or marked it).
        SCRATCH,
    };
    struct STANDING
    {
        WHOSE whose = WHOSE::NOTHING;
        // For PERSONS, LINK and NOT_A_FOLDER, what stands there in the
        // lines' words: "<path> is a folder holding 2 items (it holds no
        // mark of the install)", "<path> is a link to /x and the install
        // never makes one there"; "" otherwise.
        std::string words;
        // For PERSONS, why the install cannot tell it for its own: "it holds
        // no mark of the install", "it holds the mark of app version 7: a
        // copy of another install"; the words end with it in brackets.
        std::string why;
        // INSTALLS by the record alone: why the mark is not there whole
        // ("it holds no mark", "its mark <path> is no mark the install
        // writes"), so that the caller marks the folder again; "" where the
        // mark is owner's.
        std::string unmarked;
    };
    STANDING look(const std::string& path, const OWNER& owner, PLACE place, bool recorded = false);
}
