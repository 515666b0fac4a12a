// DISK_MANAGER: a handle on one folder. It moves between the five root
// folders of the system, down into named sub-folders and up to parents,
// lists folders, opens text and data files, and copies, moves and deletes
// files and folder trees. Used on one thread at a time; copied by value.
//
// On this platform a location is the folder's canonical absolute path. A
// name given to the single-item operations is one plain name of the current
// folder: "", ".", ".." and names holding '/' are refused, so names taken
// from settings or downloaded data cannot leave their folder.
#pragma once

#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/file_mode.h"

#include "host/files.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class DATA_FILE;
class TEXT_FILE;
struct DM_FILE_INFO;

enum FOLDER_ID : int
{
    FOLDER_BASE = 0,              // "$BASE": the program's folder
    FOLDER_APPLICATION_DATA = 1,  // "$APPDATA": the first "data" folder at or above the base
    FOLDER_USER_DATA = 2,         // "$USERDATA": the user's documents folder of the application
    FOLDER_TEMPORARY = 3,         // "$TEMP": the installation's per-user temporary folder
    FOLDER_ADD_ONS = 4            // "$ADD_ONS": the installation's per-user add-ons folder
};

// The folders the programs make for themselves. Each is declared once
// (own_folders.cpp) with its name, where it lies, whether a link at its
// name is followed or goes, what a link to nothing there means, and the
// words that say what it is for; every
// one is made and entered through DISK_MANAGER::claim_own_folder, which
// clears what stands at the name by the one folder rule and tells it.
enum class OWN_FOLDER : uint8_t
{
    INSTALLATION,     // a part of the per-user installation's path: "Halvercroft", the application, the cluster
    TEMPORARY,        // "temp" in the installation
    ADD_ONS,          // "add_ons" in the installation
    USER_DATA,        // a part of the application's documents folder: "Halvercroft", the application
    DOWNLOADS,        // "downloads" in "temp"
    CLIENT_VERSIONS,  // "client" in "add_ons"
    SKINS,            // "skins" in "add_ons"
    COMPONENTS,       // a composite add-on's folder, named after it
    ADD_ON,           // an add-on's own install folder (claimed only: the unpacked one takes its place)
    SKIN,             // a skin's own folder, made when the skin is built from its sources
    SETTINGS,         // "config" in a data folder
    LOG,              // a part of the log's folder below the state home: "Halvercroft", the application, the cluster
    COPY,             // a folder the starter copies into the installation
    PATH,             // a folder of a macro path made on request ("$APPDATA/debug")
};

class DISK_MANAGER : public DATA_DEVICE_CLIENT
{
public:
    static constexpr int LOCATION_SIZE = 2048;
    static constexpr int SERIALISED_SIZE = 1 + LOCATION_SIZE;
    // The longest folder path a manager holds, in bytes. A deeper folder
    // is never entered, nor its path cut to fit: where one is met, that is
    // kept (get_last_failure: File name too long) and told once
    // (set_refusal_teller) in too_long_words'. Paths of the files in a
    // folder (get_path_string) are whole, however long.
    static constexpr size_t LONGEST_LOCATION = LOCATION_SIZE - 1;
    // "<path> is too long to use: 2052 bytes, more than 2047".
    static std::string too_long_words(const std::string& path);
    // Why a folder at path could not be entered, for the line that names
    // it: too long to hold (too_long_words), else what stands there
    // (host::not_a_folder_words: "... is a file, not a folder"). A folder
    // too long to hold is there and is one: said as it stood, it read
    // "... is an empty folder, not a folder".
    static std::string not_a_folder_words(const std::string& path, host::LOOK look = host::LOOK::AT_THE_NAME);

    // Root folder 4 is the "add_ons" folder beside the base folder.
    static uint8_t use_local_add_ons_path;

