// Settings files over TEXT_FILE.
#include "tarn_libs/platform/code/config_file.h"

#include "tarn_libs/platform/code/problem_report.h"
#include "tarn_libs/platform/code/text_file.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
    void report(const char* problem)
    {
        report_problem(problem);
    }

    // The end of what can be read: the end of the file, or a read error,
    // which must not keep a scan going.
    bool at_end(const TEXT_FILE* in)
    {
        return !in || !in->file || std::feof(in->file) || std::ferror(in->file);
    }

    bool is_blank(char c)
    {
        return CONFIG_FILE::is_blank(c);
    }

    // Cuts trailing blanks in place.
    void trim_end(char* text)
    {
        for (size_t length = std::strlen(text); length > 0 && is_blank(text[length - 1]); --length)
            text[length - 1] = '\0';
    }

    bool holds_line_end(const char* text)
    {
        return text && std::strpbrk(text, "\r\n\x03") != nullptr;
    }

    bool valid_id(const char* id)
    {
        return id && *id && !holds_line_end(id);
    }

    // Text as read, byte for byte: ids, values and comments already hold
    // wide characters as escape runs, and decoding them into an 8-bit file
    // would keep only their low bytes, some of them line ends (U+200D
    // becomes CR) that split the entries behind them.
    void write_as_read(TEXT_FILE& out, const char* text)
    {
        for (; *text; ++text)
            out << *text;
    }

    // The text of one line. A line-end byte can still be in a value read
    // from a UTF-16 file (the character reader keeps the low byte of the
    // unit 0x0103 as ETX); it would split the line, so it is left out.
    void write_line_text(TEXT_FILE& out, const char* text)
    {
        for (; *text; ++text)
            if (!std::strchr("\r\n\x03", *text))
                out << *text;
    }

    // After a line read that filled the buffer: the rest of that line is
    // read and dropped, so that no part of it is ever taken for a line of
    // its own (a 1 MB value would make thousands of entries). True when
    // the rest held more than blanks (a NUL too), which the reader drops
    // anyway.
    bool skip_rest_of_line(TEXT_FILE& in)
    {
        bool dropped_text = false;
        char rest[CONFIG_FILE::VALUE_SIZE];
        while (in.line_was_cut())
        {
            rest[0] = '\0';
            in >> rest;
            for (int32_t i = 0; i < in.line_length() && !dropped_text; ++i)
                dropped_text = !is_blank(rest[i]);
        }
        return dropped_text;
    }

    // Why the file name of where could not be used, with its path, for
    // the owner's log; error is the system's refusal (a negated errno)
    // when one is known.
    std::string unusable_because(DISK_MANAGER& where, const char* name, int32_t error)
    {
        const std::string path = where.get_path_string(name);
        host::FILE_STATUS status;
        if (host::file_status(path, status) == 0 && !status.regular)
            return path + " is " + host::entry_words(path, host::LOOK::THROUGH_LINKS) + ", not a regular file";
        return path + ": " + (error ? host::error_text(error) : std::string("the system refused it"));
    }

    // Why folder, where the file is looked for, cannot hold it: "" when it
    // is a folder or is not there at all (the file reads as missing).
    std::string folder_unusable_because(const DISK_MANAGER& folder)
    {
        host::FILE_STATUS status;
        if (host::file_status(folder.location, status) != 0 || status.kind == host::FILE_KIND::DIRECTORY)
            return std::string();
        return host::not_a_folder_words(folder.location);
    }

    // The line for a file that is kept because it could not be read.
    std::string kept_because(DISK_MANAGER& where, const char* name, int32_t error)
    {
        return std::string(where.get_path_string(name)) + " could not be read (" + host::error_text(error) +
               "), and is kept as it stands";
    }

    // The UTF-8 byte-order mark that editors put at the start of a file.
    constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
    constexpr size_t UTF8_MARK_SIZE = sizeof UTF8_MARK - 1;

    // Written so that it reads back as the same entry: an id that is empty
    // or starts with '#' (both read from lines with leading blanks) gets a
    // leading blank back, else its line would read as an empty line or a
    // comment and every entry after it would shift by one line. So does
    // an id starting with 0xFE or 0xFF, or with the bytes of a UTF-8 mark:
    // at the start of the file they would read as a byte-order mark.
    void write_entry(TEXT_FILE& out, const char* id, const char* value)
    {
        const unsigned char first = static_cast<unsigned char>(*id);
        if (first == '\0' || first == '#' || first >= 0xFE || std::strncmp(id, UTF8_MARK, UTF8_MARK_SIZE) == 0)
            out << ' ';
        write_line_text(out, id);
        write_as_read(out, "\n\t");
        write_line_text(out, value);
        write_as_read(out, "\n");
    }

    // Written as read_key gave it: a line that is no key on its own.
    void write_key(TEXT_FILE& out, const CONFIG_FILE::CONFIG_KEY& key)
    {
        if (!key.no_key)
            return write_entry(out, key.id, key.value);
        write_line_text(out, key.value);
        write_as_read(out, "\n");
    }

    // The same letter, the case of ASCII letters aside.
    bool same_letter(char a, char b)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    }

    // What may stand between a key and a value typed on its line.
    bool is_separator(char c)
    {
        return is_blank(c) || c == '=' || c == ':';
    }

    // text begins with key, in any case, and goes on past separators to
    // more: the key with its value on its line.
    bool begins_with_key(const char* text, const std::string& key)
    {
        size_t i = 0;
        while (i < key.size() && same_letter(text[i], key[i]))
            ++i;
        if (i < key.size() || !is_separator(text[i]))
            return false;
        for (const char* rest = text + i; *rest; ++rest)
            if (!is_separator(*rest))
                return true;
        return false;
    }

    // A name the caller may change (open_file replaces illegal characters).
    struct NAME
    {
        explicit NAME(const char* text, const char* suffix = "") { std::snprintf(buffer, sizeof buffer, "%s%s", text, suffix); }
        char buffer[300];
    };
}

