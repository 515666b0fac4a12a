// Unpacking gzip and tar archives into folders, and writing them.
//
// The tar reader works in layers: the archive file through DATA_FILE, the
// header checks of tar_format, then the writer to disk through folder
// descriptors (host/folder_handles) so that no link already in the tree is
// followed and no path leaves the target folder.
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include "tarn_libs/platform/code/data_file.h"

#include "host/files.h"
#include "host/folder_handles.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

std::atomic<uint64_t> TAR_TOOLS_LIMITS::max_output_bytes{0};
std::atomic<uint32_t> TAR_TOOLS_LIMITS::max_entries{500000};

uint64_t TAR_TOOLS_LIMITS::output_limit(uint64_t compressed_size)
{
    uint64_t limit = max_output_bytes.load();
    if (limit == 0)
    {
        const uint64_t scaled = compressed_size > HARD_OUTPUT_LIMIT / DEFAULT_RATIO ? HARD_OUTPUT_LIMIT
                                                                                  : compressed_size * DEFAULT_RATIO;
        limit = std::max(scaled, DEFAULT_OUTPUT_FLOOR);
    }
    return std::min(limit, HARD_OUTPUT_LIMIT);
}

namespace
{
    // Bytes moved per read and write while copying: whole tar blocks.
    constexpr size_t COPY_CHUNK = 256 * 1024;
    constexpr uint64_t OCTAL_11_LIMIT = uint64_t{1} << 33;  // 8^11

    uint64_t whole_blocks(uint64_t bytes)
    {
        return (bytes + TAR_BLOCK_SIZE - 1) / TAR_BLOCK_SIZE * TAR_BLOCK_SIZE;
    }

    std::vector<std::string_view> split_path(const std::string& path)
    {
        std::vector<std::string_view> parts;
        size_t start = 0;
        while (start < path.size())
        {
            size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            parts.emplace_back(path.data() + start, end - start);
            start = end + 1;
        }
        return parts;
    }

    // An octal number of digits digits and a trailing character, as the
    // writer's header fields are laid out.
    void put_octal(uint8_t* field, int digits, uint64_t value, const char* tail)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%0*llo%s", digits, static_cast<unsigned long long>(value), tail);
        std::memcpy(field, text, std::strlen(text) + (tail[0] == '\0' ? 1 : 0));
    }
}

// The target folder and the chain of folders below it that the last entry
// went through, held open so that the next entry in the same folder costs
// no walk from the top.
class TAR_FILE::EXTRACTOR
{
public:
    explicit EXTRACTOR(DISK_MANAGER& target) : buffer(COPY_CHUNK)
    {
        host::folder_open(target.get_path_string(nullptr), root);
    }
    ~EXTRACTOR()
    {
        pop_to(0);
        if (root >= 0)
            host::file_close(root);
    }
    EXTRACTOR(const EXTRACTOR&) = delete;
    EXTRACTOR& operator=(const EXTRACTOR&) = delete;

    bool ready() const { return root >= 0; }

    // The folder that the first count parts name, made where missing; -1
    // when a part cannot be entered (a file or a link is in the way).
    int enter(const std::vector<std::string_view>& parts, size_t count)
    {
        const bool climbs = std::find(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count), "..") !=
                            parts.begin() + static_cast<std::ptrdiff_t>(count);
        size_t first = 0;
        if (climbs)
            pop_to(0);  // walk it all: the folders before each ".." are made too
        else
        {
            while (first < count && first < chain.size() && chain[first].name == parts[first])
                ++first;
            pop_to(first);
        }
        for (size_t i = first; i < count; ++i)
        {
            if (parts[i] == "..")
            {
                pop_to(chain.size() - 1);  // checked paths never climb above the target
                continue;
            }
            LEVEL level{std::string(parts[i]), -1};
            if (host::folder_open_in(top(), level.name.c_str(), true, level.fd) != 0)
                return -1;
            chain.push_back(std::move(level));
        }
        return top();
    }

    std::vector<uint8_t> buffer;

private:
    struct LEVEL
    {
        std::string name;
        int fd;
    };

    int top() const { return chain.empty() ? root : chain.back().fd; }

    void pop_to(size_t depth)
    {
        while (chain.size() > depth)
        {
            host::file_close(chain.back().fd);
            chain.pop_back();
        }
    }

    int root = -1;
    std::vector<LEVEL> chain;
};

TAR_FILE::TAR_FILE()
{
    folder.goto_path(FOLDER_BASE);
    std::memset(block, 0, sizeof block);
    entry_name[0] = '\0';
}

