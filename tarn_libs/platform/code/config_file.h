// CONFIG_FILE: the system's text settings files, pairs of an id line and a
// value line ("ID\n\tvalue\n"). Uncached files are scanned by every read and
// rewritten (comments kept) by every write; cached files are loaded once
// into an array sorted by id and written back whole. An id that a file
// repeats means its first entry in both modes: a cached read finds that
// one and a cached write changes it, and the array keeps file order among
// entries of the same id. Every rewrite goes to
// "<name>.tmp" and replaces the file through DISK_MANAGER::replace_file,
// so a crash leaves the old file or the new one, never a part. The
// staging name is the program's own: what stands there but a regular file
// of its own (a link, never followed; a pipe; a folder) is cleared first
// and told (DISK_MANAGER::claim_name). A link at the file's own name
// is replaced, never followed, and told; a folder there stays, and the
// write fails (problem says so). A file that is there but could not be
// read (its mode, a read error) is never rewritten: a rewrite would put
// what the program made up over what it holds (kept_unread).
//
// A file in the "config" sub-folder of its root (use_config_folder) has
// that folder named, not made, until the first rewrite: reading never
// makes anything, so a "data" folder found outside the program's own
// (the walk of FOLDER_APPLICATION_DATA goes up to "/") gets nothing from
// a program that only read there. The rewrite makes the folder, and what
// stands at its name (a file, moved aside; a link, never followed) is
// cleared first and told. Until then a missing folder reads as a missing
// file, a link to a folder is read through (as a link at the file's name
// is), and a "config" that is no folder is said (problem).
//
// Both modes keep an id to 79 bytes and a value to 255, as the reader
// cuts them.
// A line longer than its field is still one line: what does not fit is
// skipped to the line's end, never read as lines of their own, and the
// entry is marked as cut, so that its owner can say so (cut_entries).
// The programs read the names and numbers they use through read_name and
// read_number, which never give a value cut and name what they refuse.
// A UTF-8 byte-order mark at the start of a file is passed over, as the
// UTF-16 ones are; a rewrite is 8-bit text without it.
//
// Problems are reported on platform_debug_stream; nothing here is fatal.
// Why a load or rewrite failed although the file is not simply missing is
// kept in problem for the owner's log.
// Numbers are 32-bit: written as signed decimal (4294967295 reads "-1") or
// upper-case hexadecimal.
#pragma once

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

class TEXT_FILE;

class CONFIG_FILE
{
public:
    static constexpr int ID_SIZE = 80;
    static constexpr int VALUE_SIZE = 256;

    struct CONFIG_KEY
    {
        char id[ID_SIZE];
        char value[VALUE_SIZE];
        // The line of the id or of the value went on past its field: only
        // the field's first bytes were read.
        uint8_t id_cut = 0;
        uint8_t value_cut = 0;
        // The value's bytes as read, a NUL among them kept, blanks around
        // it dropped: what a version is checked on. value is the C string
        // every other reader takes: these bytes up to the first NUL, the
        // blanks before it dropped as at the end.
        std::string whole;
        // A line that is no key (set_owner_keys): value and whole hold it
        // as read, its blanks kept, id its text without them, for the
        // order. No entry of any id: it is kept, and written back, as a
        // line of its own.
        uint8_t no_key = 0;
    };

    // The blanks the reader skips around ids and values, and the only
    // ones: space and tab. What else a value holds is its own.
    static bool is_blank(char c) { return c == ' ' || c == '\t'; }

    // The file "settings", or name; in the root folder, or in its "config"
    // sub-folder with use_config_folder (goto_root).
    CONFIG_FILE(uint8_t cached, FOLDER_ID root, uint8_t use_config_folder);
    CONFIG_FILE(const char* name, uint8_t cached, FOLDER_ID root, uint8_t use_config_folder);
    ~CONFIG_FILE() = default;
    CONFIG_FILE(const CONFIG_FILE&) = delete;
    CONFIG_FILE& operator=(const CONFIG_FILE&) = delete;

    // A new name ("settings" for null) and mode; cached entries are dropped.
    void set_filename(const char* name, uint8_t cached);
    // Puts folder on the root folder (goto_path), and with use_config_folder
    // on its "config" sub-folder: entered when it is a folder of its own,
    // only named otherwise (missing, a link, a file), for the first rewrite
    // to make. When root is not found, folder stays on the base folder.
    void goto_root(FOLDER_ID root);
    // The file can be opened for reading in folder.
    bool exists(DISK_MANAGER& folder) const;
    // The ids the file's owner reads. A line that begins with one of them,
    // in any case, and goes on past blanks, '=' or ':' to more text
    // ("PORT_NUMBER = 46643") is that key with its value typed on its
    // line: no key (CONFIG_KEY::no_key), kept as a line of its own. Read
    // as an id it would take the next line, often the next key, for its
    // value. With none (the default) every line but a comment is an id.
    // Cached entries are dropped.
    void set_owner_keys(std::span<const char* const> ids);