CONFIG_FILE::CONFIG_FILE(uint8_t is_cached, FOLDER_ID root, uint8_t config_folder)
    : CONFIG_FILE(nullptr, is_cached, root, config_folder)
{
}

CONFIG_FILE::CONFIG_FILE(const char* name, uint8_t is_cached, FOLDER_ID root, uint8_t config_folder)
    : keys(10, delete_key), cached(is_cached), use_config_folder(config_folder)
{
    std::snprintf(filename, sizeof filename, "%s", name ? name : "settings");
    goto_root(root);
}

void CONFIG_FILE::set_filename(const char* name, uint8_t is_cached)
{
    std::snprintf(filename, sizeof filename, "%s", name ? name : "settings");
    cached = is_cached;
    keys.clear();
    read_whole.clear();
    refused.clear();
    stand_ins.clear();
    unread_error = 0;
}

void CONFIG_FILE::set_owner_keys(std::span<const char* const> ids)
{
    owner_keys.assign(ids.begin(), ids.end());
    keys.clear();
}

bool CONFIG_FILE::is_no_key(const char* text) const
{
    return std::any_of(owner_keys.begin(), owner_keys.end(),
                       [&](const std::string& key) { return begins_with_key(text, key); });
}

namespace
{
    // The settings folder's name, as its row in the folder table gives it.
    const char* config_folder_name()
    {
        return DISK_MANAGER::own_folder_name(OWN_FOLDER::SETTINGS);
    }

    // folder on its "config" sub-folder: entered where it stands as its row
    // lets it be entered (a folder of its own, never a link); named
    // otherwise, for the first rewrite to make. Nothing is made by a program
    // that only reads.
    void name_config_folder(DISK_MANAGER& folder)
    {
        DISK_MANAGER inside(folder);
        if (inside.enter_own_folder(OWN_FOLDER::SETTINGS))
        {
            folder = inside;
            return;
        }
        const std::string named = folder.get_path_string(config_folder_name());
        std::snprintf(folder.location, sizeof folder.location, "%s", named.c_str());
    }
}

void CONFIG_FILE::goto_root(FOLDER_ID root)
{
    if (folder.goto_path(root) && use_config_folder)
        name_config_folder(folder);
}

bool CONFIG_FILE::set_base_path(DISK_MANAGER& where)
{
    DISK_MANAGER place(where);
    if (use_config_folder && std::strcmp(place.get_directory_name(), config_folder_name()) != 0)
        name_config_folder(place);
    folder = place;
    keys.clear();
    return true;
}

bool CONFIG_FILE::make_config_folder(DISK_MANAGER& where)
{
    host::FILE_STATUS status;
    if (host::file_status(where.location, status) == 0 && status.kind == host::FILE_KIND::DIRECTORY &&
        !status.is_link)
        return true;
    DISK_MANAGER parent(where);
    if (!use_config_folder || std::strcmp(where.get_directory_name(), config_folder_name()) != 0 ||
        !parent.move_up())
        return true;
    // The settings are written into it: a link there (never what it
    // names) goes, as does anything else that is no folder.
    return parent.claim_own_folder(OWN_FOLDER::SETTINGS, nullptr, &problem);
}

