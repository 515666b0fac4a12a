// The install's names and its mark: made, read and judged in one place.
#include "autopatch/shared/code/install_names.h"

#include "host/files.h"
#include "host/log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace install_names
{
    namespace
    {
        constexpr const char* CLIENT_PREFIX = "app_";
        constexpr const char* STAGING_SUFFIX = ".staging";
        constexpr const char* OLD_SUFFIX = ".old";
        constexpr const char* LEFTOVER_SUFFIX = ".leftover";

        struct DOWNLOAD_SUFFIX
        {
            DOWNLOAD kind;
            const char* suffix;
        };
        // Longest first: "x.tar.gz.id.tmp" is read as the identity's staging
        // copy, never as the archive of "x.tar.gz.id".
        constexpr DOWNLOAD_SUFFIX DOWNLOAD_SUFFIXES[] = {
            {DOWNLOAD::IDENTITY_STAGING, ".tar.gz.id.tmp"},
            {DOWNLOAD::IDENTITY, ".tar.gz.id"},
            {DOWNLOAD::PART, ".tar.gz.part"},
            {DOWNLOAD::ARCHIVE, ".tar.gz"},
        };

        bool ends_with(const std::string& text, const char* suffix)
        {
            const size_t length = std::strlen(suffix);
            return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
        }

        // ".<own><suffix>": true, with <own>, when entry is that for suffix.
        bool read_side_name(const std::string& entry, const char* suffix, std::string& own)
        {
            const size_t length = std::strlen(suffix);
            if (entry.size() <= length + 1 || entry[0] != '.' || !ends_with(entry, suffix))
                return false;
            own.assign(entry, 1, entry.size() - length - 1);
            return true;
        }

        std::string mark_line(const OWNER& owner)
        {
            return std::to_string(owner.type) + " " + std::to_string(unsigned{owner.version}) + " " + owner.path + "\n";
        }

        // What a mark names.
        struct MARK
        {
            uint32_t type = 0;
            uint16_t version = 0;
            std::string path;
        };
        // False when text is no mark the install writes: one whole line.
        bool parse_mark(const std::string& text, MARK& mark)
        {
            unsigned type = 0, version = 0;
            int used = 0;
            if (text.empty() || text.back() != '\n' ||
                std::sscanf(text.c_str(), "%u %u %n", &type, &version, &used) != 2 || used <= 0 || version > 0xFFFF)
                return false;
            mark.type = type;
            mark.version = static_cast<uint16_t>(version);
            mark.path = text.substr(static_cast<size_t>(used), text.size() - static_cast<size_t>(used) - 1);
            return !mark.path.empty() && mark.path.find('\n') == std::string::npos;
        }

        // What the mark in a folder says of owner.
        enum class MARK_STATE
        {
            OWNERS,      // whole, and owner's
            OTHERS,      // whole, and another add-on's or version's: a copy of another install
            NONE,        // nothing at its name
            CUT,         // empty, or the first bytes of owner's own line: a write of it cut short
            UNFINISHED,  // something else at its name that is no whole mark: damaged, unreadable, no file
        };
        MARK_STATE read_mark(const std::string& folder, const OWNER& owner, std::string& words)
        {
            const std::string mark_path = folder + "/" + MARK_FILE_NAME;
            host::FILE_STATUS status;
            if (host::file_status(mark_path, status) != 0)
            {
                words = "it holds no mark of the install";
                return MARK_STATE::NONE;
            }
            // The mark is a file of its own in the folder, never a link.
            std::string text;
            const int32_t read =
                status.is_link || !status.regular ? -EINVAL : host::file_read_head(mark_path, 512, text);
            MARK mark;
            if (read != 0 && read != -EINVAL)
            {
                words = "its mark " + mark_path + " cannot be read: " + host::error_text(read);
                return MARK_STATE::UNFINISHED;
            }
            if (read != 0 || !parse_mark(text, mark))
            {
                words = "its mark " + mark_path + " is no mark the install writes";
                // Only the install writes its own line there, and only a
                // cut write leaves the first bytes of it (an empty file
                // too): no copy a person makes does.
                const std::string line = mark_line(owner);
                return read == 0 && text.size() < line.size() && line.compare(0, text.size(), text) == 0
                           ? MARK_STATE::CUT
                           : MARK_STATE::UNFINISHED;
            }
            if (mark.type == owner.type && mark.path == owner.path && (!owner.versioned || mark.version == owner.version))
                return MARK_STATE::OWNERS;
            words = "it holds the mark of " + mark.path +
                    (owner.versioned ? " version " + std::to_string(unsigned{mark.version}) : std::string()) +
                    ": a copy of another install";
            return MARK_STATE::OTHERS;
        }

        // The folder holds nothing but the mark's own names: the install
        // made it and was cut before its mark was whole, or before anything
        // else was put there.
        bool holds_only_mark_names(const std::string& folder)
        {
            std::vector<std::string> names;
            if (host::folder_list(folder, names) != 0)
                return false;
            for (const std::string& name : names)
                if (name != MARK_FILE_NAME && name != MARK_STAGING_NAME)
                    return false;
            return true;
        }
    }

    std::string client_folder(uint16_t version)
    {
        return CLIENT_PREFIX + std::to_string(unsigned{version});
    }

    bool client_folder_version(const char* name, uint16_t& version)
    {
        const size_t prefix = std::strlen(CLIENT_PREFIX);
        if (!name || std::strncmp(name, CLIENT_PREFIX, prefix) != 0)
            return false;
        const char* digits = name + prefix;
        const size_t count = std::strlen(digits);
        if (count == 0 || count > 5 || (count > 1 && digits[0] == '0') || std::strspn(digits, "0123456789") != count)
            return false;
        const unsigned long number = std::strtoul(digits, nullptr, 10);
        if (number > 0xFFFF)
            return false;
        version = static_cast<uint16_t>(number);
        return true;
    }

    std::string scratch_name(const std::string& own, SCRATCH kind)
    {
        const char* suffix = kind == SCRATCH::STAGING ? STAGING_SUFFIX : kind == SCRATCH::OLD ? OLD_SUFFIX : LEFTOVER_SUFFIX;
        // Appended part by part: GCC's -Wrestrict takes a literal joined to
        // a std::string inside one concatenation for an overlap.
        std::string name(".");
        name.append(own).append(suffix);
        return name;
    }

    bool read_scratch_name(const std::string& entry, std::string& own, SCRATCH& kind)
    {
        if (read_side_name(entry, STAGING_SUFFIX, own))
            kind = SCRATCH::STAGING;
        else if (read_side_name(entry, OLD_SUFFIX, own))
            kind = SCRATCH::OLD;
        else
        {
            // A leftover, or the same with the "-<n>" of a taken name.
            kind = SCRATCH::LEFTOVER;
            const size_t dash = entry.rfind('-');
            const bool numbered = dash != std::string::npos && dash + 1 < entry.size() &&
                                  entry.find_first_not_of("0123456789", dash + 1) == std::string::npos;
            if (!(numbered && read_side_name(entry.substr(0, dash), LEFTOVER_SUFFIX, own)) &&
                !read_side_name(entry, LEFTOVER_SUFFIX, own))
                return false;
        }
        return true;
    }

    std::string download_name(const std::string& path, DOWNLOAD kind)
    {
        for (const DOWNLOAD_SUFFIX& each : DOWNLOAD_SUFFIXES)
            if (each.kind == kind)
                return path + each.suffix;
        return path;
    }

    bool read_download_name(const std::string& entry, std::string& path, DOWNLOAD& kind)
    {
        for (const DOWNLOAD_SUFFIX& each : DOWNLOAD_SUFFIXES)
            if (ends_with(entry, each.suffix))
            {
                path = entry.substr(0, entry.size() - std::strlen(each.suffix));
                kind = each.kind;
                return true;
            }
        return false;
    }

    std::string download_leftover_name(const std::string& name)
    {
        return name + LEFTOVER_SUFFIX;
    }

    std::string OWNER::words() const
    {
        return versioned ? path + " version " + std::to_string(unsigned{version}) : path;
    }

    int32_t write_mark(const std::string& folder_path, const OWNER& owner, std::string& problem)
    {
        const std::string staging = folder_path + "/" + MARK_STAGING_NAME;
        const std::string mark = folder_path + "/" + MARK_FILE_NAME;
        // What a cut left at the staging name is the install's own scratch.
        host::NAME_CLEARED gone;
        int32_t result = host::file_claim_name(staging, host::NAME_USE::SCRATCH, gone);
        FILE* file = nullptr;
        if (result == 0)
            result = host::file_open_sole(staging, host::SOLE_MODE::WRITE, file);
        if (result == 0)
        {
            const std::string line = mark_line(owner);
            if (std::fwrite(line.data(), 1, line.size(), file) != line.size())
                result = errno != 0 ? -errno : -EIO;
            if (std::fclose(file) != 0 && result == 0)
                result = errno != 0 ? -errno : -EIO;
            // Synced, then renamed over the mark, then the folder synced: a
            // kill or a power cut leaves the old mark or the new, whole.
            if (result == 0)
                result = host::file_replace_durably(staging, mark);
            else
                host::file_remove(staging);
        }
        if (result != 0)
            problem = "the install's mark " + mark + " cannot be written: " + host::error_text(result);
        return result;
    }

    STANDING look(const std::string& path, const OWNER& owner, PLACE place, bool recorded)
    {
        STANDING standing;
        // One look at the name, the link itself where it is one.
        host::FILE_STATUS status;
        if (host::file_status(path, status) != 0)
            return standing;
        if (status.is_link)
        {
            standing.whose = WHOSE::LINK;
            standing.words = path + " is " + host::entry_words_then(host::entry_words(path)) +
                             (place == PLACE::OWN_FOLDER ? " and the install never makes a link there"
                                                         : " and the install never makes one there");
            return standing;
        }
        if (status.kind != host::FILE_KIND::DIRECTORY)
        {
            standing.whose = WHOSE::NOT_A_FOLDER;
            standing.words = place == PLACE::OWN_FOLDER ? host::not_a_folder_words(path)
                                                        : path + " is " + host::entry_words_then(host::entry_words(path)) +
                                                              " and the install never makes one there";
            return standing;
        }
        std::string why;
        const MARK_STATE mark = read_mark(path, owner, why);
        if (mark == MARK_STATE::OWNERS)
        {
            standing.whose = WHOSE::INSTALLS;
            return standing;
        }
        auto unmarked = [&] {
            standing.whose = WHOSE::INSTALLS;
            standing.unmarked = mark == MARK_STATE::NONE  ? UNMARKED::NO_MARK
                                : mark == MARK_STATE::CUT ? UNMARKED::CUT
                                                          : UNMARKED::NOT_A_MARK;
            standing.unmarked_words = why;
            return standing;
        };
        if (place == PLACE::SCRATCH)
        {
            // A cut mark is the install's whatever the folder holds (a whole
            // unpacked archive, marked again just before its swap); a folder
            // of nothing but the mark's names is one cut as it was made.
            if (mark == MARK_STATE::CUT || (mark != MARK_STATE::OTHERS && holds_only_mark_names(path)))
                return unmarked();
            // Only what is known: the mark is not there.
            standing.whose = WHOSE::PERSONS;
            standing.why = why;
            standing.words = path + " is " + host::entry_words(path) + " (" + why + ")";
            return standing;
        }
        if (mark != MARK_STATE::OTHERS)
        {
            // The record tells an install from before the mark, or one whose
            // mark was cut, from a person's copy of its files, which holds
            // the marker file too.
            host::FILE_STATUS marker;
            const bool has_marker = host::file_status(path + "/" + owner.marker, marker) == 0 && !marker.is_link &&
                                    marker.regular;
            if (recorded && has_marker)
                return unmarked();
            why = !recorded                 ? why + ", and the add-ons record names no such install"
                  : mark == MARK_STATE::NONE ? "it holds neither the install's mark nor " + std::string(owner.marker)
                                             : why + ", and it holds no " + owner.marker;
        }
        standing.whose = WHOSE::PERSONS;
        standing.why = why;
        standing.words = path + " is " + host::entry_words(path) + " that the install did not put there as " +
                         owner.words() + " (" + why + ")";
        return standing;
    }

    int32_t delete_install_folder(const std::string& path)
    {
        host::FILE_STATUS status;
        int32_t result = host::file_status(path, status);
        if (result != 0)
            return result;
        if (status.is_link || status.kind != host::FILE_KIND::DIRECTORY)
            return host::file_remove_tree(path);
        // Everything but the mark first: where something inside cannot be
        // deleted, the rest still holds the mark, and the next start knows
        // it for the install's.
        std::vector<std::string> names;
        result = host::folder_list(path, names);
        for (const std::string& item : names)
            if (result == 0 && item != MARK_FILE_NAME)
                result = host::file_remove_tree(path + "/" + item);
        return result != 0 ? result : host::file_remove_tree(path);
    }

    namespace
    {
        std::string folder_of(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        }

        std::string name_in_folder(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }

        // Deletes the install's folder (or a download's entry) at the name;
        // what cannot be deleted whole goes to the first free of
        // leftover_base ("" for none: then it stays, failed).
        void delete_or_set_aside(CLEARED& cleared, const std::string& leftover_base, DONE failed)
        {
            const int32_t result = cleared.name == NAME::DOWNLOAD || cleared.name == NAME::DOWNLOADS_ENTRY
                                       ? host::file_remove_tree(cleared.path)
                                       : delete_install_folder(cleared.path);
            if (result == 0 || result == -ENOENT)
            {
                cleared.done = result == 0 ? DONE::DELETED : DONE::NOTHING;
                return;
            }
            cleared.error = result;
            cleared.done = !leftover_base.empty() &&
                                   host::file_rename_to_free_name(cleared.path, leftover_base, cleared.to) == 0
                               ? DONE::LEFTOVER
                               : failed;
        }

        // A person's entry at a name the install needs: nothing that holds
        // anything is lost. A folder or a file that holds anything goes to
        // host::moved_aside_name; an empty one, a pipe or a link goes (never what
        // it names).
        void set_aside(CLEARED& cleared)
        {
            host::FILE_STATUS status;
            if (host::file_status(cleared.path, status) != 0)
                return;
            int32_t result = 0;
            if (!status.is_link && status.kind == host::FILE_KIND::DIRECTORY)
            {
                result = host::file_remove_empty_folder(cleared.path);
                cleared.empty = result == 0;
                if (result == 0)
                    cleared.what = "an empty folder";
                else if (result == -ENOTEMPTY || result == -EEXIST)
                    result = 1;
            }
            else if (!status.is_link && status.regular && status.size > 0)
                result = 1;
            else
                result = host::file_remove_tree(cleared.path);
            if (result == 1)
            {
                result = host::file_rename_to_free_name(cleared.path, host::moved_aside_name(cleared.path), cleared.to);
                cleared.done = DONE::MOVED_ASIDE;
            }
            else
                cleared.done = DONE::DELETED;
            if (result != 0)
            {
                cleared.error = result;
                cleared.to.clear();
                cleared.done = DONE::REFUSED;
            }
        }

        void take_standing(CLEARED& cleared, const STANDING& standing)
        {
            cleared.whose = standing.whose;
            cleared.why = standing.why;
            cleared.standing = standing.words;
        }
    }

    CLEARED clear(const std::string& path, NAME name, const OWNER& owner, bool recorded)
    {
        CLEARED cleared;
        cleared.name = name;
        cleared.path = path;
        host::FILE_STATUS status;
        if (host::file_status(path, status) != 0)
            return cleared;
        cleared.what = host::entry_words(path);
        const bool folder = !status.is_link && status.kind == host::FILE_KIND::DIRECTORY;
        cleared.folder = folder;
        const std::string own = name_in_folder(path);
        switch (name)
        {
        case NAME::SCRATCH:
        {
            take_standing(cleared, look(path, owner, PLACE::SCRATCH));
            if (cleared.whose != WHOSE::INSTALLS)
            {
                set_aside(cleared);
                break;
            }
            // Left there, what of it cannot be deleted whole (a folder inside
            // the user may not enter) would hold the name for good.
            std::string add_on;
            SCRATCH kind;
            const bool side = read_scratch_name(own, add_on, kind) && kind != SCRATCH::LEFTOVER;
            delete_or_set_aside(cleared, side ? folder_of(path) + "/" + scratch_name(add_on, SCRATCH::LEFTOVER) : "",
                                DONE::REFUSED);
            break;
        }
        case NAME::OWN_FOLDER:
            take_standing(cleared, look(path, owner, PLACE::OWN_FOLDER, recorded));
            if (cleared.whose != WHOSE::INSTALLS)
            {
                set_aside(cleared);
                break;
            }
            // The old install stays until the new one is whole; the swap
            // then renames it aside, which nothing may hold in place.
            cleared.error = host::file_held_in_place(path);
            cleared.done = cleared.error == 0 ? DONE::KEPT : DONE::REFUSED;
            break;
        case NAME::LEFTOVER:
            cleared.whose = WHOSE::INSTALLS;
            delete_or_set_aside(cleared, "", DONE::LEFT);
            break;
        case NAME::VERSION:
            // Left at the version's name, what could not be deleted would
            // be counted a version again: it goes to a leftover name, its
            // mark kept.
            cleared.whose = WHOSE::INSTALLS;
            delete_or_set_aside(cleared, folder_of(path) + "/" + scratch_name(own, SCRATCH::LEFTOVER), DONE::LEFT);
            break;
        case NAME::DOWNLOAD:
            // A file or a link there is the download's own; a folder is
            // nothing a download makes.
            cleared.whose = folder ? WHOSE::PERSONS : WHOSE::INSTALLS;
            delete_or_set_aside(cleared, folder_of(path) + "/" + download_leftover_name(own), DONE::REFUSED);
            break;
        case NAME::DOWNLOADS_ENTRY:
        {
            std::string download;
            DOWNLOAD kind;
            cleared.whose = WHOSE::PERSONS;
            delete_or_set_aside(cleared,
                                read_download_name(own, download, kind)
                                    ? folder_of(path) + "/" + download_leftover_name(own)
                                    : std::string(),
                                DONE::LEFT);
            break;
        }
        case NAME::RECORD_STAGING:
        case NAME::RECORD:
        {
            // The rule of every file the program writes, the log's and the
            // settings' too.
            host::NAME_CLEARED gone;
            cleared.error = host::file_claim_name(path, host::NAME_USE::FILE, gone);
            // The install's own file is one the rule leaves there.
            cleared.whose = cleared.error == 0 && gone.what.empty() ? WHOSE::INSTALLS : WHOSE::NOT_A_FOLDER;
            if (!gone.what.empty())
                cleared.what = gone.what;
            cleared.to = gone.moved_to;
            cleared.done = cleared.error != 0          ? DONE::REFUSED
                           : gone.what.empty()         ? DONE::KEPT
                           : !gone.moved_to.empty()    ? DONE::MOVED_ASIDE
                                                       : DONE::DELETED;
            // The record is replaced by a rename, which nothing may hold
            // in place.
            if (name == NAME::RECORD && cleared.done == DONE::KEPT)
            {
                cleared.error = host::file_held_in_place(path);
                cleared.done = cleared.error == 0 ? DONE::KEPT : DONE::REFUSED;
            }
            break;
        }
        }
        return cleared;
    }
}
