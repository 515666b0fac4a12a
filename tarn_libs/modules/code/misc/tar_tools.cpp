// Unpacking gzip and tar archives into folders, and writing them.
//
// The tar reader works in layers: the archive file through DATA_FILE, the
// header checks of tar_format, then the writer to disk through folder
// descriptors (host/folder_handles) so that no link already in the tree is
// followed and no path leaves the target folder.
#include "tarn_libs/modules/code/misc/tar_tools.h"

#include "tarn_libs/modules/code/misc/crc32.h"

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
// no walk from the top. Both readers write their entries through it.
class TAR_EXTRACTOR
{
public:
    explicit TAR_EXTRACTOR(DISK_MANAGER& target)
    {
        note(host::folder_open(target.get_path_string(nullptr), root), ".");
    }
    ~TAR_EXTRACTOR()
    {
        pop_to(0);
        if (root >= 0)
            host::file_close(root);
    }
    TAR_EXTRACTOR(const TAR_EXTRACTOR&) = delete;
    TAR_EXTRACTOR& operator=(const TAR_EXTRACTOR&) = delete;

    bool ready() const { return root >= 0; }
    int root_folder() const { return root; }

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
            const int32_t opened = host::folder_open_in(top(), level.name.c_str(), true, level.fd);
            if (opened != 0)
            {
                std::string where;
                for (const LEVEL& above : chain)
                    where += above.name + "/";
                note(opened, where + level.name);
                return -1;
            }
            chain.push_back(std::move(level));
        }
        return top();
    }

    // Makes the entry named name: a folder (fd stays -1), or a new file
    // whose descriptor goes to fd for its data. path is the checked path.
    // False when the entry cannot be unpacked.
    bool open_entry(const char* name, TAR_ENTRY_KIND kind, std::string& path, int& fd)
    {
        fd = -1;
        bool ends_with_separator = false;
        if (!tar_check_entry_path(name, path, ends_with_separator))
            return false;
        const std::vector<std::string_view> parts = split_path(path);

        if (kind == TAR_ENTRY_KIND::FOLDER)
            return parts.empty() || enter(parts, parts.size()) >= 0;
        if (kind != TAR_ENTRY_KIND::FILE || parts.empty() || ends_with_separator || parts.back() == "..")
            return false;

        const int in_folder = enter(parts, parts.size() - 1);
        if (in_folder < 0)
            return false;
        const std::string file_name(parts.back());
        int32_t created = host::file_create_in(in_folder, file_name.c_str(), 0666, fd);
        if (created == -EEXIST)
        {
            // A later entry of the same name replaces the file, as tar does; a
            // folder in the way is never removed.
            if (note(host::file_remove_in(in_folder, file_name.c_str()), path))
                return false;
            created = host::file_create_in(in_folder, file_name.c_str(), 0666, fd);
        }
        if (note(created, path))
            fd = -1;
        return created == 0;
    }

    // Closes a file that open_entry made, giving it its mode when its data
    // was written whole; true when both worked.
    static bool close_entry(int fd, bool written, uint32_t header_mode, const std::string& path)
    {
        // Executables keep their owner execute bit (never set-id bits) so
        // that the client and its helpers run; an application bundle's
        // executables are made executable whatever their header says.
        uint32_t mode = (header_mode & 0100) ? (header_mode & 0755) : 0;
        if (path.find(".app/Contents/MacOS") != std::string::npos)
            mode = 0755;
        if (written && mode != 0)
            written = host::descriptor_set_mode(fd, mode) == 0;
        host::file_close(fd);
        return written;
    }

    // Keeps the first failure the system reported (a negated errno) with
    // the entry or folder it met; true when result is one.
    bool note(int32_t result, std::string_view path)
    {
        if (result == 0)
            return false;
        if (system_error == 0)
        {
            system_error = result;
            // Made apart, then moved in: assigning the view itself takes
            // std::string's branch for a source inside its own buffer, in
            // which GCC 12 at -O3 cannot bound the offsets and warns
            // (-Wrestrict) of a huge overlapping copy for the one-character
            // ".". A new string cannot overlap the view.
            error_path = std::string(path);
        }
        return true;
    }

    // TAR_FILE's copying buffer, made at its first entry.
    std::vector<uint8_t> buffer;
    // The first failure the system reported, and where.
    int32_t system_error = 0;
    std::string error_path;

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