TAR_FILE::~TAR_FILE()
{
    close_tar_file();
}

bool TAR_FILE::open_tar_file(const char* name, DISK_MANAGER& in_folder, FILE_MODE mode)
{
    close_tar_file();
    if (!name || (mode != FILE_MODE_READ && mode != FILE_MODE_WRITE) ||
        std::strlen(name) >= static_cast<size_t>(DISK_MANAGER::LOCATION_SIZE))
        return false;
    archive_name = name;
    folder = in_folder;
    char file_name[DISK_MANAGER::LOCATION_SIZE];
    std::snprintf(file_name, sizeof file_name, "%s", name);
    archive = folder.open_data_file(file_name, mode, BYTEORDER_LITTLE);
    if (!archive)
        return false;
    archive_size = 0;
    if (mode == FILE_MODE_READ)
    {
        archive->set_pos(0, 1);
        archive_size = static_cast<uint64_t>(std::max<int64_t>(archive->get_pos(), 0));
        archive->set_pos(0, 0);
    }
    archive_position = 0;
    next_header = 0;
    headers_read = 0;
    refused = false;
    return true;
}

bool TAR_FILE::close_tar_file()
{
    return DISK_MANAGER::close(archive);
}

bool TAR_FILE::read_archive(uint8_t* bytes, uint64_t count)
{
    const int64_t got = archive->read_data_block(bytes, static_cast<int64_t>(count));
    archive_position += static_cast<uint64_t>(std::max<int64_t>(got, 0));
    return got == static_cast<int64_t>(count);
}

bool TAR_FILE::skip_archive(uint64_t count)
{
    // Small skips read through the cache; large ones seek.
    uint8_t scratch[4 * TAR_BLOCK_SIZE];
    if (count <= sizeof scratch)
        return read_archive(scratch, count);
    archive_position += count;
    archive->set_pos(static_cast<int64_t>(archive_position), 0);
    return true;
}

bool TAR_FILE::read_header()
{
    entry_name[0] = '\0';
    entry_size = 0;
    entry_kind = TAR_ENTRY_KIND::FILE;
    entry_mode = 0;
    if (!archive || archive->mode != FILE_MODE_READ || refused)
        return false;

    auto refuse = [this] {
        refused = true;
        return false;
    };
    // The data of the last entry, when unpack_file did not read it.
    if (archive_position < next_header && !skip_archive(next_header - archive_position))
        return refuse();
    // Long names and extended records that apply to the next entry.
    std::string long_name, pax_path;
    bool has_long_name = false, has_pax_path = false, has_pax_size = false;
    uint64_t pax_size = 0;

    for (;;)
    {
        if (bytes_left() == 0)
            return false;  // the end of the file ends the archive
        if (bytes_left() < static_cast<uint64_t>(TAR_BLOCK_SIZE) || !read_archive(block, TAR_BLOCK_SIZE))
            return refuse();
        TAR_HEADER header;
        const TAR_BLOCK_STATUS status = tar_decode_header(block, header);
        if (status == TAR_BLOCK_STATUS::ZERO_BLOCK)
            return false;
        if (++headers_read > TAR_TOOLS_LIMITS::max_entries.load())
            return refuse();
        if (status == TAR_BLOCK_STATUS::BAD || header.size > bytes_left() || whole_blocks(header.size) > bytes_left())
            return refuse();

        switch (header.kind)
        {
        case TAR_ENTRY_KIND::LONG_NAME:
        {
            // A name too long to hold is refused: never unpack under a cut name.
            if (header.size > TAR_MAX_PATH + 1)
                return refuse();
            uint8_t data[TAR_MAX_PATH + 1 + TAR_BLOCK_SIZE];
            if (!read_archive(data, whole_blocks(header.size)))
                return refuse();
            const size_t length = strnlen(reinterpret_cast<const char*>(data), header.size);
            long_name.assign(reinterpret_cast<const char*>(data), length);
            has_long_name = true;
            continue;
        }
        case TAR_ENTRY_KIND::PAX:
        {
            if (header.size > TAR_MAX_PAX_SIZE)
                return refuse();
            std::vector<uint8_t> data(whole_blocks(header.size));
            bool has_path = false, has_size = false;
            std::string path;
            uint64_t size = 0;
            if (!read_archive(data.data(), data.size()) ||
                !tar_parse_pax(reinterpret_cast<const char*>(data.data()), header.size, path, has_path, size, has_size))
                return refuse();
            if (has_path)
            {
                pax_path = std::move(path);
                has_pax_path = true;
            }
            if (has_size)
            {
                pax_size = size;
                has_pax_size = true;
            }
            continue;
        }
        case TAR_ENTRY_KIND::METADATA:
            if (!skip_archive(whole_blocks(header.size)))
                return refuse();
            continue;
        case TAR_ENTRY_KIND::NODE:
            // Devices and pipes are not made; their records are used up.
            has_long_name = has_pax_path = has_pax_size = false;
            continue;
        case TAR_ENTRY_KIND::LINK:
        case TAR_ENTRY_KIND::UNSUPPORTED:
            return refuse();
        case TAR_ENTRY_KIND::FILE:
        case TAR_ENTRY_KIND::FOLDER:
            break;
        }

        const std::string name = has_pax_path ? pax_path : has_long_name ? long_name : std::string(header.name);
        if (name.size() > TAR_MAX_PATH)
            return refuse();
        entry_kind = header.kind;
        entry_size = header.size;
        if (entry_kind == TAR_ENTRY_KIND::FILE && has_pax_size)
        {
            if (pax_size > bytes_left() || whole_blocks(pax_size) > bytes_left())
                return refuse();
            entry_size = pax_size;
        }
        if (entry_kind == TAR_ENTRY_KIND::FILE && !name.empty() && name.back() == '/')
        {
            // The full name may end with '/' where the 100-byte one did not.
            if (entry_size != 0)
                return refuse();
            entry_kind = TAR_ENTRY_KIND::FOLDER;
        }
        std::memcpy(entry_name, name.c_str(), name.size() + 1);
        entry_mode = header.mode;
        next_header = archive_position + (entry_kind == TAR_ENTRY_KIND::FILE ? whole_blocks(entry_size) : 0);
        return true;
    }
}

