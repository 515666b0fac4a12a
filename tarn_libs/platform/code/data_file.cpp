// The cached data file.
#include "tarn_libs/platform/code/data_file.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <utility>

int32_t DATA_FILE::default_cache_sz = 524288;

DATA_FILE::DATA_FILE(int32_t size)
{
    if (size == -1)
        size = default_cache_sz;
    cache_size = std::clamp(size, MIN_CACHE_SIZE, MAX_CACHE_SIZE);
    cache = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(cache_size)));
    if (!cache)
        fatal_error("DATA_FILE::DATA_FILE() - unable to allocate cache");
}

DATA_FILE::~DATA_FILE()
{
    if (file)
    {
        flush_cache();
        std::fclose(file);
    }
    std::free(cache);
}

void DATA_FILE::take_back_read_ahead() const
{
    if (read_next != nullptr)
        cache_pos = static_cast<int32_t>(read_next - cache);
    read_next = read_end = nullptr;
}

bool DATA_FILE::flush_cache() const
{
    take_back_read_ahead();
    bool written = true;
    if (file && cache_fill > 0)
    {
        if (mode == FILE_MODE_READ)
            fseeko(file, -static_cast<off_t>(cache_fill - cache_pos), SEEK_CUR);
        else
            written = std::fwrite(cache, 1, static_cast<size_t>(cache_fill), file) == static_cast<size_t>(cache_fill);
    }
    cache_pos = 0;
    cache_fill = 0;
    return written;
}

int64_t DATA_FILE::get_pos()
{
    if (!file)
        return 0;
    flush_cache();
    return static_cast<int64_t>(ftello(file)) - (has_header ? 1 : 0);
}

void DATA_FILE::set_pos(int64_t pos, uint8_t from_end)
{
    if (!file)
        return;
    flush_cache();
    if (from_end)
        fseeko(file, static_cast<off_t>(pos), SEEK_END);
    else
        fseeko(file, static_cast<off_t>(pos + (has_header ? 1 : 0)), SEEK_SET);
}

int64_t DATA_FILE::read_data_block(uint8_t* data, int64_t size) const
{
    if (!file)
        return 0;
    if (mode != FILE_MODE_READ)
        fatal_error("DATA_FILE::read_data_block() - disk manager reading a file that is opened for write");
    take_back_read_ahead();
    int64_t delivered = 0;
    while (delivered < size)
    {
        if (cache_pos == cache_fill)
        {
            cache_pos = 0;
            cache_fill = static_cast<int32_t>(std::fread(cache, 1, static_cast<size_t>(cache_size), file));
            if (cache_fill == 0)
                break;
        }
        const int64_t step = std::min<int64_t>(size - delivered, cache_fill - cache_pos);
        std::memcpy(data + delivered, cache + cache_pos, static_cast<size_t>(step));
        cache_pos += static_cast<int32_t>(step);
        delivered += step;
    }
    // Reading: the rest of the cache is read-ahead, from which small values
    // may be taken directly. Never in a write mode, where the cache holds
    // bytes not yet written.
    read_next = cache + cache_pos;
    read_end = cache + cache_fill;
    return delivered;
}

int64_t DATA_FILE::write_data_block(const uint8_t* data, int64_t size)
{
    if (!file)
        return 0;
    if (mode == FILE_MODE_READ)
        fatal_error("DATA_FILE::write_data_block() - disk manager writing a file that is opened for read");
    if (size <= 0)
        return 0;
    // Bytes that were cached earlier and could not be written are lost:
    // report the failure on the write that finds it.
    if (int64_t{cache_fill} + size >= cache_size && !flush_cache())
        return 0;
    if (size < cache_size)
    {
        std::memcpy(cache + cache_fill, data, static_cast<size_t>(size));
        cache_fill += static_cast<int32_t>(size);
        return size;
    }
    return static_cast<int64_t>(std::fwrite(data, 1, static_cast<size_t>(size), file));
}

int32_t DATA_FILE::write_through(const uint8_t* data, int64_t size)
{
    if (!file || mode == FILE_MODE_READ)
        return -EBADF;
    errno = 0;
    if (!flush_cache() || std::fflush(file) != 0)
        return errno > 0 ? -errno : -EIO;
    const off_t before = ftello(file);
    if (before < 0)
        return errno > 0 ? -errno : -EIO;
    if (size <= 0)
        return 0;
    if (std::fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size) && std::fflush(file) == 0)
        return 0;
    const int32_t refused = errno > 0 ? -errno : -EIO;
    // What reached the file of these bytes goes again (the stream's buffer
    // was given up with the failed write).
    std::clearerr(file);
    host::file_truncate(fileno(file), before);
    fseeko(file, before, SEEK_SET);
    return refused;
}

namespace
{
    // The data file over an open stream (closed when it is refused).
    DATA_FILE* data_file_on(FILE* stream, FILE_MODE mode, BYTEORDER_TYPE order)
    {
        DATA_FILE* data = new DATA_FILE(-1);
        data->file = stream;
        data->mode = mode;
        data->byte_order = order;
        if (order == BYTEORDER_FROM_FILE)
        {
            data->has_header = 1;
            const int first = mode == FILE_MODE_WRITE ? EOF : std::fgetc(stream);
            if (first == BYTEORDER_LITTLE || first == BYTEORDER_BIG)
                data->byte_order = static_cast<BYTEORDER_TYPE>(first);
            else if (first != EOF)
            {
                // Only 0 and 1 are orders: any other header is a damaged file,
                // which read in some order would give host-dependent values.
                // Refused like a file that cannot be opened, also for
                // appending, which would add to it in a guessed order.
                std::fclose(stream);
                data->file = nullptr;
                delete data;
                return nullptr;
            }
            else
            {
                // A new (or empty) file gets the header, so that its data starts
                // behind it like every other file's; an empty file opened for
                // reading has no order to give.
                data->byte_order = PROGRAM_BYTE_ORDER;
                if (mode == FILE_MODE_READ)
                    data->error = 1;
                else if (std::fputc(PROGRAM_BYTE_ORDER, stream) == EOF)
                    data->error = 1;
            }
        }
        if (mode == FILE_MODE_APPEND)
            fseeko(stream, 0, SEEK_END);
        return data;
    }
}

DATA_FILE* DISK_MANAGER::open_data_file(char* name, FILE_MODE mode, BYTEORDER_TYPE order)
{
    static const char* const stream_modes[] = {"rb", "wb", "r+b"};
    if (mode < FILE_MODE_READ || mode > FILE_MODE_APPEND)
        return nullptr;
    FILE* stream = open_file(name, stream_modes[mode]);
    return stream ? data_file_on(stream, mode, order) : nullptr;
}

DATA_FILE* DISK_MANAGER::open_sole_data_file(char* name, FILE_MODE mode, BYTEORDER_TYPE order)
{
    if (mode < FILE_MODE_READ || mode > FILE_MODE_APPEND)
        return nullptr;
    FILE* stream = open_sole_file(name, mode);
    return stream ? data_file_on(stream, mode, order) : nullptr;
}

bool DISK_MANAGER::close(DATA_FILE*& file)
{
    if (!file)
        return true;
    bool written = true;
    if (file->file)
    {
        written = file->flush_cache();
        written = std::fclose(std::exchange(file->file, nullptr)) == 0 && written;
    }
    delete file;
    file = nullptr;
    return written;
}