namespace
{
    // How a reader goes on after a header block that is not the end.
    enum class HEADER_STEP
    {
        READ_RECORD,  // read the data (whole blocks) and apply it with take_record
        SKIP,         // pass over the data (whole blocks)
        NEXT,         // the next header follows at once
        ENTRY,        // an entry to unpack: make_entry
        REFUSE,
    };

    // room: the most bytes the archive can still hold after this header.
    HEADER_STEP plan_header(const TAR_HEADER& header, uint64_t room, TAR_PENDING_NAME& pending, uint64_t& bytes)
    {
        bytes = 0;
        if (header.size > room || whole_blocks(header.size) > room)
            return HEADER_STEP::REFUSE;
        bytes = whole_blocks(header.size);
        switch (header.kind)
        {
        case TAR_ENTRY_KIND::LONG_NAME:
            // A name too long to hold is refused: never unpack under a cut name.
            return header.size > TAR_MAX_PATH + 1 ? HEADER_STEP::REFUSE : HEADER_STEP::READ_RECORD;
        case TAR_ENTRY_KIND::PAX:
            return header.size > TAR_MAX_PAX_SIZE ? HEADER_STEP::REFUSE : HEADER_STEP::READ_RECORD;
        case TAR_ENTRY_KIND::METADATA:
            return HEADER_STEP::SKIP;
        case TAR_ENTRY_KIND::NODE:
            // Devices and pipes are not made; their records are used up.
            pending = TAR_PENDING_NAME();
            return HEADER_STEP::NEXT;
        case TAR_ENTRY_KIND::LINK:
        case TAR_ENTRY_KIND::UNSUPPORTED:
            return HEADER_STEP::REFUSE;
        case TAR_ENTRY_KIND::FILE:
        case TAR_ENTRY_KIND::FOLDER:
            return HEADER_STEP::ENTRY;
        }
        return HEADER_STEP::REFUSE;
    }

    // Applies a long name or an extended record (data: its whole blocks,
    // null for an empty record).
    bool take_record(const TAR_HEADER& header, const uint8_t* data, TAR_PENDING_NAME& pending)
    {
        const char* text = data ? reinterpret_cast<const char*>(data) : "";
        if (header.kind == TAR_ENTRY_KIND::LONG_NAME)
        {
            const size_t length = strnlen(text, header.size);
            pending.long_name.assign(text, length);
            pending.has_long_name = true;
            return true;
        }
        bool has_path = false, has_size = false;
        std::string path;
        uint64_t size = 0;
        if (!tar_parse_pax(text, header.size, path, has_path, size, has_size))
            return false;
        if (has_path)
        {
            pending.pax_path = std::move(path);
            pending.has_pax_path = true;
        }
        if (has_size)
        {
            pending.pax_size = size;
            pending.has_pax_size = true;
        }
        return true;
    }

