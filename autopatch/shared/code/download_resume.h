// The files of a download in "downloads" and what lets a cut-short archive
// be resumed at a later start: "%s.tar.gz" (the archive's bytes so far),
// "%s.tar.gz.part" (a part too large for the receive buffer) and
// "%s.tar.gz.id", which names the archive the bytes belong to (the add-on's
// path, type, version and archive size as the validation answer gave them).
//
// The identity file is outside input at the next start: every field is
// bounded and checked, and a file that does not read back exactly means
// "start the archive again".
#pragma once

#include "autopatch/shared/code/add_on.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DISK_MANAGER;

namespace download_files
{
    // Room for "%s.tar.gz.part" of the longest path.
    struct NAME
    {
        char text[ADD_ON::PATH_SIZE + 16];
    };
    NAME archive_name(const char* path);
    NAME part_name(const char* path);
    NAME identity_name(const char* path);

    // Enters "downloads" in the temporary root, claimed by its rule on
    // every entry (DISK_MANAGER::goto_own_folder: a link put there since
    // the last entry goes, never followed) and made when missing.
    bool enter_downloads(DISK_MANAGER& folder);
    // The same; when it fails, why (the entry and the system's reason).
    bool enter_downloads(DISK_MANAGER& folder, std::string& problem);

    // What an identity file records. Stored big-endian:
    //   0  u32  magic 0x41524553 ("ARES")
    //   4  u16  format 1
    //   6  u8   add-on type (0 to 2)
    //   7  u16  add-on version
    //   9  u32  archive size (the record's size)
    //  13  u8   path length n, 1 to 127
    //  14  n    path bytes (a plain folder name, ADD_ON::is_safe_path)
    //  14+n u32 CRC-32 of the bytes before it
    struct IDENTITY
    {
        uint8_t type = 0;
        uint16_t version = 0;
        uint32_t size = 0;
        std::string path;

        static IDENTITY of(const ADD_ON& node);
        bool names(const ADD_ON& node) const;
        bool operator==(const IDENTITY&) const = default;
    };
    constexpr uint32_t IDENTITY_MAGIC = 0x41524553;
    constexpr uint16_t IDENTITY_FORMAT = 1;
    constexpr size_t IDENTITY_MAX_BYTES = 18 + ADD_ON::PATH_SIZE - 1;

    std::string encode_identity(const IDENTITY& identity);
    // Empty when the bytes are not exactly one well-formed identity.
    std::optional<IDENTITY> decode_identity(const uint8_t* bytes, size_t count);

    // Writes the identity of node's archive durably (a temporary file,
    // synced and renamed). 0, or the system's refusal as a negated errno
    // (-EIO when it gave none).
    int32_t write_identity(DISK_MANAGER& downloads, const ADD_ON& node);
    // The identity beside an archive, read and checked; empty when it is
    // missing, not a plain file, damaged, or not that archive's.
    std::optional<IDENTITY> read_identity(DISK_MANAGER& downloads, const char* path);
    // The archive held for node may be resumed: its identity names node and
    // it holds no more than the archive's size.
    bool resumable(DISK_MANAGER& downloads, const ADD_ON& node);
    // Clears name, one of a download's own names in downloads, for
    // purpose ("the archive of app version 8"; install_names::clear,
    // NAME::DOWNLOAD): a file or a link there goes without a word, as the
    // download's own; a folder goes with all it holds, said. What cannot be
    // deleted whole (a folder holding one the user may not enter) is set
    // aside as "<name>.leftover" ("-2", "-3"... when taken), said with what
    // stood there and why, so that it never holds the name for good: the
    // start's clean-up (keep_resumable_only) tries again to delete it. False
    // only when it cannot be set aside either: why is in problem, for the
    // caller's stop to say, or said here when there is no problem to fill.
    bool clear_name(DISK_MANAGER& downloads, const char* name, const std::string& purpose,
                    std::string* problem = nullptr);
    // Clears the archive's names (clear_name): the archive, its part, its
    // identity and the identity's staging copy. about names the download
    // for the lines ("app version 8"; path when empty). False, with the
    // first name's problem (said here when there is none to fill, as the
    // others are), when one of them cannot be cleared.
    bool remove_download(DISK_MANAGER& downloads, const char* path, const std::string& about = std::string(),
                         std::string* problem = nullptr);

    // Removes every archive in downloads (with its part and identity) but
    // those that one of wanted's records may resume, each said
    // (engine_lines::tell).
    void keep_resumable_of(DISK_MANAGER& downloads, const std::vector<const ADD_ON*>& wanted);

    // Start-up: removes everything in "downloads" but archives whose
    // identity checks out (a link, a folder, a pipe or anything else that
    // is no regular file, a file with another hard link, a part, a stray
    // file, an archive without identity or larger than it says all go),
    // each deletion said with what it was (engine_lines::tell: the log and
    // the console). Nothing is opened before what is no regular file of
    // its own is gone. Anything but a folder where "downloads" goes (a
    // pipe, a link, never followed) is cleared as every folder name of the
    // program's own is (DISK_MANAGER::goto_own_folder: a file that holds
    // anything is set aside) and the folder made anew; the temporary folder
    // that holds it is never a link (DISK_MANAGER::goto_os_path). False
    // when that cannot be done, or when the installation has no temporary
    // folder, with why (the entry and the system's reason) in problem.
    bool keep_resumable_only(std::string& problem);
}