TEXT_FILE* CONFIG_FILE::open_for_reading(DISK_MANAGER& where) const
{
    NAME name(filename);
    TEXT_FILE* in = where.open_text_file(name.buffer, FILE_MODE_READ, 0);
    // A file saved by an editor as UTF-8 may begin with its mark; read as
    // text it would join the first id ("\xEF\xBB\xBFHOST_NAME"), and that
    // key would be lost. The UTF-16 marks are taken by the text reader.
    if (in && !in->unicode)
    {
        char start[UTF8_MARK_SIZE];
        if (std::fread(start, 1, sizeof start, in->file) != sizeof start ||
            std::memcmp(start, UTF8_MARK, sizeof start) != 0)
            std::rewind(in->file);
    }
    return in;
}

bool CONFIG_FILE::exists(DISK_MANAGER& where) const
{
    NAME name(filename);
    TEXT_FILE* in = where.open_text_file(name.buffer, FILE_MODE_READ, 0);
    if (!in)
    {
        report("CONFIG_FILE::exists() - open failed");
        return false;
    }
    DISK_MANAGER::close(in);
    return true;
}

int CONFIG_FILE::compare_keys(const void* a, const void* b)
{
    const CONFIG_KEY* first = *static_cast<CONFIG_KEY* const*>(a);
    const CONFIG_KEY* second = *static_cast<CONFIG_KEY* const*>(b);
    const int order = std::strcmp(first->id, second->id);
    return (order > 0) - (order < 0);
}

void CONFIG_FILE::delete_key(void* key)
{
    delete static_cast<CONFIG_KEY*>(key);
}

bool CONFIG_FILE::read_key(TEXT_FILE* in, CONFIG_KEY* key, TEXT_FILE* copy_to)
{
    char line[VALUE_SIZE];
    bool line_cut = false;
    for (;;)
    {
        line[0] = '\0';
        if (in)
        {
            *in >> line;
            line_cut = skip_rest_of_line(*in);
        }
        const char* text = line;
        while (is_blank(*text))
            ++text;
        // A key with its value on its line is a line of its own, the last
        // one without a line end too: taken for an id, it would take the
        // next line, the next key's, for its value.
        const bool no_key = in && !std::ferror(in->file) && line[0] != '#' && is_no_key(text);
        if (no_key && !copy_to)
        {
            size_t text_length = std::strlen(text);
            while (text_length > 0 && is_blank(text[text_length - 1]))
                --text_length;
            const size_t kept = std::min(text_length, sizeof key->id - 1);
            std::memcpy(key->id, text, kept);
            key->id[kept] = '\0';
            const size_t length = std::strlen(line);
            std::memcpy(key->value, line, length + 1);
            key->whole.assign(line, length);
            key->id_cut = 0;
            key->value_cut = line_cut;
            key->no_key = 1;
            return true;
        }
        // A last line without a line end is never taken as an id.
        if (!no_key && at_end(in))
        {
            report("CONFIG_FILE::read_key() - unexpected end of file");
            return false;
        }
        if (!no_key && line[0] != '#' && line[0] != '\0')
            break;
        if (copy_to)
        {
            write_as_read(*copy_to, line);
            write_as_read(*copy_to, "\n");
        }
    }
    const char* start = line;
    while (is_blank(*start))
        ++start;
    trim_end(line);
    // An id longer than its field keeps the field's first bytes, said by
    // id_cut. Copied by count: GCC at -O0 and -Os warned of the cut in a
    // formatted copy, where it is meant.
    const size_t id_length = std::strlen(start);
    const size_t kept = std::min(id_length, sizeof key->id - 1);
    key->id_cut = line_cut || kept < id_length;
    std::memcpy(key->id, start, kept);
    key->id[kept] = '\0';
    key->value_cut = 0;
    key->no_key = 0;

    char c = 0;
    do
    {
        if (!(*in >> c))
        {
            report("CONFIG_FILE::read_key() - unexpected end of file");
            return false;
        }
    } while (is_blank(c));
    if (c == '\n')
    {
        key->value[0] = '\0';
        key->whole.clear();
        return true;
    }
    char rest[VALUE_SIZE];
    rest[0] = '\0';
    // A first character above 0xFF would keep only its low byte: it goes
    // back to be read whole with the rest of the line.
    const bool first_unread = in->unread_wide_char();
    *in >> rest;
    const size_t rest_length = static_cast<size_t>(in->line_length());
    line_cut = skip_rest_of_line(*in);
    // One byte more than the field: the first character and a full line.
    // Counted, not ended at a NUL: the bytes behind one are the value's.
    char value[VALUE_SIZE + 1];
    size_t length = 0;
    if (!first_unread)
        value[length++] = c;
    std::memcpy(value + length, rest, rest_length);
    length += rest_length;
    // Blanks at the end are no part of the value; at the end of what is
    // kept of a longer line they are.
    while (!line_cut && length > 0 && is_blank(value[length - 1]))
        --length;
    key->value_cut = line_cut || length >= sizeof key->value;
    length = std::min(length, sizeof key->value - 1);
    key->whole.assign(value, length);
    // Read as a C string, the value ends at a NUL, and blanks before it
    // are dropped as at the end: written back, it reads the same again.
    size_t text = strnlen(value, length);
    while (text > 0 && is_blank(value[text - 1]))
        --text;
    std::memcpy(key->value, value, text);
    key->value[text] = '\0';
    return true;
}