    // The entry a header starts, with what the records before it said;
    // false when it is refused. The pending records are used up.
    bool make_entry(const TAR_HEADER& header, TAR_PENDING_NAME& pending, uint64_t room,
                    char (&entry_name)[TAR_MAX_PATH + 1], TAR_ENTRY_KIND& kind, uint64_t& size, uint32_t& mode)
    {
        const TAR_PENDING_NAME used = std::move(pending);
        pending = TAR_PENDING_NAME();
        const std::string name = used.has_pax_path    ? used.pax_path
                                 : used.has_long_name ? used.long_name
                                                      : std::string(header.name);
        if (name.size() > TAR_MAX_PATH)
            return false;
        kind = header.kind;
        size = header.size;
        if (kind == TAR_ENTRY_KIND::FILE && used.has_pax_size)
        {
            if (used.pax_size > room || whole_blocks(used.pax_size) > room)
                return false;
            size = used.pax_size;
        }
        if (kind == TAR_ENTRY_KIND::FILE && !name.empty() && name.back() == '/')
        {
            // The full name may end with '/' where the 100-byte one did not.
            if (size != 0)
                return false;
            kind = TAR_ENTRY_KIND::FOLDER;
        }
        std::memcpy(entry_name, name.c_str(), name.size() + 1);
        mode = header.mode;
        return true;
    }
}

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
    TAR_PENDING_NAME pending;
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
        if (++headers_read > TAR_TOOLS_LIMITS::max_entries.load() || status == TAR_BLOCK_STATUS::BAD)
            return refuse();
        uint64_t bytes = 0;
        switch (plan_header(header, bytes_left(), pending, bytes))
        {
        case HEADER_STEP::READ_RECORD:
        {
            std::vector<uint8_t> data(bytes);
            if (!read_archive(data.data(), data.size()) || !take_record(header, data.data(), pending))
                return refuse();
            continue;
        }
        case HEADER_STEP::SKIP:
            if (!skip_archive(bytes))
                return refuse();
            continue;
        case HEADER_STEP::NEXT:
            continue;
        case HEADER_STEP::REFUSE:
            return refuse();
        case HEADER_STEP::ENTRY:
            break;
        }
        if (!make_entry(header, pending, bytes_left(), entry_name, entry_kind, entry_size, entry_mode))
        {
            entry_name[0] = '\0';
            entry_size = 0;
            return refuse();
        }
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

    TAR_EXTRACTOR extractor(target);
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
    TAR_EXTRACTOR extractor(target);
    return extractor.ready() && !stopped() && unpack_entry(extractor);
}

bool TAR_FILE::unpack_entry(TAR_EXTRACTOR& extractor)
{
    std::string path;
    int fd = -1;
    if (!extractor.open_entry(entry_name, entry_kind, path, fd))
        return false;
    if (fd < 0)
        return true;  // a folder
    const bool written = TAR_EXTRACTOR::close_entry(fd, copy_entry_data(fd, extractor), entry_mode, path);
    if (written)
        ++files_unpacked;
    return written;
}