    // The value of the first entry with id into value (256 bytes), which is
    // emptied first; false when there is none.
    bool read(DISK_MANAGER& folder, const char* id, char* value);
    // The same; cut tells whether the value in the file is longer than
    // the 255 bytes given.
    bool read(DISK_MANAGER& folder, const char* id, char* value, bool& cut);
    // The first entry with id whole: its value with the length it was
    // read with (a NUL in it kept) and whether it was cut. The value is
    // empty when there is none.
    bool read(DISK_MANAGER& folder, const char* id, CONFIG_KEY& entry);
    // The value as a number ("%d", or "%X" with hex). True also when the
    // text is not a number, which leaves number as it was.
    bool read(DISK_MANAGER& folder, const char* id, uint32_t& number, uint8_t hex);

    // What read_name found.
    enum class NAME_READ : uint8_t
    {
        FOUND,
        MISSING,
        TOO_LONG,
    };
    // A name for a field of size bytes, whole or not at all: a name cut to
    // its field names another file, folder or host. A value longer than
    // size - 1 bytes (at most 255, the reader's field) leaves name empty
    // and gives TOO_LONG, refusal naming the key, the file and the length
    // ("CLUSTER_ID in starter.cfg is longer than 255 bytes"); the caller
    // says what follows. name is empty unless FOUND.
    NAME_READ read_name(DISK_MANAGER& folder, const char* id, char* name, size_t size, std::string& refusal);
    // The decimal number that id's value begins with, read 64-bit. False,
    // with number as it was, when the key is missing or its value is no
    // number: it does not begin with one, it is a number past 64 bits (read
    // as the nearest limit, a number nobody wrote), or it is longer than
    // its field. note names a value that is not wholly a number, its text
    // as written, and what it counts as; empty for a plain number.
    bool read_number(DISK_MANAGER& folder, const char* id, int64_t& number, std::string& note);
    // What the file holds of id in another form: an entry of it in another
    // case ("port_number"), a line that is no key that begins with it. In
    // the order of their ids, in both modes, whether an entry of id itself
    // is there or not.
    std::vector<CONFIG_KEY> other_forms(DISK_MANAGER& folder, const char* id);
    // value is what the program took in place of id's, which it could not
    // read: read_number refused it whole (no number, a number past 64
    // bits), or the file holds no entry of id but one in another form
    // (other_forms). A write of id with that value leaves the player's
    // text as it stands, with no default beside it or over it; a write of
    // another value is the program's own, and is made. Where the file
    // holds nothing of the player's for id, nothing is noted.
    void took_in_place(DISK_MANAGER& folder, const char* id, const char* value);
    void took_in_place(DISK_MANAGER& folder, const char* id, uint32_t number);
    // Sets every entry with id (uncached) or the first one (cached), or
    // appends one; null writes an empty value. Ids and values holding a line
    // end are refused: they would make entries of their own. The value
    // took_in_place noted for id changes nothing of id's, but the file is
    // rewritten all the same.
    bool write(DISK_MANAGER& folder, const char* id, const char* value);
    bool write(DISK_MANAGER& folder, const char* id, uint32_t number, uint8_t hex);
    void read_all(DISK_MANAGER& folder, void (*callback)(char* id, char* value, void* user_data), void* user_data);
    bool write_all_keys(DISK_MANAGER& folder);
    bool read_all_keys(DISK_MANAGER& folder, uint8_t report_missing);
    // What a file holds as this reader reads it, for an owner that must
    // tell settings a program uses from a file that holds none of them.
    enum class HELD : uint8_t
    {
        // an entry of one of the keys asked about
        SETTINGS,
        // none, and past its mark nothing but blanks: line ends, spaces,
        // tabs, NULs (an editor's emptied save, a crash's NULs)
        BLANK,
        // none, but more than blanks: a form feed, a vertical tab, a
        // comment, a key in another form ("HOST_NAME=x"), an entry of
        // another id: what the reader passes over or no one asks for, but
        // a person may have written
        NO_SETTING,
        // it cannot be opened, or a read failed before its end
        UNREAD,
    };
    // The byte-order mark a file begins with, which the reader passes over.
    enum class MARK : uint8_t
    {
        NONE,
        UTF8,
        UTF16_LITTLE_ENDIAN,
        UTF16_BIG_ENDIAN,
    };
    // What a file holds past its mark, counted as a person would see it
    // (a UTF-16 file by its units; CR LF is one line end), up to the first
    // character of another kind (other).
    struct CONTENTS
    {
        MARK mark = MARK::NONE;
        uint64_t line_ends = 0;
        uint64_t spaces = 0;
        uint64_t tabs = 0;
        uint64_t nuls = 0;
        uint64_t form_feeds = 0;
        uint64_t vertical_tabs = 0;
        // Anything else: text, or half a UTF-16 unit at the end. The
        // counts then stop short of the file's end.
        bool other = false;
    };
    // Whether the file holds any of keys as every read of this reader finds
    // them (an id on the last line without its value line is none, and
    // "HOST_NAME=x" followed by a line is an entry of that id, the line its
    // value, or no key among set_owner_keys'), and what it holds otherwise,
    // into contents when given. Read a
    // piece at a time, never whole, up to the first of keys; a file of
    // blanks is read once.
    HELD holds_settings(DISK_MANAGER& folder, std::span<const char* const> keys, CONTENTS* contents = nullptr);
    // The entries whose id or value was cut to its field, in the order
    // read_all gives them, less those whose id read_name or read_number
    // was asked for: their reader has said what it made of them.
    std::vector<CONFIG_KEY> cut_entries(DISK_MANAGER& folder);
    // The next entry of in; comments, empty lines and lines that are no
    // key are copied to copy_to, and without it a line that is no key is
    // given as one (CONFIG_KEY::no_key), the last line too when it has no
    // line end.
    bool read_key(TEXT_FILE* in, CONFIG_KEY* key, TEXT_FILE* copy_to);
    // Places the file in folder (in its "config" sub-folder, as goto_root
    // names it, when the file uses one and folder is not already it).
    bool set_base_path(DISK_MANAGER& folder);