bool CONFIG_FILE::read_all_keys(DISK_MANAGER& where, uint8_t report_missing)
{
    keys.clear();
    problem.clear();
    unread_error = 0;
    DISK_MANAGER::clear_last_failure();
    TEXT_FILE* in = open_for_reading(where);
    if (!in)
    {
        // Something of the file's name that cannot be opened (a folder, a
        // file of another's mode) is read as a missing file, but not
        // without a word; nor is a folder of the file's that is none.
        if (DISK_MANAGER::file_exists(where, filename))
        {
            std::string path;
            const int32_t error = DISK_MANAGER::get_last_failure(path);
            problem = unusable_because(where, filename, error);
            if (DISK_MANAGER::is_regular_file(where, filename))
                unread_error = error ? error : -EIO;
        }
        else
            problem = folder_unusable_because(where);
        if (!report_missing)
            return true;
        report("CONFIG_FILE::read_all_keys() - file open failed");
        return false;
    }
    for (;;)
    {
        CONFIG_KEY* key = new (std::nothrow) CONFIG_KEY;
        if (!key)
        {
            report("CONFIG_FILE::read_all_keys() - file allocation failed");
            DISK_MANAGER::close(in);
            return false;
        }
        if (!read_key(in, key, nullptr))
        {
            delete key;
            if (at_end(in))
                break;
            continue;
        }
        if (!keys.add(key))
            delete key;
    }
    // A read that failed ends the file early, as a folder opened as a
    // file does at once.
    if (std::ferror(in->file))
    {
        const int error = errno;
        unread_error = error > 0 ? -error : -EIO;
        problem = unusable_because(where, filename, unread_error);
    }
    DISK_MANAGER::close(in);
    keys.sort(compare_keys);
    return true;
}

CONFIG_FILE::CONFIG_KEY* CONFIG_FILE::find_cached(const char* id)
{
    CONFIG_KEY probe;
    std::snprintf(probe.id, sizeof probe.id, "%s", id);
    // Sorted stably by id, so a repeated id finds its first entry, as an
    // uncached read does: a hand-edited file may repeat an id.
    const int32_t index = keys.find(&probe, compare_keys);
    CONFIG_KEY* found = index < 0 ? nullptr : static_cast<CONFIG_KEY*>(keys[index]);
    return found && !found->no_key ? found : nullptr;
}

bool CONFIG_FILE::read(DISK_MANAGER& where, const char* id, char* value)
{
    bool cut = false;
    return read(where, id, value, cut);
}

bool CONFIG_FILE::read(DISK_MANAGER& where, const char* id, char* value, bool& cut)
{
    cut = false;
    if (!id || !*id)
    {
        report("CONFIG_FILE::read() - invalid ID argument");
        return false;
    }
    CONFIG_KEY entry;
    const bool found = read(where, id, entry);
    std::memcpy(value, entry.value, sizeof entry.value);
    cut = entry.value_cut != 0;
    return found;
}