bool TAR_FILE::copy_entry_data(int fd, TAR_EXTRACTOR& extractor)
{
    if (extractor.buffer.empty())
        extractor.buffer.resize(COPY_CHUNK);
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

namespace
{
    // zlib's stream over a file opened through the one door: only a
    // regular file opens, and a pipe in its place is never waited on, but
    // refused and told as the folder's own opens tell it.
    gzFile open_gzip(const std::string& path, host::OPEN_MODE mode, const char* gzip_mode)
    {
        int fd = -1;
        const int32_t opened = host::file_open(path, mode, fd);
        if (opened == -EINVAL || opened == -EISDIR)
            DISK_MANAGER::tell_refused(path.c_str());
        if (opened != 0)
            return nullptr;
        gzFile file = gzdopen(fd, gzip_mode);
        if (!file)
            host::file_close(fd);  // not taken over
        return file;
    }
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

    gzFile in = open_gzip(source_path, host::OPEN_MODE::READ, "rb");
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

// ---- unpacking while the archive arrives

namespace
{
    // Output of inflate handed to the tar reader at a time, and the step at
    // which a stop is asked for.
    constexpr size_t STREAM_OUTPUT_CHUNK = 128 * 1024;
    constexpr uint8_t GZIP_MAGIC[2] = {0x1f, 0x8b};
}

TAR_STREAM::TAR_STREAM(DISK_MANAGER& target, uint64_t expected_size)
    : expected_size(expected_size), extractor(new TAR_EXTRACTOR(target))
{
    std::memset(block, 0, sizeof block);
    if (!extractor->ready())
        fail(FAILURE::REFUSED, "the folder to unpack into cannot be opened");
}

TAR_STREAM::~TAR_STREAM()
{
    if (entry_fd >= 0)
        host::file_close(entry_fd);
    delete extractor;
    if (inflater)
    {
        inflateEnd(static_cast<z_stream*>(inflater));
        delete static_cast<z_stream*>(inflater);
    }
}

int32_t TAR_STREAM::system_error() const
{
    return extractor->system_error;
}

const std::string& TAR_STREAM::system_error_path() const
{
    return extractor->error_path;
}

bool TAR_STREAM::fail(FAILURE why, const std::string& why_in_words)
{
    if (failed == FAILURE::NONE)
        reason = why_in_words;
    return fail(why);
}

std::string TAR_STREAM::tar_reason(const std::string& what) const
{
    return plain ? "the data is not gzip, and as a tar " + what : what;
}

bool TAR_STREAM::fail(FAILURE why)
{
    if (failed == FAILURE::NONE)
        failed = why;
    if (entry_fd >= 0)
    {
        host::file_close(entry_fd);
        entry_fd = -1;
    }
    return false;
}

bool TAR_STREAM::fail_inflate(FAILURE why, const std::string& why_in_words)
{
    if (inflate_failed == FAILURE::NONE)
    {
        inflate_failed = why;
        inflate_reason = why_in_words;
    }
    // On two threads the entry is the other one's: it closes it once it
    // has unpacked what came before this failure (end_output).
    if (!handed_to && entry_fd >= 0)
    {
        host::file_close(entry_fd);
        entry_fd = -1;
    }
    return false;
}

bool TAR_STREAM::unpack_output(const uint8_t* bytes, size_t count)
{
    if (failed != FAILURE::NONE)
        return false;
    if (stopped())
        return fail(FAILURE::STOPPED);
    return take_tar(bytes, count);
}

void TAR_STREAM::end_output(bool lost)
{
    if (lost)
        fail(FAILURE::STOPPED);
    else if (entry_fd >= 0)
    {
        host::file_close(entry_fd);
        entry_fd = -1;
    }
}

bool TAR_STREAM::feed(const uint8_t* bytes, size_t count)
{
    running_crc = crc32_update(running_crc, bytes, count);
    fed += count;
    return unpack_fed(bytes, count);
}

bool TAR_STREAM::feed(const uint8_t* bytes, size_t count, uint32_t crc_of_bytes)
{
    running_crc = static_cast<uint32_t>(crc32_combine64(running_crc, crc_of_bytes, static_cast<z_off64_t>(count)));
    fed += count;
    return unpack_fed(bytes, count);
}

bool TAR_STREAM::unpack_fed(const uint8_t* bytes, size_t count)
{
    if (inflate_failed != FAILURE::NONE || output_refused || finished)
        return false;
    if (gzip == GZIP_PHASE::DETECT)
    {
        if (!gather_magic(bytes, count))
            return true;
        if (!magic_is_gzip())
        {
            // Not gzip: taken as it is, as zlib's gzread takes it.
            gzip = GZIP_PHASE::PLAIN;
            plain = true;
            if (!take_output(magic, 2))
                return false;
        }
        else if (!start_member(true))
            return false;
    }
    if (gzip == GZIP_PHASE::PLAIN)
        return count == 0 || take_output(bytes, count);
    return inflate_bytes(bytes, count);
}

bool TAR_STREAM::gather_magic(const uint8_t*& bytes, size_t& count)
{
    while (count > 0 && magic_count < 2)
    {
        magic[magic_count++] = *bytes++;
        --count;
    }
    return magic_count == 2;
}

bool TAR_STREAM::magic_is_gzip() const
{
    return magic[0] == GZIP_MAGIC[0] && magic[1] == GZIP_MAGIC[1];
}

bool TAR_STREAM::start_member(bool first)
{
    if (first)
    {
        z_stream* stream = new z_stream();
        if (inflateInit2(stream, 15 + 16) != Z_OK)
        {
            delete stream;
            return fail_inflate(FAILURE::UNZIP, "the gzip reader could not be started");
        }
        inflater = stream;
    }
    else if (inflateReset(static_cast<z_stream*>(inflater)) != Z_OK)
        return fail_inflate(FAILURE::UNZIP, "the gzip reader could not be started again");
    // zlib checks the header (and its CRC, when it has one); the member's
    // own check is taken over at its first output.
    inflateValidate(static_cast<z_stream*>(inflater), 1);
    member_checked_here = false;
    member_crc = 0;
    member_size = 0;
    gzip = GZIP_PHASE::MEMBER;
    magic_count = 0;
    const uint8_t* head = GZIP_MAGIC;
    size_t head_count = sizeof GZIP_MAGIC;
    return run_inflate(head, head_count);
}

bool TAR_STREAM::inflate_bytes(const uint8_t* bytes, size_t count)
{
    for (;;)
    {
        switch (gzip)
        {
        case GZIP_PHASE::MEMBER:
            if (!run_inflate(bytes, count))
                return false;
            if (gzip == GZIP_PHASE::MEMBER)
                return true;  // all taken; the member goes on
            continue;
        case GZIP_PHASE::GAP:
            // Another member follows only where a gzip header starts;
            // anything else after a member is ignored, as gzread does.
            if (!gather_magic(bytes, count))
                return true;
            if (!magic_is_gzip())
            {
                gzip = GZIP_PHASE::TRAILING;
                return true;
            }
            if (!start_member(false))
                return false;
            continue;
        default:
            return true;
        }
    }
}

bool TAR_STREAM::run_inflate(const uint8_t*& bytes, size_t& count)
{
    z_stream& stream = *static_cast<z_stream*>(inflater);
    if (!handed_to && output.empty())
        output.resize(STREAM_OUTPUT_CHUNK);
    while (count > 0)
    {
        const uInt given = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = given;
        int result = Z_OK;
        do
        {
            // Inflated straight into the other thread's buffer, when there
            // is one.
            size_t room = output.size();
            uint8_t* out = output.data();
            if (handed_to && !(out = handed_to->room(room)))
            {
                output_refused = true;
                return false;
            }
            room = std::min(room, STREAM_OUTPUT_CHUNK);
            stream.next_out = out;
            stream.avail_out = static_cast<uInt>(room);
            const Bytef* taken_from = stream.next_in;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return fail_inflate(FAILURE::UNZIP,
                                    std::string("the gzip data is damaged (") +
                                        (stream.msg ? stream.msg : "zlib error " + std::to_string(result)) + ")");
            note_consumed(taken_from, static_cast<size_t>(stream.next_in - taken_from));
            const size_t made = room - stream.avail_out;
            if (made > 0)
                note_member_output(out, made);
            if (result == Z_STREAM_END && !member_trailer_matches())
                return fail_inflate(FAILURE::UNZIP, "the gzip data is damaged (its CRC-32 or length does not match)");
            if (made > 0 && !take_inflated(out, made))
                return false;
        } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
        const size_t used = given - stream.avail_in;
        bytes += used;
        count -= used;
        if (result == Z_STREAM_END)
        {
            gzip = GZIP_PHASE::GAP;
            magic_count = 0;
            return true;
        }
        if (used == 0)
            return fail_inflate(FAILURE::UNZIP, "the gzip data is damaged (inflate takes no more of it)");  // never spin
    }
    return true;
}

void TAR_STREAM::note_consumed(const uint8_t* bytes, size_t count)
{
    consumed += count;
    if (count >= sizeof last_input)
        std::memcpy(last_input, bytes + count - sizeof last_input, sizeof last_input);
    else if (count > 0)
    {
        std::memmove(last_input, last_input + count, sizeof last_input - count);
        std::memcpy(last_input + sizeof last_input - count, bytes, count);
    }
}

void TAR_STREAM::note_member_output(const uint8_t* bytes, size_t count)
{
    if (!member_checked_here)
    {
        // Output means the header is behind: zlib's check of this member's
        // data and length stops here (it has counted this call's output,
        // and would verify the trailer had the member ended within it, as
        // is checked here too).
        member_checked_here = true;
        inflateValidate(static_cast<z_stream*>(inflater), 0);
    }
    member_crc = crc32_update(member_crc, bytes, count);
    member_size += static_cast<uint32_t>(count);
}

bool TAR_STREAM::member_trailer_matches() const
{
    if (!member_checked_here)
        return true;  // no output: zlib checked the whole member
    // The trailer: CRC-32 and length, little-endian.
    const uint32_t crc = uint32_t{last_input[0]} | uint32_t{last_input[1]} << 8 | uint32_t{last_input[2]} << 16 |
                         uint32_t{last_input[3]} << 24;
    const uint32_t size = uint32_t{last_input[4]} | uint32_t{last_input[5]} << 8 | uint32_t{last_input[6]} << 16 |
                          uint32_t{last_input[7]} << 24;
    return crc == member_crc && size == member_size;
}

bool TAR_STREAM::count_output(size_t count)
{
    if (stopped())
        return fail_inflate(FAILURE::STOPPED);
    // While bytes arrive the announced size stands for the archive's; the
    // bytes really fed decide at the end.
    produced += count;
    if (produced > TAR_TOOLS_LIMITS::output_limit(std::max(expected_size, fed)))
        return fail_inflate(FAILURE::UNZIP,
                            "it unpacks to more than " +
                                std::to_string(TAR_TOOLS_LIMITS::output_limit(std::max(expected_size, fed))) +
                                " bytes, the most an archive of its size may");
    return true;
}

bool TAR_STREAM::take_inflated(const uint8_t* bytes, size_t count)
{
    if (!count_output(count))
        return false;
    if (handed_to)
    {
        handed_to->hand_on(count);
        return true;
    }
    if (take_tar(bytes, count))
        return true;
    output_refused = true;
    return false;
}

bool TAR_STREAM::take_output(const uint8_t* bytes, size_t count)
{
    if (!handed_to)
        return take_inflated(bytes, count);
    while (count > 0)
    {
        size_t room = 0;
        uint8_t* out = handed_to->room(room);
        if (!out)
        {
            output_refused = true;
            return false;
        }
        const size_t n = std::min(count, room);
        std::memcpy(out, bytes, n);
        if (!take_inflated(out, n))
            return false;
        bytes += n;
        count -= n;
    }
    return true;
}

bool TAR_STREAM::take_tar(const uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        size_t taken = 0;
        switch (tar)
        {
        case TAR_PHASE::END:
            tar_offset += count;
            return true;
        case TAR_PHASE::HEADER:
            taken = std::min(count, sizeof block - block_fill);
            std::memcpy(block + block_fill, bytes, taken);
            block_fill += taken;
            if (block_fill == sizeof block)
            {
                block_fill = 0;
                header_end = tar_offset + taken;
                if (!take_header())
                    return false;
            }
            break;
        case TAR_PHASE::RECORD:
            taken = std::min(count, record.size() - record_fill);
            std::memcpy(record.data() + record_fill, bytes, taken);
            record_fill += taken;
            if (record_fill == record.size() && !end_record())
                return false;
            break;
        case TAR_PHASE::SKIP:
            taken = static_cast<size_t>(std::min<uint64_t>(count, skip_left));
            skip_left -= taken;
            if (skip_left == 0)
                tar = TAR_PHASE::HEADER;
            break;
        case TAR_PHASE::DATA:
            if (data_left > 0)
            {
                taken = static_cast<size_t>(std::min<uint64_t>(count, data_left));
                uint64_t done = 0;
                const int32_t wrote = host::file_write(entry_fd, bytes, taken, done);
                if (wrote != 0 || done != taken)
                {
                    extractor->note(wrote != 0 ? wrote : -EIO, entry_path);
                    return fail(FAILURE::REFUSED, "entry " + entry_path + ": its data could not be written");
                }
                data_left -= taken;
            }
            else
            {
                taken = static_cast<size_t>(std::min<uint64_t>(count, skip_left));  // the last block's padding
                skip_left -= taken;
            }
            if (data_left == 0 && skip_left == 0 && !end_entry())
                return false;
            break;
        }
        tar_offset += taken;
        bytes += taken;
        count -= taken;
    }
    return true;
}

bool TAR_STREAM::take_header()
{
    TAR_HEADER header;
    const TAR_BLOCK_STATUS status = tar_decode_header(block, header);
    if (status == TAR_BLOCK_STATUS::ZERO_BLOCK)
    {
        tar = TAR_PHASE::END;
        return true;
    }
    if (++headers_read > TAR_TOOLS_LIMITS::max_entries.load())
        return fail(FAILURE::REFUSED,
                    tar_reason("holds more than " + std::to_string(TAR_TOOLS_LIMITS::max_entries.load()) + " entries"));
    if (status == TAR_BLOCK_STATUS::BAD)
        return fail(FAILURE::REFUSED, tar_reason("has a damaged header (entry " + std::to_string(headers_read) + ")"));
    // The size of the whole tar is not known yet: no entry can be longer
    // than the hard output limit. Below it the output limit stops an entry
    // that writes too much (a gzip failure, as when the tar was made whole
    // first), and a header whose data would run past the end of the tar
    // fails at the end, as a cut archive, however its data is used (a
    // folder's is not read at all).
    const uint64_t room = TAR_TOOLS_LIMITS::HARD_OUTPUT_LIMIT;
    uint64_t bytes = 0;
    // A device or a pipe is passed over; its name, with the records before
    // it, is kept for the caller to tell.
    const std::string node_name = header.kind != TAR_ENTRY_KIND::NODE ? std::string()
                                  : pending.has_pax_path              ? pending.pax_path
                                  : pending.has_long_name             ? pending.long_name
                                                                      : std::string(header.name);
    const HEADER_STEP step = plan_header(header, room, pending, bytes);
    if (step != HEADER_STEP::REFUSE)
        needed_end = std::max(needed_end, header_end + bytes);
    if (step == HEADER_STEP::NEXT && header.kind == TAR_ENTRY_KIND::NODE)
    {
        if (skipped.size() < SKIPPED_NAMED_LIMIT)
            skipped.push_back({node_name, header.type});
        ++skipped_total;
    }
    switch (step)
    {
    case HEADER_STEP::READ_RECORD:
        record_header = header;
        record.assign(static_cast<size_t>(bytes), 0);
        record_fill = 0;
        tar = TAR_PHASE::RECORD;
        return bytes > 0 || end_record();
    case HEADER_STEP::SKIP:
        skip_left = bytes;
        tar = bytes > 0 ? TAR_PHASE::SKIP : TAR_PHASE::HEADER;
        return true;
    case HEADER_STEP::NEXT:
        return true;
    case HEADER_STEP::REFUSE:
        return fail(FAILURE::REFUSED,
                    tar_reason("refuses entry " + std::string(header.name) +
                               (header.kind == TAR_ENTRY_KIND::LINK          ? ": a link"
                                : header.kind == TAR_ENTRY_KIND::UNSUPPORTED ? ": an entry type that is not unpacked"
                                                                              : ": too large, or a name record too long")));
    case HEADER_STEP::ENTRY:
        break;
    }
    char name[TAR_MAX_PATH + 1];
    TAR_ENTRY_KIND kind = TAR_ENTRY_KIND::FILE;
    uint64_t size = 0;
    uint32_t mode = 0;
    if (!make_entry(header, pending, room, name, kind, size, mode))
        return fail(FAILURE::REFUSED, tar_reason("refuses entry " + std::string(header.name) +
                                                 ": its name is too long, or its size does not fit"));
    if (kind == TAR_ENTRY_KIND::FILE)
        needed_end = std::max(needed_end, header_end + whole_blocks(size));  // an extended record's size
    if (at_kept_name(name))
    {
        // The caller's own file stays as it is: the entry is passed over,
        // its data with it.
        if (skipped.size() < SKIPPED_NAMED_LIMIT)
            skipped.push_back({name, kind == TAR_ENTRY_KIND::FOLDER ? '5' : '0', true});
        ++skipped_total;
        skip_left = kind == TAR_ENTRY_KIND::FILE ? whole_blocks(size) : 0;
        tar = skip_left > 0 ? TAR_PHASE::SKIP : TAR_PHASE::HEADER;
        return true;
    }
    if (stopped())
        return fail(FAILURE::STOPPED);
    int fd = -1;
    if (!extractor->open_entry(name, kind, entry_path, fd))
        return fail(FAILURE::REFUSED,
                    extractor->system_error != 0
                        ? "entry " + std::string(name) + " could not be made"
                        : tar_reason("refuses entry " + std::string(name) +
                                     ": its path leaves the folder, or it is no plain file or folder"));
    if (fd < 0)
        return true;  // a folder
    entry_fd = fd;
    entry_mode = mode;
    data_left = size;
    skip_left = whole_blocks(size) - size;
    tar = TAR_PHASE::DATA;
    return size > 0 || end_entry();
}

bool TAR_STREAM::at_kept_name(const char* name) const
{
    if (kept_names.empty())
        return false;
    std::string path;
    bool ends_with_separator = false;
    // A path the extractor refuses is refused there.
    if (!tar_check_entry_path(name, path, ends_with_separator))
        return false;
    // The extractor walks every part, ".." included: any step into the top
    // folder's own names counts, wherever the path ends.
    size_t depth = 0;
    for (const std::string_view part : split_path(path))
    {
        if (part == "..")
        {
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        if (depth++ == 0 && std::find(kept_names.begin(), kept_names.end(), part) != kept_names.end())
            return true;
    }
    return false;
}

bool TAR_STREAM::end_record()
{
    tar = TAR_PHASE::HEADER;
    const bool taken = take_record(record_header, record.data(), pending);
    record.clear();
    record.shrink_to_fit();
    return taken || fail(FAILURE::REFUSED, tar_reason("has an extended header record that cannot be read"));
}

bool TAR_STREAM::end_entry()
{
    const int fd = entry_fd;
    entry_fd = -1;
    tar = TAR_PHASE::HEADER;
    if (!TAR_EXTRACTOR::close_entry(fd, true, entry_mode, entry_path))
        return fail(FAILURE::REFUSED, "entry " + entry_path + ": its mode could not be set");
    ++files;
    return true;
}

bool TAR_STREAM::finish()
{
    if (finished)
        return false;
    finished = true;
    if (failure() != FAILURE::NONE || output_refused)
        return false;
    if (gzip == GZIP_PHASE::DETECT && magic_count == 1)
    {
        gzip = GZIP_PHASE::PLAIN;
        if (!take_output(magic, 1))
            return false;
    }
    if (gzip == GZIP_PHASE::MEMBER)
        return fail_inflate(FAILURE::UNZIP, "the gzip data is cut short");
    if (produced > TAR_TOOLS_LIMITS::output_limit(fed))
        return fail_inflate(FAILURE::UNZIP, "it unpacks to more than " +
                                                std::to_string(TAR_TOOLS_LIMITS::output_limit(fed)) +
                                                " bytes, the most an archive of its size may");
    // The end of the data ends the archive, but only between entries.
    if (tar_offset < needed_end)
        return fail(FAILURE::REFUSED, tar_reason("is cut short inside an entry's data"));
    if (tar == TAR_PHASE::END || (tar == TAR_PHASE::HEADER && block_fill == 0))
        return true;
    return fail(FAILURE::REFUSED, tar_reason("is cut short inside a header"));
}

bool TAR_STREAM::sync_to_disk()
{
    if (failure() != FAILURE::NONE)
        return false;
    // The folder opened when the unpack began: a write-back that failed
    // since then is reported by this sync.
    const int32_t synced = host::file_system_sync(extractor->root_folder());
    if (synced == 0)
        return true;
    extractor->note(synced, ".");
    return fail(FAILURE::REFUSED, "its files could not be written to the disk");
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
    gzFile out = open_gzip(target_path, host::OPEN_MODE::WRITE, "wb");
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