    // Orders two slots of keys by id, byte-wise.
    static int compare_keys(const void* a, const void* b);
    static void delete_key(void* key);

    char filename[256];
    PTRARRAY keys;
    uint8_t cached = 0;
    uint8_t use_config_folder = 0;
    DISK_MANAGER folder;
    // Cached writes only collect entries, in call order, until
    // write_all_keys.
    uint8_t defer_write = 0;
    // Why the last load (read_all_keys) or rewrite of the file failed
    // although something of its name is there, with its path
    // ("/x/launcher.cfg is a folder holding 2 items, not a regular file",
    // "/x/config is a file, not a folder"); empty after one that worked,
    // and after the load of a missing file, which reads as empty. A rewrite refused because the
    // file could not be read says so: "/x/launcher.cfg could not be read
    // (Permission denied), and is kept as it stands".
    std::string problem;

    // The file is there, a regular file or a link to one, but the last
    // load (cached) or the last rewrite's read of it (uncached) could not
    // read it whole. A cached file is not rewritten until a load reads it.
    bool kept_unread() const { return unread_error != 0; }

private:
    // The ids asked of read_name and read_number since the file was named.
    std::vector<std::string> read_whole;
    // set_owner_keys'.
    std::vector<std::string> owner_keys;
    // The ids whose value read_number refused whole since the file was
    // named, and the values took_in_place noted.
    std::vector<std::string> refused;
    std::vector<std::pair<std::string, std::string>> stand_ins;
    // text, a line without its blanks, is a key of owner_keys' with its
    // value on its line.
    bool is_no_key(const char* text) const;
    // The value took_in_place noted for id is value.
    bool stands_in(const char* id, const char* value) const;
    // Why the file that is there could not be read (a negated errno); 0
    // when it was read, or is missing or no regular file.
    int32_t unread_error = 0;
    void note_read_whole(const char* id);

    // Writes the file anew through "<name>.tmp": fill writes the entries.
    template <class FILL>
    bool replace_file(DISK_MANAGER& folder, const char* failure, FILL fill);
    // The settings' "config" folder that folder names, made when it is
    // not there; true for any other folder, whose rewrite fails on its own
    // when it is missing.
    bool make_config_folder(DISK_MANAGER& folder);
    CONFIG_KEY* find_cached(const char* id);
    // The file opened for reading, past a UTF-8 mark; null when it cannot
    // be opened.
    TEXT_FILE* open_for_reading(DISK_MANAGER& folder) const;
};