bool CONFIG_FILE::read(DISK_MANAGER& where, const char* id, CONFIG_KEY& entry)
{
    entry.value[0] = '\0';
    entry.whole.clear();
    entry.value_cut = 0;
    if (!id || !*id)
    {
        report("CONFIG_FILE::read() - invalid ID argument");
        return false;
    }
    if (!cached)
    {
        TEXT_FILE* in = open_for_reading(where);
        if (!in)
        {
            report("CONFIG_FILE::read() - file open failed");
            return false;
        }
        // An id is kept to its first 79 bytes, in the file as in the cache.
        CONFIG_KEY key, wanted;
        std::snprintf(wanted.id, sizeof wanted.id, "%s", id);
        bool found = false;
        while (!found && !at_end(in))
            if (read_key(in, &key, nullptr) && !key.no_key && std::strcmp(key.id, wanted.id) == 0)
            {
                entry = key;
                found = true;
            }
        DISK_MANAGER::close(in);
        if (!found)
            report("CONFIG_FILE::read() - config file entry not found");
        return found;
    }
    if (keys.count == 0 && !read_all_keys(where, 1))
        return false;
    if (const CONFIG_KEY* key = find_cached(id))
    {
        entry = *key;
        return true;
    }
    report("CONFIG_FILE::read() - config file entry not found");
    return false;
}

bool CONFIG_FILE::read(DISK_MANAGER& where, const char* id, uint32_t& number, uint8_t hex)
{
    char value[VALUE_SIZE];
    if (!read(where, id, value))
        return false;
    // Parsed wide and cut to 32 bits, as the original's 32-bit long read
    // it: "-1" and "4294967295" give the same number.
    char* end = nullptr;
    const unsigned long long parsed = hex ? std::strtoull(value, &end, 16) : static_cast<unsigned long long>(std::strtoll(value, &end, 10));
    if (end != value)
        number = static_cast<uint32_t>(parsed);
    return true;
}

void CONFIG_FILE::note_read_whole(const char* id)
{
    if (id && std::find(read_whole.begin(), read_whole.end(), id) == read_whole.end())
        read_whole.emplace_back(id);
}

CONFIG_FILE::NAME_READ CONFIG_FILE::read_name(DISK_MANAGER& where, const char* id, char* name, size_t size,
                                               std::string& refusal)
{
    refusal.clear();
    note_read_whole(id);
    char value[VALUE_SIZE];
    bool cut = false;
    if (!name || size == 0)
        return NAME_READ::MISSING;
    name[0] = '\0';
    if (!read(where, id, value, cut))
        return NAME_READ::MISSING;
    const size_t limit = std::min<size_t>(size, VALUE_SIZE) - 1;
    if (cut || std::strlen(value) > limit)
    {
        refusal = std::string(id) + " in " + filename + " is longer than " + std::to_string(limit) + " bytes";
        report(refusal.c_str());
        return NAME_READ::TOO_LONG;
    }
    std::memcpy(name, value, std::strlen(value) + 1);
    return NAME_READ::FOUND;
}

bool CONFIG_FILE::read_number(DISK_MANAGER& where, const char* id, int64_t& number, std::string& note)
{
    note.clear();
    note_read_whole(id);
    CONFIG_KEY entry;
    if (!read(where, id, entry))
        return false;
    const char* const value = entry.value;
    // Refused as the player wrote it, and so written back (took_in_place);
    // a value with a NUL in it could not be.
    const auto refuse = [&](const char* why) {
        note = std::string(id) + " \"" + value + "\" in " + filename + why;
        if (entry.whole == value && std::find(refused.begin(), refused.end(), id) == refused.end())
            refused.emplace_back(id);
        return false;
    };
    // The text of a value longer than its field is not known: its length
    // is named instead.
    if (entry.value_cut)
    {
        note = std::string(id) + " in " + filename + " is longer than " + std::to_string(VALUE_SIZE - 1) +
               " bytes; it counts as missing";
        return false;
    }
    // Decimal, from its start, as the settings were always read.
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(value, &end, 10);
    if (end == value)
        return refuse(" is not a number; it counts as missing");
    if (errno == ERANGE)
        return refuse(" is a number past 64 bits; it counts as missing");
    if (*end)
        note = std::string(id) + " \"" + value + "\" in " + filename + " is not a number; " +
               std::to_string(parsed) + ", from its start, is used";
    number = parsed;
    return true;
}