    DISK_MANAGER();
    DISK_MANAGER(const DISK_MANAGER& other) = default;
    DISK_MANAGER& operator=(const DISK_MANAGER& other) = default;
    virtual ~DISK_MANAGER() = default;

    bool operator==(const DISK_MANAGER& other) const;

    // ---- root folders and macro paths

    // Moves to a root folder; false (and the manager in the base folder)
    // when it cannot be had. The per-user folders (2, 3, 4) are found
    // inside the installation only: no walk or fall-back makes, writes or
    // deletes anything elsewhere. An unknown id ends the program.
    bool goto_path(FOLDER_ID id);
    // Why the last look-up of root folder id on any thread found nothing
    // ("<path> is a link to /mnt/g/add_ons, which does not exist: ..."),
    // for a line or a cause that says so; "" after one that worked. Each
    // reason of the installation's folders is also told once
    // (set_refusal_teller) when it is met, or held (hold_root_lines).
    static std::string root_problem(FOLDER_ID id);
    // For a program whose stop names an installation's folder that cannot
    // be had in its cause: the lines of such folders are held from now on,
    // and said by say_held_root_lines where that cause does not say them,
    // so that the log says each once.
    static void hold_root_lines();
    // Tells the lines held (once each) but those whose words cause holds;
    // later lines are told as they are met.
    static void say_held_root_lines(const std::string& cause);
    // goto_path for a look: the per-user folders only where they stand
    // already, nothing made, cleared or told (a link entered only where
    // its folder's rule follows links). Naming a folder needs no more: it
    // cannot lie in a root that is not there.
    bool look_up_path(FOLDER_ID id);
    // "$APPDATA/debug" and the like; false when a name could not be
    // entered (the walk goes on) or the path has no macro (base folder).
    // A root that cannot be had fails the path at once: the manager is in
    // the base folder, nothing below it entered or made, and
    // root_problem says why. With create, each missing folder is made
    // through claim_own_folder (OWN_FOLDER::PATH).
    bool set_relative_path(const char* path, uint8_t create);
    // "../" steps, then names split at ':', '/' and '\' (path is changed); with
    // create, each missing folder is made as set_relative_path makes it.
    bool navigate_to_relative_path(char* path, uint8_t create);
    void move_to_top();
    // The macro path of the current folder into out (2048 bytes).
    void get_relative_path(char* out) const;
    // The same for folder, which moves up as it works (pass a copy).
    void calc_relative_path(char* out, DISK_MANAGER& folder) const;
    // ':' '/' '\' '"' '*' '?' '<' '>' '|' become '_', in place.
    void convert_illegal_chars(char* name) const;

    // ---- files and listings

    // Null when the file cannot be opened as asked, and for a data file
    // read or appended with BYTEORDER_FROM_FILE whose header byte is neither
    // 0 nor 1. The name is passed through open_file, which changes illegal
    // characters in it.
    TEXT_FILE* open_text_file(char* name, FILE_MODE mode, uint8_t unicode);
    DATA_FILE* open_data_file(char* name, FILE_MODE mode, BYTEORDER_TYPE order);
    // open_data_file for a folder where others may plant names (the
    // downloads): only a regular file that has no other name is opened. A
    // link, a pipe (never waited on), a device or socket, a folder, and a
    // file with another hard link give null and are left as they are.
    DATA_FILE* open_sole_data_file(char* name, FILE_MODE mode, BYTEORDER_TYPE order);
    // Publishes the finished file staging_name of this folder as name,
    // replacing it so that a crash leaves the old file or the new one,
    // never a part (host::file_replace_durably, which hands on the
    // replaced file's mode, and as root its owner). The writer closes the
    // staging file first. Illegal characters in both names are changed as
    // open_file changes them. On failure the staging file is removed and
    // name stays as it was. The one call here that replaces a file: for
    // records that are rewritten whole ("add_ons.bin", settings files).
    // A link at name is replaced, never followed, and that is told
    // (set_refusal_teller): "replaced <path>: a link to /x stood where the
    // file goes; what it names is left as it is". A folder there stays,
    // and the replace fails. A failure is kept (get_last_failure).
    bool replace_file(const char* staging_name, const char* name);
    // Deletes the file object and clears the pointer. For a data file,
    // false when bytes it still held could not be written.
    static void close(TEXT_FILE*& file);
    static bool close(DATA_FILE*& file);

