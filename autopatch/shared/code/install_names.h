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

    // ---- the add-ons record, in the add-ons folder

    constexpr const char* RECORD_FILE_NAME = "add_ons.bin";
    // The record while it is written: it takes the record's name whole.
    constexpr const char* RECORD_STAGING_NAME = "add_ons.bin.tmp";

    // ---- leftovers

    // What of an install's folder or of a download cannot be deleted whole
    // goes to a leftover name, so that it never holds a name the install
    // needs; each start's repair tries again to delete it. In "downloads"
    // "<name>.leftover" (beside an add-on's folder scratch_name's
    // LEFTOVER); "-2", "-3"... when taken (host::file_rename_to_free_name).
    std::string download_leftover_name(const std::string& name);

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
    // Why a folder the install can still tell for its own holds no whole
    // mark of owner's.
    enum class UNMARKED
    {
        NO,          // its mark is whole and owner's
        NO_MARK,     // nothing at the mark's name: installed before the install marked its folders
        CUT,         // empty, or a cut of owner's own line: a write of the mark cut short
        NOT_A_MARK,  // something else at the mark's name: damaged, unreadable, or no file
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
        // INSTALLS without owner's whole mark, so that the caller marks the
        // folder again: which case, and in words ("it holds no mark of the
        // install", "its mark <path> is no mark the install writes"); NO
        // and "" where the mark is owner's.
        UNMARKED unmarked = UNMARKED::NO;
        std::string unmarked_words;
    };
    STANDING look(const std::string& path, const OWNER& owner, PLACE place, bool recorded = false);

    // ---- clearing one of the install's names

    // Deletes the install's folder at path (a version, an unpacking or a
    // set-aside folder, a leftover) with its mark last, so that what cannot
    // be deleted whole still holds the mark that tells it for the install's.
    // Anything else there is deleted as it stands, never followed. 0, or the
    // system's refusal (-ENOENT when nothing is there).
    int32_t delete_install_folder(const std::string& path);

    // Which of the install's names is cleared, and so what may go there and
    // what stays.
    enum class NAME
    {
        // ".<own>.staging" or ".<own>.old", for the install that needs it:
        // the install's folder there goes (look, PLACE::SCRATCH); a
        // person's entry that holds anything is moved aside, an empty one,
        // a pipe or a link goes.
        SCRATCH,
        // The add-on's own folder, for its install (look, PLACE::OWN_FOLDER,
        // with the record's answer): the install's folder stays for the swap
        // where it can be moved (KEPT); a person's folder, or a file that
        // holds anything, is moved aside; an empty one, a pipe or a link
        // goes (never what it names).
        OWN_FOLDER,
        // A leftover the repair finds, or an older client version the
        // clean-up deletes: the install's folder is deleted where it can be.
        // What of a version cannot be deleted whole goes to a leftover name
        // (its mark kept); a leftover that cannot stays for the next start.
        LEFTOVER,
        VERSION,
        // One of a download's names in "downloads", for its download: a
        // file or a link there is the download's own and goes; a folder
        // goes with all it holds.
        DOWNLOAD,
        // Anything the start's clean-up of "downloads" deletes: it goes with
        // all it holds; what cannot stays for the next start, where it
        // holds a download's name under a leftover name.
        DOWNLOADS_ENTRY,
        // RECORD_STAGING_NAME and RECORD_FILE_NAME, before the record is
        // written, by the one rule of a file the program writes
        // (host::file_claim_name): a regular file of its own stays, to be
        // written over (the staging copy) or replaced (the record, where
        // nothing holds it in place: REFUSED where it is immutable,
        // append-only or a mount point); one the process may not write, a
        // second name of a file elsewhere, a pipe or a link goes; a folder
        // that holds anything is moved aside, an empty one goes.
        RECORD_STAGING,
        RECORD,
    };
    // What was done there.
    enum class DONE
    {
        NOTHING,      // nothing stood there
        KEPT,         // what stands there stays, and the name can be used
        DELETED,      // deleted
        MOVED_ASIDE,  // a person's: moved to host::moved_aside_name, nothing lost
        LEFTOVER,     // the install's, not deletable whole: moved to a leftover name, which each start tries again to delete
        LEFT,         // not deletable: left as it stands for the next start (the name is not needed now)
        REFUSED,      // neither cleared nor moved: the name cannot be had
    };
    struct CLEARED
    {
        NAME name = NAME::SCRATCH;
        DONE done = DONE::NOTHING;
        // Whose what stood there was (look's answer; at a download's name a
        // file is the download's own, INSTALLS).
        WHOSE whose = WHOSE::NOTHING;
        std::string path;
        // What stood there, in host::entry_words' words ("a folder holding 2
        // items", "a file owned by root, mode 0000, that cannot be opened for
        // writing").
        std::string what;
        bool folder = false;  // it was a folder (not a link to one)
        bool empty = false;   // an empty folder, deleted for holding nothing
        // A person's: why the install cannot tell it for its own (look's
        // STANDING::why, STANDING::words for the line that says it whole).
        std::string why;
        std::string standing;
        std::string to;      // MOVED_ASIDE, LEFTOVER: where it went
        int32_t error = 0;   // LEFTOVER, LEFT, REFUSED: the system's refusal that kept it there
        // Where the name is needed now: it is free, or holds what may stay.
        bool had() const { return done != DONE::REFUSED && done != DONE::LEFT; }
    };
    // The one routine that clears one of the install's names: decides what
    // goes, what is moved aside and what stays, does it, and says what it
    // did, for the caller to decide on and engine_lines to word. owner and
    // recorded are for SCRATCH, OWN_FOLDER, LEFTOVER and VERSION (whose the
    // folder is).
    CLEARED clear(const std::string& path, NAME name, const OWNER& owner = OWNER(), bool recorded = false);
}