template <class FILL>
bool CONFIG_FILE::replace_file(DISK_MANAGER& where, const char* failure, FILL fill)
{
    NAME staging(filename, ".tmp");
    problem.clear();
    DISK_MANAGER::clear_last_failure();
    std::string path;
    // What the load could not read is not written over with what the
    // cache holds instead.
    if (cached && unread_error)
    {
        problem = kept_because(where, filename, unread_error);
        report(failure);
        return false;
    }
    if (!make_config_folder(where))
    {
        report(failure);
        return false;
    }
    // The staging name is this file's own: a link there (never followed),
    // a pipe or a folder goes first, and is told.
    if (!where.claim_name(staging.buffer, host::NAME_USE::FILE, "the settings file's staging copy",
                              &problem))
    {
        report(failure);
        return false;
    }
    TEXT_FILE* out = where.open_text_file(staging.buffer, FILE_MODE_WRITE, 0);
    if (!out)
    {
        problem = unusable_because(where, staging.buffer, DISK_MANAGER::get_last_failure(path));
        report(failure);
        return false;
    }
    bool written = fill(*out);
    written = std::fflush(out->file) == 0 && written;
    const int error = errno;
    DISK_MANAGER::close(out);
    if (!written)
    {
        where.remove(staging.buffer, 1);
        problem = unread_error ? kept_because(where, filename, unread_error)
                               : unusable_because(where, staging.buffer, error > 0 ? -error : -EIO);
        report(failure);
        return false;
    }
    if (!where.replace_file(staging.buffer, filename))
    {
        problem = unusable_because(where, filename, DISK_MANAGER::get_last_failure(path));
        report(failure);
        return false;
    }
    return true;
}

bool CONFIG_FILE::write(DISK_MANAGER& where, const char* id, const char* value)
{
    if (!valid_id(id) || holds_line_end(value))
    {
        report("CONFIG_FILE::write() - invalid ID arguments");
        return false;
    }
    if (!value)
        value = "";
    // The value taken in place of the player's text is no setting of
    // theirs: their text stays. Any other is the program's own.
    const bool keep = stands_in(id, value);
    if (!keep)
    {
        std::erase_if(stand_ins, [&](const auto& stand_in) { return stand_in.first == id; });
        std::erase(refused, std::string(id));
    }
    if (!cached)
    {
        // Cut as the reader cuts them, and as the cached entries are: an
        // id or value written longer would read back as two entries, or
        // as an id that no later write finds again.
        CONFIG_KEY cut;
        std::snprintf(cut.id, sizeof cut.id, "%s", id);
        std::snprintf(cut.value, sizeof cut.value, "%s", value);
        id = cut.id;
        value = cut.value;
        unread_error = 0;
        return replace_file(where, "CONFIG_FILE::write() - file open failed", [&](TEXT_FILE& out) {
            DISK_MANAGER::clear_last_failure();
            TEXT_FILE* in = open_for_reading(where);
            bool matched = false;
            bool written = true;
            // The file is rewritten from what it holds: one that is there
            // but cannot be read stays as it is.
            if (!in && DISK_MANAGER::is_regular_file(where, filename))
            {
                std::string path;
                const int32_t error = DISK_MANAGER::get_last_failure(path);
                unread_error = error ? error : -EIO;
                return false;
            }
            if (in)
            {
                CONFIG_KEY key;
                while (!at_end(in))
                {
                    if (!read_key(in, &key, &out))
                        continue;
                    const bool same = std::strcmp(key.id, id) == 0;
                    matched = matched || same;
                    write_entry(out, key.id, same && !keep ? value : key.value);
                }
                if (std::ferror(in->file))
                    unread_error = errno > 0 ? -errno : -EIO;
                DISK_MANAGER::close(in);
                if (unread_error)
                    return false;
            }
            if (!matched && !keep)
                write_entry(out, id, value);
            written = !std::ferror(out.file);
            return written;
        });
    }

    if (!defer_write)
    {
        if (keys.count == 0 && !read_all_keys(where, 0))
            return false;
        if (keep)
            return write_all_keys(where);
        if (CONFIG_KEY* key = find_cached(id))
        {
            std::snprintf(key->value, sizeof key->value, "%s", value);
            key->whole = key->value;
            key->value_cut = 0;
            return write_all_keys(where);
        }
    }
    if (keep)
        return true;
    CONFIG_KEY* key = new (std::nothrow) CONFIG_KEY;
    if (!key)
    {
        report("CONFIG_FILE::write() - file allocation failed");
        return false;
    }
    std::snprintf(key->id, sizeof key->id, "%s", id);
    std::snprintf(key->value, sizeof key->value, "%s", value);
    key->whole = key->value;
    if (!keys.add(key))
    {
        delete key;
        report("CONFIG_FILE::write() - file allocation failed");
        return false;
    }
    if (defer_write)
        return true;
    keys.sort(compare_keys);
    return write_all_keys(where);
}

