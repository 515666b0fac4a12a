// The download files in "downloads" and the identity that lets an archive
// cut short at one start be resumed at the next.
#include "autopatch/shared/code/download_resume.h"

#include "autopatch/shared/code/engine_lines.h"
#include "autopatch/shared/code/install_names.h"

#include "tarn_libs/modules/code/misc/crc32.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/files.h"
#include "host/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace download_files
{
    namespace
    {
        using install_names::DOWNLOAD;

        NAME name_of(const char* path, DOWNLOAD kind)
        {
            NAME name;
            std::snprintf(name.text, sizeof name.text, "%s", install_names::download_name(path, kind).c_str());
            return name;
        }

        void put_u8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }
        void put_u16(std::string& out, uint16_t value)
        {
            put_u8(out, static_cast<uint8_t>(value >> 8));
            put_u8(out, static_cast<uint8_t>(value));
        }
        void put_u32(std::string& out, uint32_t value)
        {
            put_u16(out, static_cast<uint16_t>(value >> 16));
            put_u16(out, static_cast<uint16_t>(value));
        }
        uint16_t get_u16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }
        uint32_t get_u32(const uint8_t* at) { return (uint32_t{get_u16(at)} << 16) | get_u16(at + 2); }

    }

    NAME archive_name(const char* path) { return name_of(path, DOWNLOAD::ARCHIVE); }
    NAME part_name(const char* path) { return name_of(path, DOWNLOAD::PART); }
    NAME identity_name(const char* path) { return name_of(path, DOWNLOAD::IDENTITY); }

    bool enter_downloads(DISK_MANAGER& folder)
    {
        return folder.goto_own_folder(OWN_FOLDER::DOWNLOADS);
    }

    bool enter_downloads(DISK_MANAGER& folder, std::string& problem)
    {
        return folder.goto_own_folder(OWN_FOLDER::DOWNLOADS, &problem);
    }

    IDENTITY IDENTITY::of(const ADD_ON& node)
    {
        IDENTITY identity;
        identity.type = static_cast<uint8_t>(node.type);
        identity.version = node.version;
        identity.size = node.size;
        identity.path = node.path;
        return identity;
    }

    bool IDENTITY::names(const ADD_ON& node) const
    {
        return *this == of(node);
    }

    std::string encode_identity(const IDENTITY& identity)
    {
        std::string out;
        put_u32(out, IDENTITY_MAGIC);
        put_u16(out, IDENTITY_FORMAT);
        put_u8(out, identity.type);
        put_u16(out, identity.version);
        put_u32(out, identity.size);
        put_u8(out, static_cast<uint8_t>(identity.path.size()));
        out += identity.path;
        put_u32(out, crc32_update(0, reinterpret_cast<const uint8_t*>(out.data()), out.size()));
        return out;
    }

    std::optional<IDENTITY> decode_identity(const uint8_t* bytes, size_t count)
    {
        // Every length is checked against what is there before it is used.
        if (!bytes || count < 19 || count > IDENTITY_MAX_BYTES)
            return std::nullopt;
        const size_t path_length = bytes[13];
        if (path_length == 0 || path_length >= static_cast<size_t>(ADD_ON::PATH_SIZE) || count != 18 + path_length)
            return std::nullopt;
        if (get_u32(bytes) != IDENTITY_MAGIC || get_u16(bytes + 4) != IDENTITY_FORMAT ||
            get_u32(bytes + 14 + path_length) != crc32_update(0, bytes, 14 + path_length))
            return std::nullopt;
        IDENTITY identity;
        identity.type = bytes[6];
        if (identity.type > ADD_ON::ADD_ON_TYPE_SKIN)
            return std::nullopt;
        identity.version = get_u16(bytes + 7);
        identity.size = get_u32(bytes + 9);
        identity.path.assign(reinterpret_cast<const char*>(bytes + 14), path_length);
        if (identity.path.find('\0') != std::string::npos || !ADD_ON::is_safe_path(identity.path.c_str()))
            return std::nullopt;
        return identity;
    }

    int32_t write_identity(DISK_MANAGER& downloads, const ADD_ON& node)
    {
        if (!ADD_ON::is_safe_path(node.path))
            return -EINVAL;
        const std::string bytes = encode_identity(IDENTITY::of(node));
        NAME staging = name_of(node.path, DOWNLOAD::IDENTITY_STAGING);
        NAME target = identity_name(node.path);
        downloads.remove(staging.text, 1);
        DISK_MANAGER::clear_last_failure();
        DATA_FILE* file = downloads.open_sole_data_file(staging.text, FILE_MODE_WRITE, BYTEORDER_BIG);
        if (!file)
        {
            std::string path;
            const int32_t refused = DISK_MANAGER::get_last_failure(path);
            return refused != 0 ? refused : -EIO;
        }
        const int64_t length = static_cast<int64_t>(bytes.size());
        int32_t refused = file->write_through(reinterpret_cast<const uint8_t*>(bytes.data()), length);
        if (!DISK_MANAGER::close(file) && refused == 0)
            refused = -EIO;
        // The system's refusal as it is (an append-only folder refuses the
        // rename): no full disk is guessed from it.
        DISK_MANAGER::clear_last_failure();
        if (refused == 0 && !downloads.replace_file(staging.text, target.text))
        {
            std::string path;
            refused = DISK_MANAGER::get_last_failure(path);
            if (refused == 0)
                refused = -EIO;
        }
        if (refused != 0)
            downloads.remove(staging.text, 1);
        return refused;
    }

    std::optional<IDENTITY> read_identity(DISK_MANAGER& downloads, const char* path)
    {
        NAME name = identity_name(path);
        if (!DISK_MANAGER::is_sole_file(downloads, name.text))
            return std::nullopt;
        DATA_FILE* file = downloads.open_sole_data_file(name.text, FILE_MODE_READ, BYTEORDER_BIG);
        if (!file)
            return std::nullopt;
        // One byte more than the longest identity shows a longer file.
        uint8_t bytes[IDENTITY_MAX_BYTES + 1];
        const int64_t got = file->read_data_block(bytes, sizeof bytes);
        DISK_MANAGER::close(file);
        if (got <= 0)
            return std::nullopt;
        std::optional<IDENTITY> identity = decode_identity(bytes, static_cast<size_t>(got));
        if (!identity || identity->path != path)
            return std::nullopt;
        return identity;
    }

    namespace
    {
        // The size of a plain file in the folder; -1 when it is missing, a
        // link, a folder, a pipe or the like, or a file with another hard
        // link (appending through it would write to the other file).
        int64_t plain_file_size(DISK_MANAGER& folder, const char* name)
        {
            if (!DISK_MANAGER::is_sole_file(folder, name))
                return -1;
            DM_FILE_INFO* list = nullptr;
            int32_t count = 0;
            folder.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
            int64_t size = -1;
            for (int32_t i = 0; i < count; ++i)
                if (std::strcmp(list[i].name, name) == 0)
                    size = list[i].size;
            DISK_MANAGER::free_list(list);
            return size;
        }

        // An archive with a good identity, and no more bytes than it says
        // the archive has (a size of 0 gives no bound).
        bool held_archive_checks_out(const IDENTITY& identity, int64_t held)
        {
            return held >= 0 && (identity.size == 0 || held <= int64_t{identity.size});
        }
    }

    bool resumable(DISK_MANAGER& downloads, const ADD_ON& node)
    {
        std::optional<IDENTITY> identity = read_identity(downloads, node.path);
        if (!identity || !identity->names(node))
            return false;
        NAME archive = archive_name(node.path);
        return held_archive_checks_out(*identity, plain_file_size(downloads, archive.text));
    }

    bool clear_name(DISK_MANAGER& downloads, const char* name, const std::string& purpose, std::string* problem)
    {
        return engine_lines::settle(
            install_names::clear(downloads.get_path_string(name), install_names::NAME::DOWNLOAD), purpose, problem);
    }

    bool remove_download(DISK_MANAGER& downloads, const char* path, const std::string& about, std::string* problem)
    {
        const std::string archive = "the archive of " + (about.empty() ? std::string(path) : about);
        const struct
        {
            NAME name;
            std::string purpose;
        } names[] = {
            {archive_name(path), archive},
            {part_name(path), "the part file of " + archive},
            {identity_name(path), "the identity file of " + archive},
            {name_of(path, DOWNLOAD::IDENTITY_STAGING), "the identity file's staging copy of " + archive},
        };
        bool cleared = true;
        // The first that cannot be had is the caller's to say; any other
        // is said.
        for (const auto& each : names)
            if (!clear_name(downloads, each.name.text, each.purpose, cleared ? problem : nullptr))
                cleared = false;
        return cleared;
    }

    void keep_resumable_of(DISK_MANAGER& downloads, const std::vector<const ADD_ON*>& wanted)
    {
        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        downloads.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i)
        {
            std::string path;
            DOWNLOAD kind;
            if (!install_names::read_download_name(list[i].name, path, kind) || kind != DOWNLOAD::ARCHIVE)
                continue;
            bool kept = false;
            bool asked = false;
            for (const ADD_ON* node : wanted)
            {
                asked = asked || path == node->path;
                kept = kept || (path == node->path && resumable(downloads, *node));
            }
            if (!kept)
            {
                engine_lines::tell("the archive of " + path + " kept from an earlier start is dropped: " +
                                   (asked ? "the server's version or size of it has changed"
                                          : "this run does not fetch it"));
                remove_download(downloads, path.c_str());
            }
        }
        DISK_MANAGER::free_list(list);
    }

    namespace
    {
        // Deletes name (a file, a link, or a folder with all it holds) from the
        // downloads folder and says so (install_names::clear,
        // NAME::DOWNLOADS_ENTRY); what cannot be deleted is said with the
        // system's reason: at a download's own name it is set aside as a
        // leftover in the same line, so that the download's start finds the
        // name free; anything else is left for the next start. why: what it
        // was ("" for none).
        void delete_from_downloads(DISK_MANAGER& downloads, const char* name, const std::string& why)
        {
            engine_lines::settle(
                install_names::clear(downloads.get_path_string(name), install_names::NAME::DOWNLOADS_ENTRY), why);
        }
    }

    bool keep_resumable_only(std::string& problem)
    {
        // No "temp" inside the installation: nothing is fetched at all, and
        // nothing elsewhere is taken in its place. "downloads" itself is
        // claimed by its rule: a pipe there held every start before it
        // reached a download, a file made every download fail unsaid, and
        // a link would have the clean-up delete in the folder it names.
        DISK_MANAGER downloads;
        if (!downloads.goto_own_folder(OWN_FOLDER::DOWNLOADS, &problem))
            return false;

        DM_FILE_INFO* list = nullptr;
        int32_t count = 0;
        downloads.get_dir_list(1, 1, 0, list, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i)
        {
            // A link to a folder is listed with the folders; it goes alone.
            if (DISK_MANAGER::is_link(downloads, list[i].name))
                delete_from_downloads(downloads, list[i].name, "a link");
            else
                delete_from_downloads(downloads, list[i].name, "");
        }
        DISK_MANAGER::free_list(list);

        // Only regular files of this folder's own stay: a link, a pipe, a
        // socket or a device, and a file that has another name elsewhere (a
        // hard link), go before any is opened. A pipe would hold the open,
        // and what is written through a hard link lands in the other file.
        downloads.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i)
            if (!DISK_MANAGER::is_sole_file(downloads, list[i].name))
            {
                const std::string what = host::entry_words(downloads.get_path_string(list[i].name));
                delete_from_downloads(downloads, list[i].name, what);
            }
        DISK_MANAGER::free_list(list);

        downloads.get_dir_list(0, 1, 0, list, count, nullptr, nullptr, nullptr);
        std::set<std::string> kept;
        for (int32_t i = 0; i < count; ++i)
        {
            const char* name = list[i].name;
            std::string path;
            DOWNLOAD kind;
            if (!install_names::read_download_name(name, path, kind) || kind != DOWNLOAD::ARCHIVE ||
                !DISK_MANAGER::is_sole_file(downloads, name))
                continue;
            std::optional<IDENTITY> identity = read_identity(downloads, path.c_str());
            if (identity && held_archive_checks_out(*identity, list[i].size))
            {
                kept.insert(name);
                kept.insert(identity_name(path.c_str()).text);
            }
        }
        for (int32_t i = 0; i < count; ++i)
            if (!kept.count(list[i].name))
            {
                std::string path;
                DOWNLOAD kind;
                const bool archive =
                    install_names::read_download_name(list[i].name, path, kind) && kind == DOWNLOAD::ARCHIVE;
                delete_from_downloads(downloads, list[i].name,
                                      archive ? "no archive that a download can resume from"
                                              : "no archive of a download cut short");
            }
        DISK_MANAGER::free_list(list);
        return true;
    }
}