bool TAR_FILE::unpack_all_files(DISK_MANAGER& target)
{
    if (!archive || archive->mode != FILE_MODE_READ)
        return false;
    files_unpacked = 0;
    archive_position = 0;
    next_header = 0;
    headers_read = 0;
    refused = false;
    archive->set_pos(0, 0);

    EXTRACTOR extractor(target);
    if (!extractor.ready())
        return false;
    while (read_header())
        if (stopped() || !unpack_entry(extractor))
            return false;
    return !refused;
}

bool TAR_FILE::unpack_file(DISK_MANAGER& target)
{
    // Once per entry read: its data cannot be read twice.
    if (!archive || archive->mode != FILE_MODE_READ || refused || entry_name[0] == '\0' ||
        next_header - archive_position != (entry_kind == TAR_ENTRY_KIND::FILE ? whole_blocks(entry_size) : 0))
        return false;
    EXTRACTOR extractor(target);
    return extractor.ready() && !stopped() && unpack_entry(extractor);
}

bool TAR_FILE::unpack_entry(EXTRACTOR& extractor)
{
    std::string path;
    bool ends_with_separator = false;
    if (!tar_check_entry_path(entry_name, path, ends_with_separator))
        return false;
    const std::vector<std::string_view> parts = split_path(path);

    if (entry_kind == TAR_ENTRY_KIND::FOLDER)
        return parts.empty() || extractor.enter(parts, parts.size()) >= 0;
    if (entry_kind != TAR_ENTRY_KIND::FILE || parts.empty() || ends_with_separator || parts.back() == "..")
        return false;

    const int in_folder = extractor.enter(parts, parts.size() - 1);
    if (in_folder < 0)
        return false;
    const std::string name(parts.back());
    int fd = -1;
    int32_t created = host::file_create_in(in_folder, name.c_str(), 0666, fd);
    if (created == -EEXIST)
    {
        // A later entry of the same name replaces the file, as tar does; a
        // folder in the way is never removed.
        if (host::file_remove_in(in_folder, name.c_str()) != 0)
            return false;
        created = host::file_create_in(in_folder, name.c_str(), 0666, fd);
    }
    if (created != 0)
        return false;

    bool written = copy_entry_data(fd, extractor);
    // Executables keep their owner execute bit (never set-id bits) so that
    // the client and its helpers run; an application bundle's executables
    // are made executable whatever their header says.
    uint32_t mode = (entry_mode & 0100) ? (entry_mode & 0755) : 0;
    if (path.find(".app/Contents/MacOS") != std::string::npos)
        mode = 0755;
    if (written && mode != 0)
        written = host::descriptor_set_mode(fd, mode) == 0;
    host::file_close(fd);
    if (written)
        ++files_unpacked;
    return written;
}