bool CONFIG_FILE::write(DISK_MANAGER& where, const char* id, uint32_t number, uint8_t hex)
{
    char text[16];
    if (hex)
        std::snprintf(text, sizeof text, "%X", number);
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(number));
    return write(where, id, text);
}

std::vector<CONFIG_FILE::CONFIG_KEY> CONFIG_FILE::other_forms(DISK_MANAGER& where, const char* id)
{
    std::vector<CONFIG_KEY> forms;
    if (!id || !*id)
        return forms;
    const std::string wanted = id;
    const auto other = [&](const CONFIG_KEY& key) {
        if (key.no_key)
            return begins_with_key(key.id, wanted);
        return std::strlen(key.id) == wanted.size() && wanted != key.id &&
               std::equal(wanted.begin(), wanted.end(), key.id, same_letter);
    };
    if (!cached)
    {
        TEXT_FILE* in = open_for_reading(where);
        CONFIG_KEY key;
        while (in && !at_end(in))
            if (read_key(in, &key, nullptr) && other(key))
                forms.push_back(key);
        DISK_MANAGER::close(in);
        // As the cache orders them.
        std::stable_sort(forms.begin(), forms.end(),
                         [](const CONFIG_KEY& a, const CONFIG_KEY& b) { return std::strcmp(a.id, b.id) < 0; });
        return forms;
    }
    if (keys.count == 0 && !read_all_keys(where, 0))
        return forms;
    for (int32_t i = 0; i < keys.count; ++i)
    {
        const CONFIG_KEY* key = static_cast<const CONFIG_KEY*>(keys[i]);
        if (other(*key))
            forms.push_back(*key);
    }
    return forms;
}

void CONFIG_FILE::took_in_place(DISK_MANAGER& where, const char* id, const char* value)
{
    if (!id || !*id)
        return;
    std::erase_if(stand_ins, [&](const auto& stand_in) { return stand_in.first == id; });
    CONFIG_KEY entry;
    const bool players = std::find(refused.begin(), refused.end(), id) != refused.end() ||
                         (!read(where, id, entry) && !other_forms(where, id).empty());
    if (players)
        stand_ins.emplace_back(id, value ? value : "");
}

void CONFIG_FILE::took_in_place(DISK_MANAGER& where, const char* id, uint32_t number)
{
    // As write gives it.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(number));
    took_in_place(where, id, text);
}

bool CONFIG_FILE::stands_in(const char* id, const char* value) const
{
    return std::any_of(stand_ins.begin(), stand_ins.end(),
                       [&](const auto& stand_in) { return stand_in.first == id && stand_in.second == value; });
}

bool CONFIG_FILE::write_all_keys(DISK_MANAGER& where)
{
    return replace_file(where, "CONFIG_FILE::write_all_keys() - file open failed", [&](TEXT_FILE& out) {
        for (int32_t i = 0; i < keys.count; ++i)
        {
            write_key(out, *static_cast<const CONFIG_KEY*>(keys[i]));
        }
        return !std::ferror(out.file);
    });
}

void CONFIG_FILE::read_all(DISK_MANAGER& where, void (*callback)(char* id, char* value, void* user_data), void* user_data)
{
    if (!callback)
    {
        report("CONFIG_FILE::read_all() - invalid function pointer");
        return;
    }
    if (!cached)
    {
        TEXT_FILE* in = open_for_reading(where);
        if (!in)
        {
            report("CONFIG_FILE::read_all() - file open failed");
            return;
        }
        CONFIG_KEY key;
        while (!at_end(in))
            if (read_key(in, &key, nullptr) && !key.no_key)
                callback(key.id, key.value, user_data);
        DISK_MANAGER::close(in);
        return;
    }
    if (keys.count == 0 && !read_all_keys(where, 1))
        return;
    for (int32_t i = 0; i < keys.count; ++i)
    {
        CONFIG_KEY* key = static_cast<CONFIG_KEY*>(keys[i]);
        if (!key->no_key)
            callback(key->id, key->value, user_data);
    }
}