    // Sub-folders (folders 1) or files (0) of the current folder, sorted by
    // name (case-insensitive, then byte-wise). Free with free_list.
    void get_dir_list(uint8_t folders, uint8_t include_hidden, uint8_t append, DM_FILE_INFO*& list, int32_t& count,
                      const char* suffix, void (*grow_callback)(void*), void* user_data);
    static void free_list(DM_FILE_INFO*& list);
    static void sort_file_list_by_name(DM_FILE_INFO* list, int32_t count);
    static void sort_list_by_date(DM_FILE_INFO* list, int32_t count);
    // Modification time of a file of folder in seconds since 1970; 0 when
    // there is none (folders and hidden names are never found).
    static uint64_t get_file_date(DISK_MANAGER& folder, const char* name);

    // ---- trees (the managers are copies: the caller's do not move)

    // Deletes the sub-folder name of folder with everything in it. Links
    // are removed, never followed.
    static bool delete_tree(DISK_MANAGER folder, const char* name);
    // Asked of each file (a link counts as one) before copy_item or
    // copy_tree copies it into to: true leaves what stands at name in to
    // as it is.
    using KEEP_FILE = std::function<bool(DISK_MANAGER& to, const char* name)>;
    // Copies the item name of from into to under the same name: a file
    // with its mode (copy), a link as a link, a folder with everything in
    // it. The names copied into are the program's own, and what stands
    // there is cleared as claim_name clears (each clearing told):
    // where a file goes, as host::NAME_USE::FILE clears it (a folder that holds
    // anything is moved aside, never deleted), a file of its own then
    // replaced; where a folder goes, as claim_own_folder with
    // OWN_FOLDER::COPY clears it (a folder stays and is copied into, a
    // file holding anything is moved aside, a link or a pipe goes).
    // Nothing in to is
    // written through a link. What is copied is read by its whole path,
    // however deep: a folder below from too long for a manager to hold is
    // copied as any other, nothing said of its length. Stops at the first
    // failure: false, and problem (when given) names the item that failed
    // and the system's reason.
    static bool copy_item(DISK_MANAGER from, DISK_MANAGER to, const char* name, std::string* problem = nullptr,
                          const KEEP_FILE& keep = nullptr);
    // copy_item for everything inside from: the files, then the folders.
    static bool copy_tree(DISK_MANAGER from, DISK_MANAGER to, std::string* problem = nullptr,
                          const KEEP_FILE& keep = nullptr);

    // ---- saved form: 0xFF, then the macro path in 2048 bytes