bool TAR_FILE::copy_entry_data(int fd, EXTRACTOR& extractor)
{
    uint64_t data_left = entry_size;
    uint64_t blocks_left = whole_blocks(entry_size);
    while (blocks_left > 0)
    {
        const uint64_t chunk = std::min<uint64_t>(blocks_left, extractor.buffer.size());
        if (stopped() || !read_archive(extractor.buffer.data(), chunk))
            return false;
        const uint64_t take = std::min(data_left, chunk);
        uint64_t done = 0;
        if (take > 0 && (host::file_write(fd, extractor.buffer.data(), take, done) != 0 || done != take))
            return false;
        data_left -= take;
        blocks_left -= chunk;
    }
    return true;
}

bool TAR_FILE::add_file(const char* prefix, const char* name, DISK_MANAGER& source_folder)
{
    if (!archive || archive->mode == FILE_MODE_READ || !name)
        return false;
    const std::string entry = (prefix && *prefix) ? std::string(prefix) + "/" + name : std::string(name);
    char source_name[TAR_MAX_COMPONENT + 1];
    if (entry.size() > TAR_NAME_LENGTH || std::strlen(name) > TAR_MAX_COMPONENT)
        return false;
    std::snprintf(source_name, sizeof source_name, "%s", name);
    DATA_FILE* source = source_folder.open_data_file(source_name, FILE_MODE_READ, BYTEORDER_LITTLE);
    if (!source)
        return false;
    source->set_pos(0, 1);
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(source->get_pos(), 0));
    source->set_pos(0, 0);
    if (size >= OCTAL_11_LIMIT)
    {
        DISK_MANAGER::close(source);
        return false;
    }

    std::memset(block, 0, sizeof block);
    std::memcpy(block + TAR_NAME_OFFSET, entry.data(), entry.size());
    std::memcpy(block + TAR_MODE_OFFSET, "000666 ", 8);
    std::memcpy(block + 108, "000000 ", 8);
    std::memcpy(block + 116, "000000 ", 8);
    put_octal(block + TAR_SIZE_OFFSET, 11, size, " ");
    put_octal(block + 136, 11, std::min(DISK_MANAGER::get_file_date(source_folder, name), OCTAL_11_LIMIT - 1), " ");
    block[TAR_TYPE_OFFSET] = '0';
    std::memcpy(block + TAR_MAGIC_OFFSET, "ustar", 6);
    std::memcpy(block + 263, "00", 2);
    put_octal(block + TAR_CHECKSUM_OFFSET, 6, tar_header_checksum(block), "");
    block[TAR_CHECKSUM_OFFSET + 7] = ' ';

    archive->set_pos(0, 1);
    bool written = archive->write_data_block(block, TAR_BLOCK_SIZE) == TAR_BLOCK_SIZE;
    std::vector<uint8_t> buffer(COPY_CHUNK);
    uint64_t copied = 0;
    while (written && copied < size)
    {
        const int64_t want = static_cast<int64_t>(std::min<uint64_t>(size - copied, buffer.size()));
        const int64_t got = source->read_data_block(buffer.data(), want);
        if (got != want)
            written = false;  // the file shrank: its header would lie
        else
        {
            written = archive->write_data_block(buffer.data(), got) == got;
            copied += static_cast<uint64_t>(got);
        }
    }
    // Only a partial last block is padded: a whole zero block here would
    // read as the end of the archive and lose every entry after it.
    const uint64_t padding = whole_blocks(size) - size;
    if (written && padding > 0)
    {
        std::memset(buffer.data(), 0, padding);
        written = archive->write_data_block(buffer.data(), static_cast<int64_t>(padding)) == static_cast<int64_t>(padding);
    }
    DISK_MANAGER::close(source);
    return written;
}

bool TAR_FILE::write_end_section()
{
    if (!archive || archive->mode == FILE_MODE_READ)
        return false;
    const uint8_t zeros[2 * TAR_BLOCK_SIZE] = {};
    archive->set_pos(0, 1);
    return archive->write_data_block(zeros, sizeof zeros) == static_cast<int64_t>(sizeof zeros);
}