namespace
{
    // Counts what the file in holds from where it stands (past its mark)
    // into contents, up to the first character that is no blank, a form
    // feed or a vertical tab. False when a read failed before that.
    bool count_blanks(FILE* in, CONFIG_FILE::CONTENTS& contents)
    {
        using MARK = CONFIG_FILE::MARK;
        const bool wide = contents.mark == MARK::UTF16_LITTLE_ENDIAN || contents.mark == MARK::UTF16_BIG_ENDIAN;
        bool after_return = false;  // across pieces too
        int first_byte = -1;        // of a unit split across pieces
        std::vector<unsigned char> piece(64 * 1024);
        for (size_t done = piece.size(); !contents.other && done == piece.size();)
        {
            done = std::fread(piece.data(), 1, piece.size(), in);
            if (done < piece.size() && std::ferror(in))
                return false;
            for (size_t i = 0; i < done && !contents.other; ++i)
            {
                uint32_t unit = piece[i];
                if (wide && first_byte < 0)
                {
                    first_byte = piece[i];
                    continue;
                }
                if (wide)
                {
                    const uint32_t first = static_cast<uint32_t>(first_byte);
                    unit = contents.mark == MARK::UTF16_BIG_ENDIAN ? (first << 8) | unit : (unit << 8) | first;
                    first_byte = -1;
                }
                contents.line_ends += unit == '\r' || (unit == '\n' && !after_return);
                contents.spaces += unit == ' ';
                contents.tabs += unit == '\t';
                contents.nuls += unit == '\0';
                contents.form_feeds += unit == '\f';
                contents.vertical_tabs += unit == '\v';
                contents.other = unit != '\r' && unit != '\n' && unit != ' ' && unit != '\t' && unit != '\0' &&
                                 unit != '\f' && unit != '\v';
                after_return = unit == '\r';
            }
        }
        // Half a unit at the end is no character the reader reads.
        contents.other = contents.other || first_byte >= 0;
        return true;
    }
}

CONFIG_FILE::HELD CONFIG_FILE::holds_settings(DISK_MANAGER& where, std::span<const char* const> keys,
                                              CONTENTS* contents)
{
    CONTENTS counted;
    TEXT_FILE* in = open_for_reading(where);
    if (!in)
    {
        if (contents)
            *contents = counted;
        return HELD::UNREAD;
    }
    const long start = std::ftell(in->file);
    if (in->unicode)
    {
        // The reader swaps the units of a file in the other order than the
        // host's.
        const bool host_little = std::endian::native == std::endian::little;
        counted.mark = host_little != (in->swap_bytes != 0) ? MARK::UTF16_LITTLE_ENDIAN : MARK::UTF16_BIG_ENDIAN;
    }
    else if (start == static_cast<long>(UTF8_MARK_SIZE))
        counted.mark = MARK::UTF8;
    // Blanks first: a file of them holds no entry of any key, and is read
    // once; a file of settings stops this at its first letter. Then the
    // entries, from the start again, as every read takes them.
    const bool read = count_blanks(in->file, counted);
    HELD held = HELD::UNREAD;
    if (read && !counted.other)
        held = counted.form_feeds || counted.vertical_tabs ? HELD::NO_SETTING : HELD::BLANK;
    else if (read && std::fseek(in->file, start, SEEK_SET) == 0)
    {
        held = HELD::NO_SETTING;
        CONFIG_KEY key;
        const auto asked = [&](const char* id) { return std::strcmp(id, key.id) == 0; };
        while (held == HELD::NO_SETTING && !at_end(in))
            if (read_key(in, &key, nullptr) && !key.no_key && std::any_of(keys.begin(), keys.end(), asked))
                held = HELD::SETTINGS;
        if (held == HELD::NO_SETTING && std::ferror(in->file))
            held = HELD::UNREAD;
    }
    DISK_MANAGER::close(in);
    if (contents)
        *contents = counted;
    return held;
}

std::vector<CONFIG_FILE::CONFIG_KEY> CONFIG_FILE::cut_entries(DISK_MANAGER& where)
{
    std::vector<CONFIG_KEY> cut;
    const auto untold = [&](const CONFIG_KEY& key) {
        return (key.id_cut || key.value_cut) &&
               std::find(read_whole.begin(), read_whole.end(), key.id) == read_whole.end();
    };
    if (!cached)
    {
        TEXT_FILE* in = open_for_reading(where);
        CONFIG_KEY key;
        while (in && !at_end(in))
            if (read_key(in, &key, nullptr) && untold(key))
                cut.push_back(key);
        DISK_MANAGER::close(in);
        return cut;
    }
    if (keys.count == 0 && !read_all_keys(where, 0))
        return cut;
    for (int32_t i = 0; i < keys.count; ++i)
    {
        const CONFIG_KEY* key = static_cast<const CONFIG_KEY*>(keys[i]);
        if (untold(*key))
            cut.push_back(*key);
    }
    return cut;
}