    bool get_from_data_device(DATA_DEVICE const& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;
    // The confined reader, for records in files that come from outside or
    // that outside files can reach (a skin's files, the image cache):
    // the saved folder must be root or lie inside it, links resolved.
    // Anything else (another folder on the disk, a link leading out, the
    // native form, a folder no longer there) is refused as unreadable:
    // false, the device's error flag set and this manager left as it was.
    // Give the narrowest root the record may name: the skin's folder for
    // a skin, "$APPDATA" for the image cache.
    bool get_from_data_device_inside(DATA_DEVICE const& device, const DISK_MANAGER& root);
    // This folder is root or lies inside it.
    bool is_inside(const DISK_MANAGER& root) const;
    // This folder is inside one of roots; any folder is when roots is
    // empty (nothing confines it).
    bool is_confined_to(const std::vector<DISK_MANAGER>& roots) const;

    // ---- the platform half

    // Enters the program's folder; false, in "/", when its path is too
    // long to hold (told as enter tells it).
    bool get_base_dir();
    // The program's folder as the system names it, however long; "/"
    // where it cannot be read.
    static std::string base_folder_path();
    // The per-user folder of id 2, 3 or 4 (whitelisted parts are created).
    bool goto_os_path(FOLDER_ID id);
    // Enters the child folder name (a link to a folder is entered at its
    // target), creating it when create is set and nothing of that name
    // exists. With full_path, name is an absolute path to walk.
    bool move_down(const char* name, uint8_t create, uint8_t full_path);
    bool move_up();
    // The folder's path, with "/" and name appended (per-thread buffer,
    // valid until the thread's next call), never cut: "" for a path longer
    // than the system takes.
    const char* get_path_string(const char* name) const;
    // The last component of the folder's path (per-thread buffer).
    const char* get_directory_name() const;
    static bool file_exists(DISK_MANAGER& folder, const char* name);
    // The item name of folder is a symbolic link.
    static bool is_link(DISK_MANAGER& folder, const char* name);
    // The item name of folder is a link whose target is not there (a
    // folder on a disk that is not mounted).
    static bool is_link_to_nothing(DISK_MANAGER& folder, const char* name);
    // The item name of folder is a regular file (not a link to one) with
    // no other hard link: what open_sole_data_file opens.
    static bool is_sole_file(DISK_MANAGER& folder, const char* name);
    // The item name of folder is a regular file, or a link to one: what
    // open_file opens.
    static bool is_regular_file(DISK_MANAGER& folder, const char* name);
    bool validate_path(const char* path) const;
    bool set_path(const char* path);
    // 0 when the empty sub-folder was removed, -1 otherwise.
    int rmdir(const char* name);
    // A locked file (no write permission) is deleted only with force. The
    // mode of a file that has other names (hard links) is never changed:
    // it is shared with them.
    bool remove(const char* name, uint8_t force);
    // Never replaces an item of new_name in to; a locked item is not moved.
    bool move(const char* name, DISK_MANAGER& to, const char* new_name);
    // Copies the item name into to as new_name, under a name of its own
    // first, then put in place: a failed copy leaves to as it was. What
    // stands at new_name goes as claim_name with host::NAME_USE::FILE clears
    // it (told; a folder that holds anything is moved aside), and a file
    // of its own there is replaced. On failure, problem (when given) names
    // the item and the system's reason.
    bool copy(const char* name, DISK_MANAGER& to, const char* new_name, std::string* problem = nullptr);
    // A stream as fopen in mode gives one; "w", "wb" and "r+b" create a
    // missing file, "r", "rb" and "a+" do not. Illegal characters in name
    // are changed in place. Only a regular file opens, and the open never
    // waits. To read ("r", "rb"), links are followed, and a pipe, socket,
    // device or folder of that name gives null, is left as it is and is
    // told (set_refusal_teller). To write (any other mode), the name is the
    // program's own: what stands there but a regular file with no other
    // name is cleared first (claim_name with host::NAME_USE::FILE, told), and
    // a link is never followed.
    FILE* open_file(char* name, const char* mode);
    // open_file for open_sole_data_file.
    FILE* open_sole_file(char* name, FILE_MODE mode);
    static bool set_is_read_only(DISK_MANAGER& folder, const char* name, uint8_t locked);
    bool is_read_only(DISK_MANAGER& folder, const char* name) const;
    bool get_special_os_folder_list(DM_FILE_INFO*& list, int32_t& count);
    // One volume: drive 0 is "/".
    int16_t get_drive_count() const;
    const char* get_drive_name(int16_t drive) const;
    bool change_to_drive(int16_t drive);
    int16_t get_current_drive() const;

    // One plain name of a folder: not empty, ".", ".." or holding '/', and
    // at most 255 bytes. Names from settings pass this before they are used.
    static bool is_plain_name(const char* name);

    // The last refusal of the system met on this thread by making a folder
    // (move_down with create), opening a file, moving or removing: its
    // negated errno and the path, or 0 and "" when none since
    // clear_last_failure. For messages that name the system's reason.
    static int32_t get_last_failure(std::string& path);
    static void clear_last_failure();

    // Told of an item open_file refused for being no regular file: one line
    // without a line end, "refused <path>: it is a pipe (FIFO), not a
    // regular file", each line once until the teller is set again; and of
    // each item claim_name cleared, every time. A program's log takes
    // it; with no teller (null) the line goes to the console. Called on
    // the thread that opened or cleared.
    using REFUSAL_TELLER = void (*)(const char* line);
    static void set_refusal_teller(REFUSAL_TELLER teller);
    // Tells that path (absolute) was refused for being no regular file, in
    // the line open_file tells; nothing when it is one or is not there.
    // For readers that open by path through host::file_open's door.
    static void tell_refused(const char* path);
    // Tells why a file that is there could not be read, for a reader that
    // counts it as missing: "refused <path>: it cannot be read (Permission
    // denied)", once, as tell_refused tells; tell_refused's line for an
    // item that is no regular file (result -EINVAL or -EISDIR); nothing
    // for 0 or -ENOENT.
    static void tell_unread(const char* path, int32_t result);

    // Claims the name `name` of this folder, one the program makes for
    // itself, for its use (host::file_claim_name, whose NAME_USE says what
    // may stay): a link goes (never what it names), as do a pipe, socket or
    // device; where a file goes, a file with another name goes (the other
    // name keeps it), as does one this process may not open for writing
    // (said with its owner and mode), an empty folder is removed and one
    // that holds anything is moved aside to "<name>.moved-aside"; where a
    // folder goes, a file is moved aside the same way (it may hold what
    // someone wrote); a scratch name loses whatever stands there, a whole
    // tree included.
    // What went is told (set_refusal_teller): "deleted <path>: a link to
    // /x stood where <purpose> goes" (purpose null: "a file of this
    // program's own"). False when the name is no plain name or what stands
    // there cannot be cleared: the failure is kept (get_last_failure) and
    // problem (when given) names the entry, what it stands in the way of,
    // and the system's reason.
    bool claim_name(const char* name, host::NAME_USE use, const char* purpose, std::string* problem = nullptr);
    // The one way into a folder the program makes for itself: the name
    // (null: the table's own name for which; a folder named after
    // something, such as a composite or a skin, is given) is claimed by
    // which's rule, the folder made when missing and entered. A folder
    // there stays, and a link to one where the rule follows links; a file
    // that holds anything is moved aside, never deleted; anything else
    // goes. What went is told as claim_name tells it, in the table's
    // words (about: what the folder is named after, where they name it;
    // the name when null). False, this manager where it stood, when the
    // name cannot be cleared or the folder made: problem (when given)
    // names the entry and the system's reason.
    bool claim_own_folder(OWN_FOLDER which, const char* name = nullptr, std::string* problem = nullptr,
                          const char* about = nullptr);
    // Enters the folder which (name as above) where it stands, never
    // making or clearing anything: for a look. A link there is entered
    // only where which's rule follows links. On failure problem (when
    // given) says what stands there, as own_folder_unmounted where it
    // does.
    bool enter_own_folder(OWN_FOLDER which, const char* name = nullptr, std::string* problem = nullptr);
    // The same for a folder the program replaces rather than enters (an
    // add-on's install folder): a folder there stays for the caller to
    // replace; what is no folder is cleared by which's rule. Nothing is
    // made.
    bool claim_own_name(OWN_FOLDER which, const char* name, std::string* problem = nullptr,
                        const char* about = nullptr);
    // A folder of the installation that lies at a fixed place below a
    // root (DOWNLOADS, CLIENT_VERSIONS, SKINS), from wherever this manager
    // is: the root looked up, then the folder claimed as claim_own_folder
    // does. False when the root cannot be had (this manager in the base
    // folder, problem giving the root's reason) or the folder cannot be
    // made (this manager at the root).
    bool goto_own_folder(OWN_FOLDER which, std::string* problem = nullptr);
    // A link to nothing at which's name (name as above) where its row
    // takes that for a disk that is not mounted (the folders of the
    // game's data): the four calls above fail on it, keep the link and
    // make nothing. True then, with problem (when given) "<path> is a
    // link to /x, which does not exist: the folder it leads to is not
    // there (is its disk mounted?), and nothing is made in its place".
    bool own_folder_unmounted(OWN_FOLDER which, const char* name = nullptr, std::string* problem = nullptr);
    // The words that say what which is for ("the downloads folder", "the
    // folder of the skin viredudi"), with about where they name what the
    // folder is for.
    static std::string own_folder_purpose(OWN_FOLDER which, const char* about = nullptr);
    // The folder's own name ("downloads"); null where the caller names it.
    static const char* own_folder_name(OWN_FOLDER which);

    // Test seam: the base folder in place of the executable's folder (null
    // puts the real one back).
    static void set_base_folder_for_tests(const char* path);

    char location[LOCATION_SIZE];

private:
    // One entry found by list_folder, small enough to sort cheaply.
    struct LISTED
    {
        std::string name;
        uint32_t size;
        uint32_t date[2];
    };
    // The enumeration under get_dir_list: the entries that pass the
    // filters, in no particular order.
    void list_folder(uint8_t folders, uint8_t include_hidden, const char* suffix, std::vector<LISTED>& found) const;
    // The same for the folder at path, however long.
    static void list_folder_at(const std::string& path, uint8_t folders, uint8_t include_hidden, const char* suffix,
                               std::vector<LISTED>& found);
    // copy for the item at source, a whole path however long.
    static bool copy_from(const std::string& source, DISK_MANAGER& to, const char* new_name, std::string* problem);
    // copy_item for the item at source, and copy_tree for the folder at
    // source: the walk by whole paths under both.
    static bool copy_entry(const std::string& source, DISK_MANAGER& to, const char* name, std::string* problem,
                           const KEEP_FILE& keep);
    static bool copy_entries(const std::string& source, DISK_MANAGER& to, std::string* problem,
                             const KEEP_FILE& keep);
    bool enter(const std::string& path);
    std::string item_path(const char* name) const;
    // open_file's half for the modes that write.
    FILE* open_file_to_write(const std::string& path, const char* mode);
    // goto_os_path's walk; false with why in problem. Without make, only
    // a look (look_up_path): nothing is made, cleared or kept for later.
    bool find_os_path(FOLDER_ID id, std::string& problem, bool make = true);
    // Keeps why a look-up of id found nothing ("" when it worked) for
    // root_problem, and tells it once.
    static void note_root_problem(FOLDER_ID id, const std::string& problem);
    // Keeps path's "File name too long" for get_last_failure: a folder
    // met that is deeper than a manager holds.
    static void note_too_long(const std::string& path);
    // Claims name with use, makes the folder when missing and enters it:
    // claim_own_folder's work, for the table's rule.
    bool claim_folder(const char* name, host::NAME_USE use, const char* purpose, std::string* problem);
};

struct DM_FILE_INFO
{
    // Sizes of 4 GB or more read as 0xFFFFFFFF.
    const char* get_size_string() const;
    static const char* get_size_string(int64_t bytes);
    const char* get_date_string() const;
    uint64_t get_date() const { return (uint64_t{date[0]} << 32) | date[1]; }

    DISK_MANAGER folder;
    char name[256];
    char display_name[100];
    uint8_t is_folder;
    uint8_t hidden;
    uint8_t spare;
    uint32_t size;
    uint32_t date[2];  // seconds since 1970: high word, low word
};