bool ungzip_file(const char* source, const char* target, DISK_MANAGER& folder, TAR_TOOLS_STOP stop,
                 void* stop_user)
{
    if (!source || !target || std::strcmp(source, target) == 0 ||
        std::strlen(target) >= static_cast<size_t>(DISK_MANAGER::LOCATION_SIZE))
        return false;
    // The platform changes some characters of a name it creates: compare
    // the name the target will really have.
    char target_name[DISK_MANAGER::LOCATION_SIZE];
    std::snprintf(target_name, sizeof target_name, "%s", target);
    folder.convert_illegal_chars(target_name);
    if (std::strcmp(source, target_name) == 0)
        return false;

    const std::string source_path = folder.get_path_string(source);
    host::FILE_STATUS status;
    const uint64_t compressed = host::file_status(source_path, status) == 0 ? status.size : 0;
    DATA_FILE* out = folder.open_data_file(target_name, FILE_MODE_WRITE, BYTEORDER_LITTLE);
    if (!out)
        return false;

    gzFile in = gzopen(source_path.c_str(), "rbe");
    bool ok = in != nullptr;
    if (ok)
    {
        gzbuffer(in, 128 * 1024);
        const uint64_t limit = TAR_TOOLS_LIMITS::output_limit(compressed);
        // zlib decompresses into its own larger buffer: small reads cost
        // nothing measurable here.
        uint8_t chunk[4095];
        uint64_t total = 0;
        for (;;)
        {
            if (stop && stop(stop_user))
            {
                ok = false;
                break;
            }
            const int got = gzread(in, chunk, sizeof chunk);
            if (got <= 0)
            {
                ok = got == 0;
                break;
            }
            total += static_cast<uint64_t>(got);
            if (total > limit || out->write_data_block(chunk, got) != got)
            {
                ok = false;
                break;
            }
        }
        // A truncated source reads like an end; only the stream's error and
        // gzclose tell them apart.
        int error = Z_OK;
        gzerror(in, &error);
        if (error != Z_OK)
            ok = false;
        if (gzclose(in) != Z_OK)
            ok = false;
    }
    if (!DISK_MANAGER::close(out))
        ok = false;
    return ok;
}

bool gzip_file(const char* name, DISK_MANAGER& folder)
{
    if (!name || std::strlen(name) > TAR_MAX_COMPONENT)
        return false;
    char source_name[TAR_MAX_COMPONENT + 1];
    std::snprintf(source_name, sizeof source_name, "%s", name);
    DATA_FILE* source = folder.open_data_file(source_name, FILE_MODE_READ, BYTEORDER_LITTLE);
    if (!source)
        return false;
    const std::string target_path = std::string(folder.get_path_string(source_name)) + ".gz";
    gzFile out = gzopen(target_path.c_str(), "wbe");
    bool ok = out != nullptr;
    std::vector<uint8_t> buffer(4096);
    while (ok)
    {
        const int64_t got = source->read_data_block(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (got <= 0)
            break;
        ok = gzwrite(out, buffer.data(), static_cast<unsigned>(got)) == static_cast<int>(got);
    }
    if (out && gzclose(out) != Z_OK)
        ok = false;
    DISK_MANAGER::close(source);
    return ok;
}

namespace
{
    thread_local char tmp_path[DISK_MANAGER::LOCATION_SIZE];

    const char* last_separator(const char* path)
    {
        const char* last = nullptr;
        for (const char* at = path; *at; ++at)
            if (*at == '/' || *at == '\\')
                last = at;
        return last;
    }
}

const char* tar_tools_get_dir_part_from_path(const char* path)
{
    tmp_path[0] = '\0';
    if (!path)
        return tmp_path;
    const char* last = last_separator(path);
    if (!last)
        return tmp_path;
    // "a/b/" gives "a/b": the separator at the end is the last one.
    const size_t length = static_cast<size_t>(last - path);
    if (length < sizeof tmp_path)
    {
        std::memcpy(tmp_path, path, length);
        tmp_path[length] = '\0';
    }
    return tmp_path;
}

const char* tar_tools_get_filename_from_path(const char* path)
{
    if (!path)
        return "";
    const char* last = last_separator(path);
    return last ? last + 1 : path;
}

bool tar_tools_set_relative_path(DISK_MANAGER& folder, const char* path, uint8_t create)
{
    if (!path)
        return false;
    bool ok = true;
    const char* at = path[0] == '/' ? path + 1 : path;
    while (*at)
    {
        const char* end = std::strchr(at, '/');
        const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
        const std::string part(at, length);
        if (part.empty())
        {
            // Nothing to enter between two separators.
        }
        else if (part == ".." && end)
            ok = folder.move_up() && ok;
        else if (length > TAR_MAX_COMPONENT)
            ok = false;
        else
            ok = folder.move_down(part.c_str(), create, 0) && ok;
        if (!end)
            break;
        at = end + 1;
    }
    return ok;
}
