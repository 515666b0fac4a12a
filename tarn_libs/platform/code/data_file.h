// DATA_FILE: a data device on a file, with one cache used either for
// reading ahead or for holding bytes not yet written. Opened and closed
// through DISK_MANAGER; used by the thread that opened it.
//
// A file opened with the byte-order header keeps its order in byte 0;
// positions count from the data behind it.
#pragma once

#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/file_mode.h"

#include <cstdint>
#include <cstdio>

class DATA_FILE : public DATA_DEVICE
{
public:
    static int32_t default_cache_sz;  // 512 KB
    static constexpr int32_t MIN_CACHE_SIZE = 1024;
    static constexpr int32_t MAX_CACHE_SIZE = 10485760;

    // -1: default_cache_sz; any size is kept within 1 KB .. 10 MB.
    explicit DATA_FILE(int32_t cache_size = -1);
    ~DATA_FILE() override;
    DATA_FILE(const DATA_FILE&) = delete;
    DATA_FILE& operator=(const DATA_FILE&) = delete;

    // Write modes: writes the cached bytes out; read mode: steps the stream
    // back over the bytes read ahead. False when cached bytes could not all
    // be written.
    bool flush_cache() const;

    // Writes the bytes (after any still cached) through to the system now,
    // so that a refusal, such as a full disk, is seen here and not at a
    // later flush that nobody checks. 0, or the system's refusal as a
    // negated errno; after a refusal the file is cut back to the length it
    // had before the call, so it holds whole writes only.
    int32_t write_through(const uint8_t* data, int64_t size);

    int64_t get_pos() override;
    void set_pos(int64_t pos, uint8_t from_end) override;
    // Reading a file opened for writing, or writing one opened for
    // reading, is a fault of the program and ends it.
    int64_t read_data_block(uint8_t* data, int64_t size) const override;
    int64_t write_data_block(const uint8_t* data, int64_t size) override;

    uint8_t* cache = nullptr;
    // While values are being taken from the cache directly, read_next is the
    // live read position; every member brings cache_pos up to date from it
    // before using it.
    mutable int32_t cache_pos = 0;
    mutable int32_t cache_fill = 0;
    int32_t cache_size = 0;
    FILE_MODE mode = FILE_MODE_READ;
    FILE* file = nullptr;
    uint8_t has_header = 0;

private:
    void take_back_read_ahead() const;
};
