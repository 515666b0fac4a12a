// Files and folders on the local file system, by absolute path (UTF-8
// bytes) or by open descriptor, in place of the original platform's file
// references, forks and special folders.
//
// Promises: every operation returns 0 or a negated errno. Reads and writes
// move the whole count (any size, retrying after interruptions and partial
// transfers) unless the end of the file or an error stops them, and say
// how much moved either way. Nothing here replaces an existing file or
// folder but file_replace_durably: creating, renaming, moving and copying
// onto a name that exists fail with -EEXIST. Listings are sorted by name,
// so they are the same on every run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace host
{
    // ---- open descriptors

    // Reads up to count bytes at the current position. done is what was
    // read; fewer than count with result 0 means the end of the file.
    int32_t file_read(int fd, void* buffer, uint64_t count, uint64_t& done);
    // Reads from the current position to the end of the file, or to limit
    // bytes, whatever size the file reports. bytes is empty on failure.
    int32_t file_read_to_end(int fd, uint64_t limit, std::string& bytes);
    // Writes count bytes at the current position. done is what was
    // written, also on failure.
    int32_t file_write(int fd, const void* buffer, uint64_t count, uint64_t& done);
    int32_t file_size(int fd, int64_t& size);
    int32_t file_tell(int fd, int64_t& position);
    // From the start of the file.
    int32_t file_seek(int fd, int64_t position);
    int32_t file_seek_to_end(int fd);
    int32_t file_truncate(int fd, int64_t length);
    // Closes; a failure to close is not reported.
    void file_close(int fd);

    enum class OPEN_MODE
    {
        READ,        // an existing file, for reading
        READ_WRITE,  // an existing file, for reading and writing
        WRITE,       // created (mode 0666 less the umask) when missing, emptied once checked
    };
    // The one door to a file that anything other than this program reads
    // or writes (links are followed): only a regular file opens. The open
    // never waits: a pipe, socket or device is refused (-EINVAL), as is a
    // folder (-EISDIR), and a refused item is never emptied or changed. A
    // pipe in a file's place would hold an open until someone opened its
    // other end. The descriptor is closed on exec.
    int32_t file_open(const std::string& path, OPEN_MODE mode, int& fd);
    // The first limit bytes of a file, all of it when it is shorter, opened
    // through file_open and read to its end whatever size it reports (the
    // kernel's /proc and /sys files report 0). A caller that must know
    // whether more follows asks for one byte more than it keeps.
    int32_t file_read_head(const std::string& path, uint64_t limit, std::string& bytes);

    enum class SOLE_MODE
    {
        READ,    // an existing file, for reading
        UPDATE,  // an existing file, for reading and writing
        WRITE,   // created (mode 0666 less the umask) when missing, emptied once checked
    };
    // Opens a file that is this path's alone, as a stdio stream ("rb",
    // "r+b" or "wb"), for folders where someone else may plant names: a
    // symbolic link is never followed (-ELOOP); a pipe, socket or device is
    // never waited on (the open does not block) and is refused (-EINVAL), as
    // is a folder (-EISDIR); a regular file with another hard link is
    // refused (-EMLINK), and a refused file is never emptied or changed.
    int32_t file_open_sole(const std::string& path, SOLE_MODE mode, FILE*& stream);
    // The same in an fopen mode, as file_open_stream takes them ("r", "w"
    // or "a", each with or without "+"; "a" appends): for a file of the
    // program's own that it writes.
    int32_t file_open_sole(const std::string& path, const char* mode, FILE*& stream);
    // file_open's door as a stdio stream, in an fopen mode: "r", "w" or
    // "a", each with or without "+" ("b" and "e" change nothing; the
    // descriptor is always closed on exec; -EINVAL for any other mode).
    // "w" and "a" create a missing file (mode 0666 less the umask) and "w"
    // empties it once it is known to be a regular file.
    int32_t file_open_stream(const std::string& path, const char* mode, FILE*& stream);

    // ---- single items

    enum class FILE_KIND
    {
        FILE,       // anything that is not a folder, a broken link included
        DIRECTORY,
    };

    // What a path that is neither a regular file nor a folder is.
    enum class SPECIAL_FILE
    {
        NONE,  // a regular file or a folder
        PIPE,
        SOCKET,
        CHARACTER_DEVICE,
        BLOCK_DEVICE,
    };

    // What a special file is, for a line that names it: "a pipe (FIFO)",
    // "a socket", "a character device" or "a block device"; "" for NONE.
    const char* special_file_words(SPECIAL_FILE kind);

    struct FILE_STATUS
    {
        FILE_KIND kind = FILE_KIND::FILE;
        bool is_link = false;  // the path itself is a symbolic link
        uint64_t size = 0;     // 0 for folders
        uint32_t mode = 0;     // permission bits
        bool regular = false;  // a regular file (not a folder, pipe, socket or device)
        SPECIAL_FILE special = SPECIAL_FILE::NONE;
        uint64_t links = 0;    // hard links to the file (names it has)
        timespec modified{};
        timespec created{};  // the birth time where the file system keeps one, else modified
    };

    // Symbolic links are followed; a link whose target is missing answers
    // for the link itself (a file).
    int32_t file_status(const std::string& path, FILE_STATUS& status);
    bool file_exists(const std::string& path);

    // Creates an empty file, or a folder (mode 0777 less the umask); -EEXIST
    // when anything of that name exists.
    int32_t file_create(const std::string& path);
    int32_t folder_create(const std::string& path);
    // Creates the folder and any missing parents with mode 0700; an
    // existing folder is success.
    int32_t folder_create_all(const std::string& path);

    // Deletes a file, a link or an empty folder.
    int32_t file_remove(const std::string& path);
    // Deletes a file, a link, or a folder with everything in it (links
    // removed, never followed); the first refusal stops it, and what was
    // not reached stays.
    int32_t file_remove_tree(const std::string& path);
    // Removes the folder at path (not a link) where it is empty: 0, or the
    // system's refusal (-ENOTEMPTY, or -EEXIST on some file systems, where
    // it holds anything).
    int32_t file_remove_empty_folder(const std::string& path);
    // Renames or moves within one file system; -EEXIST when `to` exists.
    int32_t file_rename(const std::string& from, const std::string& to);
    // Copies a file or a whole tree (folders, files, links as links, their
    // modes and modification times); -EEXIST when `to` exists. A failed copy
    // is removed again.
    int32_t file_copy(const std::string& from, const std::string& to);
    // file_rename, or across file systems a copy and then the removal of
    // the original.
    int32_t file_move(const std::string& from, const std::string& to);
    // Moves the item into the user's trash ($XDG_DATA_HOME/Trash, with its
    // .trashinfo record).
    int32_t file_trash(const std::string& path);

    // The one call here that replaces: publishes a finished staging file
    // over target so that after a crash target holds its old content or
    // the new, never a part. staging (a regular file, not a link, beside
    // target) is synced, renamed over target and the folder synced. A file
    // replaced hands on its permission bits, and its owner and group where
    // this process may set them (as root); a group that cannot be kept is
    // granted what everyone is. A new file, or one where a link stood, has
    // the staging file's mode. On failure staging is removed and target
    // left as it was.
    int32_t file_replace_durably(const std::string& staging, const std::string& target);
    // Makes what was renamed, made or removed in the folder at path reach
    // the disk (its entries; not the files' data).
    int32_t folder_sync(const std::string& path);
    // Whether the entry at path (a link itself, not followed) can be
    // renamed or removed as far as a look can tell: -EPERM where it is
    // immutable or append-only (chattr), -EBUSY where a file system is
    // mounted on it, else 0 (also where nothing is there). For a caller
    // that must know before it starts a long task that ends in a rename.
    int32_t file_held_in_place(const std::string& path);
    // Whether entries can be made, renamed and removed in the folder at
    // path (followed where it is a link: the folder they would be in) as
    // far as a look can tell, for a caller that must know before a long
    // task that ends in such changes: 0, or the refusal the changes would
    // meet with why in words ("it is append-only: entries can be made in
    // it, but none renamed or removed"): -EPERM where the folder is
    // immutable or append-only (chattr), -EROFS on a file system mounted
    // read-only, -EACCES where this process may not write into it, or the
    // system's refusal of the look.
    int32_t folder_changes_allowed(const std::string& path, std::string& why);

    // ---- the names the program makes for itself

    // What stands at path, in the words every line that names an entry
    // uses: "a file", "a file with another name elsewhere (a hard link)",
    // "a pipe (FIFO)" and the other special files' words, "an empty
    // folder", "a folder holding 2 items", "a folder that cannot be read",
    // "a link to /x" ("a link to /x, which does not exist" where it leads
    // to nothing); "" when nothing is there. AT_THE_NAME says a link as a
    // link; THROUGH_LINKS says what a link leads to, as an open that follows
    // it meets it (a link to nothing is still said as the link).
    enum class LOOK
    {
        AT_THE_NAME,
        THROUGH_LINKS,
    };
    std::string entry_words(const std::string& path, LOOK look = LOOK::AT_THE_NAME);
    // What path is where a folder was looked for: "<path> is missing" when
    // nothing is there, else "<path> is <entry_words>, not a folder".
    std::string not_a_folder_words(const std::string& path, LOOK look = LOOK::AT_THE_NAME);
    // entry_words' words where the sentence goes on after them: a clause
    // they end with (", which does not exist") is closed with a comma.
    std::string entry_words_then(const std::string& words);

    // Where a person's entry that holds anything is kept when the program
    // needs its name: "<path>.moved-aside", the first name tried
    // (file_rename_to_free_name takes "-2"... when it is taken). The one
    // place such a name is made.
    std::string moved_aside_name(const std::string& path);

    // ---- the words of a clearing

    // The one wording of what went from a name the program needs, and of
    // why something there could not go: every such line and cause (the
    // engine's, the disk manager's, the starter's, NAME_CLEARED::line)
    // is made of these.
    // "<what> stood where <purpose> goes" (what as entry_words says it).
    std::string stood_where_words(const std::string& what, const std::string& purpose);
    // "deleted <path>: <why>" ("deleted <path>" without a why).
    std::string deleted_words(const std::string& path, const std::string& why);
    // "moved <path> aside to <to>: <why>".
    std::string moved_aside_words(const std::string& path, const std::string& to, const std::string& why);
    // What a refusal kept from being done to an entry in the way.
    enum class NOT_DONE
    {
        CLEARED,    // neither deleted nor moved aside
        SET_ASIDE,  // a person's entry, which is only ever moved aside
    };
    // "<standing>, in the way of <purpose>, and cannot be cleared: <the
    // system's reason>" ("... cannot be set aside: ..."); standing says
    // what stands there ("<path> is a folder holding 1 item").
    std::string in_the_way_words(const std::string& standing, const std::string& purpose, int32_t refusal,
                                 NOT_DONE not_done = NOT_DONE::CLEARED);

    // What a name the program makes for itself is used for, and so what
    // may stay there when the program claims it.
    enum class NAME_USE
    {
        FILE,           // a file it writes: only a regular file with no other name that it may write stays
        LOCK,           // a file it locks and never writes: any regular file stays
        FOLDER,         // a folder it keeps and installs into: a folder, or a link to one, stays
        FOLDER_ITSELF,  // a folder it deletes in or writes settings into: only the folder itself stays
        SCRATCH,        // a file or folder it makes anew: nothing stays
        SET_ASIDE,      // a name it needs where a person's entry stands: nothing stays, nothing that holds anything is lost
    };
    // What stood at such a name and where it went, for the line that says so.
    struct NAME_CLEARED
    {
        // entry_words' words, or "a file owned by root, mode 0600, that
        // cannot be opened for writing"; "" when nothing went.
        std::string what;
        std::string moved_to;  // the path what was kept went to; "" when deleted
        // "deleted <path>: <what> stood where <purpose> goes", or "moved
        // <path> aside to <moved_to>: ..." (the words of a clearing,
        // above); "" when nothing went.
        std::string line(const std::string& path, const std::string& purpose) const;
    };
    // Claims path for its use: what may not stay there goes, never followed
    // (a link is removed, not what it names). Where a file goes, a regular
    // file that this process may not open for writing goes too (the name
    // and its folder are the user's: it can be deleted where it cannot be
    // opened), and the words name its owner and mode; an empty folder is
    // removed and a folder that holds anything is moved aside beside it
    // (to the first free of moved_aside_name, "<name>.moved-aside-2" ...
    // "-1000"; -EEXIST when none is), never deleted: nothing a person
    // put there is lost. Where a folder goes (one rule for every folder
    // name): a folder stays, and with FOLDER a link to one (a person's
    // folder on another disk); a regular file that holds anything is moved
    // aside the same way (it may hold what someone wrote); an empty file, a
    // pipe, socket or device and any other link go. A scratch name loses
    // whatever stands there, a whole tree included. Where what stands is
    // not the program's (SET_ASIDE), a folder or a file that holds anything
    // is moved aside as above, and an empty one, a link or a pipe goes.
    // 0 when the name is free
    // or holds what may stay; the system's refusal otherwise, with
    // cleared.what set.
    int32_t file_claim_name(const std::string& path, NAME_USE use, NAME_CLEARED& cleared);
    // Moves from to the first free of base, "<base>-2" ... "<base>-1000"
    // (-EEXIST when none is), the one rule of such names (file_claim_name's
    // moved-aside names are moved_aside_name and on); to is where it went.
    int32_t file_rename_to_free_name(const std::string& from, const std::string& base, std::string& to);
    // Keeps the regular file at path (not a link: -EINVAL) under a second
    // name beside it, the first free of file_claim_name's moved-aside
    // names (-EEXIST when none is), in kept_at: path still names it, so
    // that file_replace_durably, replacing it, hands its mode and owner on
    // to the new file, and the old one lives on whole at kept_at.
    int32_t file_keep_aside(const std::string& path, std::string& kept_at);
    // Whose the entry at path is (a link itself, not followed), for a line
    // that names a file the program cannot use: "owned by root, mode 0600"
    // (the user's name where the system has one, else "user <number>"); ""
    // when nothing is there.
    std::string file_owner_and_mode(const std::string& path);
    // False only where this process may not open the file at path (not
    // followed) for writing by its rights (another user's, as a run under
    // sudo leaves it, or one whose mode was taken away); decided by the
    // process's rights, never by opening it: a read-only file system or an
    // immutable file is none of that.
    bool file_writable(const std::string& path);

    int32_t file_set_mode(const std::string& path, uint32_t mode);
    int32_t file_set_modified(const std::string& path, const timespec& when);

    // The names in a folder (without "." and ".."), sorted byte-wise.
    int32_t folder_list(const std::string& path, std::vector<std::string>& names);

    // The room this user may still fill on the file system that holds path
    // (the space left to unprivileged writers), and a number that tells
    // that file system apart from the others mounted now.
    struct FILE_SYSTEM_SPACE
    {
        uint64_t available = 0;
        uint64_t id = 0;
    };
    int32_t file_system_space(const std::string& path, FILE_SYSTEM_SPACE& space);

    // ---- the process and the user

    int32_t current_folder(std::string& path);
    // The absolute path of the running executable.
    int32_t executable_path(std::string& path);
    std::string machine_name();
    // $HOME, else the password database's home folder.
    std::string home_folder();

    enum class USER_FOLDER
    {
        CACHE,             // ${XDG_CACHE_HOME:-~/.cache}
        DOCUMENTS,         // XDG_DOCUMENTS_DIR (user-dirs.dirs), else ~/Documents
        LOGS,              // ${XDG_STATE_HOME:-~/.local/state}/log
        PICTURES,          // XDG_PICTURES_DIR (user-dirs.dirs), else ~/Pictures
        PREFERENCES,       // ${XDG_CONFIG_HOME:-~/.config}
        SHARED_DOCUMENTS,  // ${XDG_DATA_HOME:-~/.local/share}
        TEMPORARY,         // $TMPDIR, else /tmp
    };
    // The folder's path; with create, a missing folder is made (mode 0700)
    // and the result tells whether that worked.
    int32_t user_folder(USER_FOLDER which, bool create, std::string& path);
}
