// The auto-patch engine's downloads: the walk through the required list,
// archives received in CRC-checked parts or as a raw stream, the install
// (unpacked beside the old folder as the bytes arrive, verified at the
// archive's end, then put in its place), the record of what was installed,
// and the progress and rate.
#include "autopatch/shared/code/autopatch_system.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/code/unpack_pipe.h"

#include "tarn_libs/modules/code/frameworks/base_application_framework.h"
#include "tarn_libs/modules/code/misc/crc32.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/system_information.h"

#include "host/files.h"
#include "host/log_file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using download_files::enter_downloads;
    // How long the 1900 may take to leave before the stream starts.
    constexpr uint32_t FLUSH_LIMIT_MS = 10000;

    using FILE_NAME = download_files::NAME;

    FILE_NAME archive_name(const ADD_ON& node)
    {
        return download_files::archive_name(node.path);
    }

    FILE_NAME part_name(const ADD_ON& node)
    {
        return download_files::part_name(node.path);
    }

    uint32_t file_size(DATA_FILE* file)
    {
        return file ? static_cast<uint32_t>(file->get_pos()) : 0;
    }

    const char* marker_name(const ADD_ON& node)
    {
        switch (node.type)
        {
        case ADD_ON::ADD_ON_TYPE_APPLICATION:
            return "autopatch.cfg";
        case ADD_ON::ADD_ON_TYPE_SKIN:
            return "skin.cfg";
        default:
            return "defaults.cfg";
        }
    }

    uint8_t platform_id()
    {
        return static_cast<uint8_t>(get_system_information()->platform_id);
    }

    std::atomic<AUTOPATCH_SYSTEM::UNPACK_HOOK> unpack_hook{nullptr};

    using LOG = BASE_APPLICATION_FRAMEWORK;

    // The archive under way, for its line in the log: when it was asked for
    // and the bytes it held then (the engine's worker only).
    thread_local uint32_t archive_asked_ms = 0;
    thread_local uint64_t archive_held_before = 0;

    // The last refusal of the system that the folder code met on this
    // thread, as "<path>: <reason>", or "".
    std::string system_reason()
    {
        std::string path;
        const int32_t result = DISK_MANAGER::get_last_failure(path);
        return result == 0 ? std::string() : path + ": " + host::error_text(result);
    }

    // The system refused a write because the file system is full.
    bool full_disk(int32_t result)
    {
        return result == -ENOSPC || result == -EDQUOT;
    }
}

void AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(UNPACK_HOOK hook)
{
    unpack_hook.store(hook, std::memory_order_relaxed);
}

bool AUTOPATCH_SYSTEM::unpack_give_up(void* user)
{
    return static_cast<AUTOPATCH_SYSTEM*>(user)->is_cancelled();
}

bool AUTOPATCH_SYSTEM::unpack_stop(void* user)
{
    AUTOPATCH_SYSTEM& system = *static_cast<AUTOPATCH_SYSTEM*>(user);
    ++system.unpack_checks;
    if (UNPACK_HOOK hook = unpack_hook.load(std::memory_order_relaxed))
        hook(system.unpack_checks);
    return system.is_cancelled();
}

// ---- the walk

uint32_t AUTOPATCH_SYSTEM::planned_tenths(const ADD_ON& node, int depth)
{
    // The archives the walk will fetch: a node without children is one; a
    // composite's own archive never is, only its components that are not
    // valid (and theirs, level by level).
    if (node.get_child_count() == 0)
        return node.size / 10;
    uint64_t tenths = 0;
    if (depth < MAX_WALK_LEVELS)
        for (int32_t i = 0; i < node.get_child_count(); ++i)
            if (!node.get_child(i)->is_valid(0))
                tenths += planned_tenths(*node.get_child(i), depth + 1);
    return static_cast<uint32_t>(std::min<uint64_t>(tenths, UINT32_MAX));
}

ADD_ON* AUTOPATCH_SYSTEM::walk_node(ADD_ON* record) const
{
    ADD_ON* node = record;
    for (const WALK_LEVEL& level : walk)
        node = node->get_child(level.children[level.position]);
    return node;
}

void AUTOPATCH_SYSTEM::advance()
{
    while (!walk.empty())
    {
        WALK_LEVEL& level = walk.back();
        ++level.position;
        if (level.position < level.children.size())
            return;
        walk.pop_back();
    }
    progress_total = 0;
    progress_done = 0;
    MUTEX_GUARD guard(status_lock);
    ++download_index;
}

namespace
{
    // The records whose archives the walk fetches under node: node itself
    // when it has no children, else its components that are not valid,
    // level by level (as download_step walks them).
    void fetched_nodes(const ADD_ON& node, int depth, std::vector<const ADD_ON*>& out)
    {
        if (node.get_child_count() == 0)
        {
            out.push_back(&node);
            return;
        }
        if (depth >= AUTOPATCH_SYSTEM::MAX_WALK_LEVELS)
            return;
        for (int32_t i = 0; i < node.get_child_count(); ++i)
            if (!node.get_child(i)->is_valid(0))
                fetched_nodes(*node.get_child(i), depth + 1, out);
    }
}

void AUTOPATCH_SYSTEM::drop_unwanted_downloads()
{
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    DISK_MANAGER downloads;
    if (!manager || !enter_downloads(downloads))
        return;
    std::vector<const ADD_ON*> fetched;
    {
        MUTEX_GUARD available(manager->available_lock);
        for (int32_t i = 0; i < manager->available_add_ons.count; ++i)
            fetched_nodes(*static_cast<const ADD_ON*>(manager->available_add_ons[i]), 0, fetched);
    }
    download_files::keep_resumable_of(downloads, fetched);
}

bool AUTOPATCH_SYSTEM::send_download_request(NETWORK_MESSAGE& message, uint16_t id, ADD_ON* node)
{
    if (!connection || !network_manager || !node)
        return false;
    const bool written = (message << id) && (message << AUTOPATCH_VERSION) && message.write_dynamic_text(node->path) &&
                         (message << file_size(download_file)) && (message << platform_id());
    if (!written)
        return false;
    last_traffic = now();
    if (!network_manager->send(connection, message, nullptr, nullptr, 0))
        return false;
    ++requests_sent;
    return true;
}

void AUTOPATCH_SYSTEM::download_step()
{
    // Shutting down: nothing new is asked for (a running stream stops by
    // itself).
    if (is_cancelled() && !stream_mode)
        return;
    if (stream_mode)
    {
        receive_stream();
        return;
    }
    // A run that failed ends: no new archive is asked for (and left behind
    // in the downloads folder) after an error.
    if (download_file || error_code.load(std::memory_order_relaxed) != AUTOPATCH_ERROR_NONE)
        return;
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    if (!manager)
        return;
    uint16_t index = 0;
    {
        MUTEX_GUARD guard(status_lock);
        index = download_index;
    }
    if (index >= manager->available_add_ons.count)
        return;
    ADD_ON* record = static_cast<ADD_ON*>(manager->available_add_ons[index]);
    if (progress_total == 0 && walk.empty())
    {
        // A new record: its progress starts at 0, not where the last ended.
        progress_total = planned_tenths(*record, 0);
        MUTEX_GUARD guard(status_lock);
        download_progress = 0;
    }

    ADD_ON* node = walk_node(record);
    if (node->get_child_count() > 0)
    {
        // Records are read at most 16 levels deep, so this holds; a deeper
        // node would be passed over rather than overrun the walk.
        WALK_LEVEL level;
        if (walk.size() < static_cast<size_t>(MAX_WALK_LEVELS))
        {
            for (int32_t i = 0; i < node->get_child_count(); ++i)
            {
                const ADD_ON* child = node->get_child(i);
                if (child->is_valid(0))
                    continue;
                level.children.push_back(i);
            }
        }
        walk.push_back(std::move(level));
        if (walk.back().children.empty())
        {
            walk.back().position = 0;
            advance();  // the level is finished at once
        }
        return;
    }

    DISK_MANAGER downloads;
    if (!enter_downloads(downloads))
        return;
    FILE_NAME name = archive_name(*node);
    // What the folder holds for this archive is resumed only when its
    // identity names exactly this record (path, type, version and size):
    // bytes of another version would only fail the archive's check at its
    // end. Otherwise the archive starts again, its identity written first.
    if (download_files::resumable(downloads, *node))
        download_file = downloads.open_own_data_file(name.text, FILE_MODE_APPEND, BYTEORDER_BIG);
    if (!download_file)
    {
        download_files::remove_download(downloads, node->path);
        // The identity is written through and checked like the archive: a
        // full disk shows here, before anything is asked for.
        FILE_NAME identity = download_files::identity_name(node->path);
        const int32_t refused = download_files::write_identity(downloads, *node);
        if (refused != 0)
        {
            {
                MUTEX_GUARD guard(status_lock);
                current_add_on = node;
            }
            fail_write(downloads.get_path_string(identity.text), refused);
            return;
        }
        download_file = downloads.open_own_data_file(name.text, FILE_MODE_WRITE, BYTEORDER_BIG);
    }
    if (!download_file)
        return;
    const uint32_t held = file_size(download_file);
    if (node != opened_node)
    {
        // The first time this run opens the archive: bytes it holds were
        // kept from an earlier start. They count as done on the bar, and
        // they get one more chance if the whole fails its check.
        opened_node = node;
        archive_progress_base = progress_done;
        resumed_from_earlier_start = held != 0;
        progress_done += held / 10;
    }
    // This archive's offsets start again from what it already holds (0, or
    // the bytes counted before a dropped connection or an earlier start).
    progress_last_offset = held;
    if (!room_for_archive(*node, held))
        return;
    // The server's counts of what remains start anew with this request.
    remaining_after_kept = UINT64_MAX;
    remaining_after_chunk = UINT64_MAX;
    empty_parts = 0;
    NETWORK_MESSAGE message;
    if (!send_download_request(message, AUTOPATCH_MSG_DOWNLOAD_REQUEST, node))
    {
        DISK_MANAGER::close(download_file);
        return;
    }
    archive_asked_ms = now();
    archive_held_before = held;
    LOG::output_trace("downloading %s version %u (%llu bytes held from before)", node->path, unsigned{node->version},
                      static_cast<unsigned long long>(archive_held_before));
    MUTEX_GUARD guard(status_lock);
    current_add_on = node;
}

// ---- parts

void AUTOPATCH_SYSTEM::close_files()
{
    part_started = false;
    unpack_pending = 0;
    DISK_MANAGER::close(part_file);
    DISK_MANAGER::close(download_file);
    discard_install();
}

void AUTOPATCH_SYSTEM::handle_file_part(NETWORK_MESSAGE& message)
{
    // A part for no download under way (late, or unasked) has nowhere to go.
    if (!download_file || !current_add_on)
        return;
    ADD_ON& node = *current_add_on;
    status.store(AUTOPATCH_STATUS_DOWNLOADING, std::memory_order_relaxed);
    uint32_t remaining = 0;
    if (!(message >> remaining))
        return;

    if (!part_started)
    {
        part_started = true;
        part_crc_running = 0;
        part_held = 0;
        part_received = 0;
        unpack_pending = 0;
        if (receive_buffer_size < RECEIVE_BUFFER_SIZE)
        {
            // A stream may have left a smaller buffer.
            std::free(receive_buffer);
            receive_buffer = static_cast<uint8_t*>(std::malloc(RECEIVE_BUFFER_SIZE));
            receive_buffer_size = receive_buffer ? RECEIVE_BUFFER_SIZE : 0;
        }
        part_fits = receive_buffer != nullptr;
        remaining_after_chunk = remaining_after_kept;
        if (!part_fits && !open_part_file())
            return;
    }

    // A stream offered in the middle of a part takes the buffer the part
    // was held in: the held bytes are gone, and so is the part.
    if (part_fits && (!receive_buffer || part_held > receive_buffer_size))
    {
        set_error(AUTOPATCH_ERROR_EXTRACT, "a stream took the buffer that held the part under way");
        return;
    }
    uint32_t length = 0;
    if (!(message >> length))
        return;
    // The chunk is taken straight from the message, and only when the
    // message really holds it: its length is the sender's word.
    const int64_t position = message.get_pos();
    if (length != 0 && length > message.get_length() - message.get_start_offset() - position)
    {
        set_error(AUTOPATCH_ERROR_EXTRACT, "a part's chunk is longer than its message");
        return;
    }
    // So are the counts, which are held against the archive the validation
    // answer gave: it holds the bytes kept, this part's and all still to
    // come (when the answer gave its size), and each chunk that brings
    // bytes leaves fewer to come than the one before it. A server that
    // answers from another offset than asked, or announces without end,
    // would otherwise fill the disk with the same bytes.
    {
        const uint64_t claimed = uint64_t{file_size(download_file)} + part_received + length + remaining;
        char why[200];
        why[0] = 0;
        if (node.size != 0 && claimed > node.size)
            std::snprintf(why, sizeof why, "it makes the archive %llu bytes long, the list says %u",
                          static_cast<unsigned long long>(claimed), unsigned{node.size});
        else if (length != 0 ? remaining >= remaining_after_chunk : remaining > remaining_after_chunk)
            std::snprintf(why, sizeof why, "it sends %u bytes and says %u remain after them, where %llu remained before",
                          unsigned{length}, unsigned{remaining}, static_cast<unsigned long long>(remaining_after_chunk));
        if (why[0] != 0)
        {
            refuse_answer(why);
            return;
        }
        remaining_after_chunk = remaining;
    }
    if (length != 0)
    {
        const uint8_t* chunk = message.get_buffer() + message.get_start_offset() + position;
        if (part_fits && length <= receive_buffer_size - part_held)
        {
            std::memcpy(receive_buffer + part_held, chunk, length);
            part_held += length;
        }
        else
        {
            // Larger than the buffer: the part goes on in its file, what
            // was held first.
            if (part_fits)
            {
                part_fits = false;
                if (!open_part_file())
                    return;
                if (part_file->write_data_block(receive_buffer, part_held) != part_held)
                {
                    set_error(AUTOPATCH_ERROR_EXTRACT, "the part's first bytes could not be written to its file");
                    return;
                }
            }
            // No part file here means an earlier chunk of this part could
            // not be kept: the part is lost whatever follows.
            if (!part_file || part_file->write_data_block(chunk, length) != length)
            {
                set_error(AUTOPATCH_ERROR_EXTRACT, "a chunk of the part could not be written to its file");
                return;
            }
        }
        part_received += length;
        part_crc_running = crc32_update(part_crc_running, chunk, length);
        message.set_pos(position + length, 0);
    }

    const uint32_t received = file_size(download_file) + part_received;
    uint8_t more = 0;
    uint32_t part_crc = 0;
    if (!(message >> more))
        return;
    if (more == 0 && !(message >> part_crc))
        return;
    if (node.type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        progress_total = static_cast<uint32_t>((uint64_t{received} + remaining) / 10);
    archive_expected = uint64_t{received} + remaining;

    if (remaining == 0)
    {
        uint32_t archive_crc = 0;
        const bool kept = write_part_file(part_crc);
        unpack_held_part();
        // A failure met on the way (a full disk) has closed the archive.
        if (kept && download_file && (message >> archive_crc))
        {
            set_progress_bar(received);
            error_code.store(AUTOPATCH_ERROR_NONE, std::memory_order_relaxed);
            file_crc = archive_crc;
            DISK_MANAGER::close(download_file);
            unpack_downloaded_file();
            return;
        }
        // A failed part, or an archive CRC that could not be read: ask for
        // the rest again from what the archive holds.
        if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE)
        {
            message.reset_payload();
            send_download_request(message, AUTOPATCH_MSG_DOWNLOAD_REQUEST, &node);
        }
        return;
    }
    if (more == 0)
    {
        // The next part is asked for as soon as this one is checked and
        // kept, and this one is unpacked while the server prepares it: the
        // requests and their offsets are the same, the link and the unpack
        // no longer wait on each other. A server whose parts are one chunk
        // each sends nothing but part ends: the bar moves here, or it would
        // stand at 0 until the archive is whole; a part that failed its
        // check is not counted.
        const uint32_t part_bytes = part_received;
        const bool kept = write_part_file(part_crc);
        if (kept)
        {
            remaining_after_kept = remaining;
            empty_parts = part_bytes == 0 ? empty_parts + 1 : 0;
            if (empty_parts >= static_cast<uint32_t>(EMPTY_PART_LIMIT))
            {
                char why[120];
                std::snprintf(why, sizeof why, "%u parts in a row brought no byte while %u bytes remain", empty_parts,
                              unsigned{remaining});
                refuse_answer(why);
                return;
            }
        }
        if (kept && download_file)
            set_progress_bar(file_size(download_file));
        if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE && download_file && !is_cancelled())
        {
            message.reset_payload();
            send_download_request(message, AUTOPATCH_MSG_DOWNLOAD_REQUEST, &node);
            if (network_manager)
                network_manager->monitor_send();
        }
        unpack_held_part();
        return;
    }
    set_progress_bar(received);
}

void AUTOPATCH_SYSTEM::fail_part_check()
{
    const uint32_t offset = file_size(download_file);
    if (part_failures > 0 && offset == part_failure_offset)
        ++part_failures;
    else
    {
        part_failures = 1;
        part_failure_offset = offset;
    }
    if (part_failures >= static_cast<uint32_t>(PART_RETRY_LIMIT))
    {
        // The server keeps sending the same bad part: give up rather than
        // ask for it for ever.
        char cause[120];
        std::snprintf(cause, sizeof cause, "giving up: the part at byte %u failed its CRC check %u times", offset,
                      part_failures);
        set_error(AUTOPATCH_ERROR_CORRUPT_DOWNLOAD, cause);
        close_files();
    }
}

void AUTOPATCH_SYSTEM::refuse_answer(const char* why)
{
    const ADD_ON* node = current_add_on;
    char line[ADD_ON::PATH_SIZE + 320];
    std::snprintf(line, sizeof line, "AUTOPATCH_SYSTEM: the server's answer for %s version %u was refused: %s\n",
                  node ? node->path : "?", node ? unsigned{node->version} : 0u, why);
    tell(line);
    set_error(AUTOPATCH_ERROR_SERVER, std::string("the server's answer was refused: ") + why);
    close_files();
}

bool AUTOPATCH_SYSTEM::room_for_archive(const ADD_ON& node, uint32_t held)
{
    // The record gives the archive's size; its unpacked files are taken to
    // need as much again (a floor: they are seldom smaller than their gzip
    // archive, and nothing better is known before the archive's end).
    if (node.size == 0)
        return true;
    const uint64_t rest = node.size > held ? node.size - held : 0;
    const uint64_t unpacked = node.size;
    DISK_MANAGER downloads;
    DISK_MANAGER add_ons;
    host::FILE_SYSTEM_SPACE downloads_space;
    host::FILE_SYSTEM_SPACE add_ons_space;
    // Nothing known: the writes are still checked as they go.
    if (!enter_downloads(downloads) || !add_ons.goto_path(FOLDER_ADD_ONS) ||
        host::file_system_space(downloads.location, downloads_space) != 0 ||
        host::file_system_space(add_ons.location, add_ons_space) != 0)
        return true;
    const DISK_MANAGER* short_folder = nullptr;
    uint64_t needed = 0;
    uint64_t available = 0;
    if (downloads_space.id == add_ons_space.id)
    {
        if (rest + unpacked > downloads_space.available)
        {
            short_folder = &downloads;
            needed = rest + unpacked;
            available = downloads_space.available;
        }
    }
    else if (rest > downloads_space.available)
    {
        short_folder = &downloads;
        needed = rest;
        available = downloads_space.available;
    }
    else if (unpacked > add_ons_space.available)
    {
        short_folder = &add_ons;
        needed = unpacked;
        available = add_ons_space.available;
    }
    if (!short_folder)
        return true;
    char line[ADD_ON::PATH_SIZE + DISK_MANAGER::LOCATION_SIZE + 300];
    std::snprintf(line, sizeof line,
                  "AUTOPATCH_SYSTEM: %s version %u is not downloaded: %s: %s; it needs %llu bytes (%.1f MB) there "
                  "for its archive and unpacked files, %llu (%.1f MB) are free\n",
                  node.path, unsigned{node.version}, short_folder->get_path_string(nullptr),
                  host::error_text(-ENOSPC).c_str(), static_cast<unsigned long long>(needed), needed / 1048576.0,
                  static_cast<unsigned long long>(available), available / 1048576.0);
    tell(line);
    set_error(AUTOPATCH_ERROR_EXTRACT, std::string("too little room in ") + short_folder->get_path_string(nullptr));
    DISK_MANAGER::close(download_file);
    return false;
}

bool AUTOPATCH_SYSTEM::open_part_file()
{
    DISK_MANAGER downloads;
    FILE_NAME name = part_name(*current_add_on);
    if (enter_downloads(downloads))
    {
        downloads.remove(name.text, 1);
        part_file = downloads.open_own_data_file(name.text, FILE_MODE_WRITE, BYTEORDER_BIG);
    }
    if (!part_file)
        set_error(AUTOPATCH_ERROR_EXTRACT, std::string("the part file ") + name.text + " could not be made");
    return part_file != nullptr;
}

bool AUTOPATCH_SYSTEM::write_part_file(uint32_t part_crc)
{
    if (!download_file || !current_add_on)
        return false;
    part_started = false;
    if (part_fits)
    {
        // Held whole in the receive buffer: kept now if it passes, unpacked
        // by unpack_held_part.
        bool passed = receive_buffer && part_held <= receive_buffer_size && part_crc_running == part_crc &&
                      keep_archive_bytes(receive_buffer, part_held);
        if (passed)
        {
            unpack_pending = part_held;
            part_failures = 0;
        }
        else if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE)
            fail_part_check();
        return passed;
    }
    DISK_MANAGER downloads;
    FILE_NAME name = part_name(*current_add_on);
    const bool written = DISK_MANAGER::close(part_file);
    bool passed = written && part_crc_running == part_crc && enter_downloads(downloads);
    if (passed)
    {
        // Appended in steps through the receive buffer: memory stays flat
        // whatever the part's size.
        if (!receive_buffer)
        {
            receive_buffer = static_cast<uint8_t*>(std::malloc(RECEIVE_BUFFER_SIZE));
            receive_buffer_size = receive_buffer ? RECEIVE_BUFFER_SIZE : 0;
        }
        DATA_FILE* part =
            receive_buffer ? downloads.open_own_data_file(name.text, FILE_MODE_READ, BYTEORDER_BIG) : nullptr;
        passed = part != nullptr;
        while (passed)
        {
            const int64_t got = part->read_data_block(receive_buffer, receive_buffer_size);
            if (got <= 0)
                break;
            if (!take_archive_bytes(receive_buffer, static_cast<uint32_t>(got)))
                passed = false;
        }
        DISK_MANAGER::close(part);
    }
    if (enter_downloads(downloads))
        downloads.remove(name.text, 1);
    if (passed)
        part_failures = 0;
    else if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE)
        fail_part_check();
    return passed;
}

// ---- the raw stream

bool AUTOPATCH_SYSTEM::flush_send_queue()
{
    const uint32_t start = get_ms_count();
    while (network_manager && network_manager->is_send_waiting())
    {
        if (!connection || connection->dead || get_ms_count() - start > FLUSH_LIMIT_MS || is_cancelled())
            return false;
        if (network_manager->monitor_send())
            tarn_sleep(1);
    }
    return connection && !connection->dead;
}

void AUTOPATCH_SYSTEM::handle_stream_start(NETWORK_MESSAGE& message)
{
    if (!download_file || !current_add_on)
        return;
    ADD_ON* node = current_add_on;
    status.store(AUTOPATCH_STATUS_DOWNLOADING, std::memory_order_relaxed);
    uint32_t size = 0;
    uint32_t crc = 0;
    if (!(message >> size) || !(message >> crc))
        return;
    // The stream with the bytes held must fit the archive the validation
    // answer gave (when it gave its size): nothing more is accepted.
    const uint64_t held = file_size(download_file);
    if (node->size != 0 && held + size > node->size)
    {
        char why[160];
        std::snprintf(why, sizeof why, "it offers a stream of %u bytes after the %llu held, the list says %u in all",
                      unsigned{size}, static_cast<unsigned long long>(held), unsigned{node->size});
        refuse_answer(why);
        return;
    }
    stream_size = size;
    file_crc = crc;
    stream_remaining = size;
    archive_expected = uint64_t{file_size(download_file)} + size;
    // A stream's offsets count from its own first byte.
    progress_last_offset = 0;
    message.reset_payload();
    if (!send_download_request(message, AUTOPATCH_MSG_STREAM_ACCEPT, node))
        return;
    if (size == 0)
    {
        // Nothing follows: the archive is complete as it is.
        DISK_MANAGER::close(download_file);
        unpack_downloaded_file();
        return;
    }
    // A 1900 still queued would be parked by stream mode and both sides
    // would wait on each other: it must be on the wire first.
    if (!flush_send_queue())
        return;
    connection->stream_mode = 1;
    stream_mode = 1;
}

void AUTOPATCH_SYSTEM::receive_stream()
{
    if (!receive_buffer)
    {
        const uint32_t size = std::max<uint32_t>(1, std::min(stream_remaining, RECEIVE_BUFFER_SIZE));
        receive_buffer = static_cast<uint8_t*>(std::malloc(size));
        receive_buffer_size = receive_buffer ? size : 0;
        if (!receive_buffer)
        {
            set_error(AUTOPATCH_ERROR_MEMORY, "no memory for the stream's receive buffer");
            return;
        }
    }
    NETWORK_CONNECTION stream = connection;
    if (!stream || !network_manager)
    {
        stream_mode = 0;
        return;
    }
    stream->stream_mode = 1;
    if (current_add_on && current_add_on->type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        progress_total = stream_remaining / 10;

    bool cancelled = false;
    bool lost = false;
    while (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE && stream_remaining > 0)
    {
        uint32_t got = 0;
        if (!network_manager->receive_stream_data(stream, receive_buffer,
                                                  std::min(stream_remaining, receive_buffer_size), got))
        {
            lost = true;
            char cause[120];
            std::snprintf(cause, sizeof cause, "the connection dropped with %u of %u bytes of the stream still to come",
                          stream_remaining, stream_size);
            std::free(receive_buffer);
            receive_buffer = nullptr;
            receive_buffer_size = 0;
            set_error(AUTOPATCH_ERROR_CONNECT, cause);
            break;
        }
        if (got == 0)
        {
            // A stream that stalls is a connection without traffic.
            const uint32_t idle = now() - last_traffic;
            if (idle > TRAFFIC_TIMEOUT_MS)
            {
                set_error(AUTOPATCH_ERROR_CONNECT, "the stream brought nothing for too long");
                break;
            }
            // Woken by the next bytes rather than after a fixed sleep; in
            // slices, so that a shut-down is seen while the stream is silent.
            network_manager->wait_for_data(stream, std::min(TRAFFIC_TIMEOUT_MS + 1 - idle, STREAM_WAIT_SLICE_MS));
        }
        else
        {
            last_traffic = now();
            if (!take_archive_bytes(receive_buffer, got))
                break;
            stream_remaining -= got;
            set_progress_bar(stream_size - stream_remaining);
            update_download_rate();
            if (stream_remaining == 0)
            {
                DISK_MANAGER::close(download_file);
                unpack_downloaded_file();
            }
        }
        if (is_cancelled())
        {
            cancelled = true;
            break;
        }
    }
    stream_mode = 0;
    // Left with bytes still to come (a write that failed), the rest of the
    // raw stream would be read as frames: the connection goes too.
    if (lost || error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_CONNECT ||
        (stream_remaining > 0 && !cancelled))
    {
        // The connection is gone or given up: it must not be used again.
        if (!lost && connection)
        {
            NETWORK_CONNECTION dropped = connection;
            network_manager->disconnect(dropped, 1);
        }
        connection = NETWORK_CONNECTION();
        close_files();
        return;
    }
    if (!cancelled)
        stream->stream_mode = 0;
}

// ---- the install

struct AUTOPATCH_SYSTEM::INSTALL
{
    // The folder that holds the install folder, and the names beside it.
    DISK_MANAGER parent;
    char own_name[ADD_ON::PATH_SIZE] = {};
    char staging[ADD_ON::PATH_SIZE + 16] = {};
    char old[ADD_ON::PATH_SIZE + 16] = {};
    std::unique_ptr<TAR_STREAM> stream;
    // The stream's own thread; it goes before the stream.
    std::unique_ptr<UNPACK_PIPE> pipe;
    // The staging folder is gone (dropped after a failure, or moved into
    // place).
    bool staging_gone = false;

    void drop_staging()
    {
        if (!staging_gone)
            DISK_MANAGER::delete_tree(parent, staging);
        staging_gone = true;
    }
};

bool AUTOPATCH_SYSTEM::start_install()
{
    ADD_ON* node = current_add_on;
    DISK_MANAGER downloads;
    if (install || !node || !enter_downloads(downloads))
        return install != nullptr;
    auto made = std::make_unique<INSTALL>();
    DISK_MANAGER::clear_last_failure();
    if (node->has_layout_name())
    {
        LOG::output_trace("cannot unpack %s: the add-ons folder's own layout uses that name", node->path);
        return false;
    }
    if (!made->parent.goto_path(FOLDER_ADD_ONS) || !node->move_to_parent_path(made->parent, true, made->own_name))
    {
        LOG::output_trace("cannot unpack %s: no folder for it in %s (%s)", node->path,
                          made->parent.get_path_string(nullptr), system_reason().c_str());
        return false;
    }
    std::snprintf(made->staging, sizeof made->staging, ".%s.staging", made->own_name);
    std::snprintf(made->old, sizeof made->old, ".%s.old", made->own_name);
    DISK_MANAGER::delete_tree(made->parent, made->staging);
    DISK_MANAGER::delete_tree(made->parent, made->old);
    DISK_MANAGER stage = made->parent;
    if (!stage.move_down(made->staging, 1, 0))
    {
        LOG::output_trace("cannot unpack %s: cannot make the folder %s (%s)", node->path,
                          made->parent.get_path_string(made->staging), system_reason().c_str());
        return false;
    }
    unpack_checks = 0;
    made->stream = std::make_unique<TAR_STREAM>(stage, archive_expected);
    made->stream->stop = unpack_stop;
    made->stream->stop_user = this;
    made->pipe = std::make_unique<UNPACK_PIPE>(*made->stream, unpack_give_up, this);
    install = made.release();

    // A resumed archive unpacks again from its first byte: the bytes held
    // from before go through first, read on the unpack's thread while the
    // new ones arrive. Nothing has been appended since the file was
    // opened, so its first bytes are exactly them; a closed archive (a
    // stream announced empty) is read whole.
    if (download_file)
        download_file->flush_cache();
    FILE_NAME archive = archive_name(*node);
    const uint64_t held = download_file ? file_size(download_file) : UINT64_MAX;
    if (held != 0 && DISK_MANAGER::file_exists(downloads, archive.text))
        install->pipe->push_replay(downloads, archive.text, held, archive_expected);
    check_install();
    return true;
}

void AUTOPATCH_SYSTEM::check_install()
{
    if (!install)
        return;
    switch (install->pipe->failure())
    {
    case TAR_STREAM::FAILURE::NONE:
        return;
    case TAR_STREAM::FAILURE::STOPPED:
    {
        // A shut-down: the download ends with its unpack. The archive's
        // bytes so far stay, with their identity, for the next start to
        // resume from; the unpack and a part not yet checked go.
        DISK_MANAGER downloads;
        close_files();
        if (current_add_on && enter_downloads(downloads))
        {
            FILE_NAME part = part_name(*current_add_on);
            downloads.remove(part.text, 1);
        }
        return;
    }
    default:
        if (full_disk(install->pipe->system_error()))
        {
            // A full disk is no fault of the archive: the download ends
            // now, its bytes so far kept for a resume.
            install->pipe.reset();  // the stream is this thread's again
            fail_write(std::string(install->parent.get_path_string(install->staging)) + "/" +
                           install->stream->system_error_path(),
                       install->stream->system_error());
            return;
        }
        // The archive is bad: nothing more is unpacked. The rest still
        // arrives and counts into the CRC, so that a damaged download is
        // told apart from a bad archive at the end.
        install->drop_staging();
        return;
    }
}

void AUTOPATCH_SYSTEM::discard_install()
{
    if (!install)
        return;
    INSTALL* dropped = install;
    install = nullptr;
    dropped->pipe.reset();    // its thread stopped and joined first
    dropped->stream.reset();  // its folders closed before they go
    dropped->drop_staging();
    delete dropped;
}

void AUTOPATCH_SYSTEM::fail_write(const std::string& path, int32_t result)
{
    const ADD_ON* node = current_add_on;
    // The room still needed: the rest of the archive, and its unpacked
    // files, which take at least as much (the staging folder goes now,
    // so they are unpacked again from the first byte).
    const uint64_t size = std::max<uint64_t>(node ? node->size : 0, archive_expected);
    const uint64_t held = download_file ? file_size(download_file) : archive_expected;
    uint64_t needed = (size > held ? size - held : 0) + size;
    // The unpack's refusal, read once its thread is gone.
    const bool unpacking = install && !install->pipe && install->stream && install->stream->system_error() == result;
    close_files();
    // An unpack that filled the disk needs more than all the room its
    // staging folder gave back.
    DISK_MANAGER add_ons;
    host::FILE_SYSTEM_SPACE space;
    if (unpacking && add_ons.goto_path(FOLDER_ADD_ONS) && host::file_system_space(add_ons.location, space) == 0)
        needed = std::max(needed, space.available + 1);
    char line[ADD_ON::PATH_SIZE + 2 * DISK_MANAGER::LOCATION_SIZE];
    std::snprintf(line, sizeof line,
                  "AUTOPATCH_SYSTEM: the download of %s version %u stopped: %s: %s; it needs at least %llu bytes "
                  "(%.1f MB) free to finish, and resumes at the next start\n",
                  node ? node->path : "?", node ? unsigned{node->version} : 0u, path.c_str(),
                  host::error_text(result).c_str(), static_cast<unsigned long long>(needed), needed / 1048576.0);
    tell(line);
    set_error(AUTOPATCH_ERROR_EXTRACT, path + ": " + host::error_text(result));
}

bool AUTOPATCH_SYSTEM::keep_archive_bytes(const uint8_t* bytes, uint32_t count)
{
    // After a shut-down stopped the unpack the download is gone: what still
    // arrives is dropped, and that is no failure.
    if (!download_file && is_cancelled())
        return true;
    // A shut-down seen while the held bytes are unpacked again closes the
    // archive inside start_install, and so does a full disk: hence the
    // second look at the file.
    const bool unpacking = download_file && (install || start_install()) && download_file;
    if (!unpacking)
    {
        if (is_cancelled())
            return true;
        if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE)
            set_error(AUTOPATCH_ERROR_EXTRACT, "its bytes could not be unpacked");
        return false;
    }
    // Written through at once, so that a full disk is seen here: bytes
    // left in a buffer would fail unseen at a later flush, and the part
    // would be asked for and unpacked a second time.
    const int32_t refused = download_file->write_through(bytes, count);
    if (refused != 0)
    {
        if (is_cancelled())
            return true;
        DISK_MANAGER downloads;
        FILE_NAME name = archive_name(*current_add_on);
        fail_write(enter_downloads(downloads) ? downloads.get_path_string(name.text) : name.text, refused);
        return false;
    }
    return true;
}

void AUTOPATCH_SYSTEM::unpack_archive_bytes(const uint8_t* bytes, uint32_t count, const uint32_t* crc_of_bytes)
{
    // Gone with a shut-down or a dropped connection in between: the bytes
    // are kept in the archive file, a resume replays them.
    if (!install)
        return;
    // Handed to the unpack's thread; a failure it meets shows at a later
    // check. Given up only at a shut-down, which check_install then sees.
    install->pipe->push(bytes, count, crc_of_bytes, archive_expected);
    check_install();
}

bool AUTOPATCH_SYSTEM::take_archive_bytes(const uint8_t* bytes, uint32_t count)
{
    if (!keep_archive_bytes(bytes, count))
        return false;
    if (download_file)
        unpack_archive_bytes(bytes, count);
    // The unpack may have met a full disk, which ends the download.
    return error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE;
}

void AUTOPATCH_SYSTEM::unpack_held_part()
{
    const uint32_t count = unpack_pending;
    unpack_pending = 0;
    // The part's own CRC, checked a moment ago, covers exactly these bytes.
    if (count != 0 && download_file && receive_buffer)
        unpack_archive_bytes(receive_buffer, count, &part_crc_running);
}

bool AUTOPATCH_SYSTEM::unpack_downloaded_file()
{
    ADD_ON* node = current_add_on;
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    DISK_MANAGER downloads;
    if (!node || !manager || !enter_downloads(downloads))
    {
        discard_install();
        set_error(AUTOPATCH_ERROR_EXTRACT, !node      ? "no archive is under way"
                                           : !manager ? "the add-ons manager is not running"
                                                      : "the downloads folder cannot be entered");
        return false;
    }
    DISK_MANAGER::clear_last_failure();
    // Why the install failed, for the log: the two CRCs, what the unpack
    // met (with the system's reason where it refused a folder or a file),
    // or the folder the system refused, so that a folder that cannot be
    // written is never taken for a damaged download.
    auto describe_install_failure = [&](AUTOPATCH_ERROR_CODE code) -> std::string {
        char text[160];
        const TAR_STREAM* unpack = install ? install->stream.get() : nullptr;
        if (code == AUTOPATCH_ERROR_CORRUPT_DOWNLOAD && unpack)
        {
            std::snprintf(text, sizeof text, "the archive's CRC-32 is %08X, the server's %08X",
                          static_cast<unsigned>(unpack->crc()), static_cast<unsigned>(file_crc));
            return text;
        }
        if (unpack && unpack->failure() != TAR_STREAM::FAILURE::NONE)
        {
            if (unpack->system_error() != 0)
                return std::string(install->parent.get_path_string(install->staging)) + "/" +
                       unpack->system_error_path() + ": " + host::error_text(unpack->system_error());
            if (!unpack->failure_reason().empty())
                return unpack->failure_reason();
            return unpack->failure() == TAR_STREAM::FAILURE::UNZIP
                       ? "the gzip data is damaged, cut short or unpacks to too much"
                       : "the archive holds an entry that may not be unpacked, or ends inside one";
        }
        const std::string reason = system_reason();
        if (!reason.empty())
            return reason;
        DISK_MANAGER stage = install ? install->parent : DISK_MANAGER();
        if (install && !install->staging_gone && stage.move_down(install->staging, 0, 0) &&
            !DISK_MANAGER::file_exists(stage, marker_name(*node)))
            return std::string("the archive holds no ") + marker_name(*node);
        return "see the lines before";
    };
    auto fail = [&](AUTOPATCH_ERROR_CODE code) {
        // A full disk is no fault of the archive: it stays for a resume.
        const TAR_STREAM* unpack = install ? install->stream.get() : nullptr;
        if (code == AUTOPATCH_ERROR_EXTRACT && unpack && full_disk(unpack->system_error()))
        {
            fail_write(std::string(install->parent.get_path_string(install->staging)) + "/" +
                           unpack->system_error_path(),
                       unpack->system_error());
            return false;
        }
        const std::string cause = describe_install_failure(code);
        char what[ADD_ON::PATH_SIZE + 40];
        std::snprintf(what, sizeof what, "installing %s version %u", node->path, unsigned{node->version});
        discard_install();
        download_files::remove_download(downloads, node->path);
        set_error(code, cause, what);
        return false;
    };

    // A shut-down stops an unpack at its next check: the quitting launcher
    // never waits for hundreds of megabytes. Nothing is installed then and
    // no error is set; the archive stays for the next start, which checks
    // it whole again before anything is installed.
    auto stopped = [&] {
        discard_install();
        return false;
    };
    if (is_cancelled())
        return stopped();

    // An archive that no byte reached in this connection (a stream
    // announced empty) unpacks from the bytes held.
    if (!install && !start_install())
        return is_cancelled() ? stopped() : fail(AUTOPATCH_ERROR_EXTRACT);
    // Everything handed over is unpacked first (a shut-down cuts it
    // short); then the stream is this thread's again.
    if (!install->pipe->drain() || install->pipe->failure() == TAR_STREAM::FAILURE::STOPPED)
        return stopped();
    install->pipe.reset();
    // The archive's end is one more check (none after a stop).
    if (unpack_stop(this))
        return stopped();
    TAR_STREAM& stream = *install->stream;

    // Everything is checked before the installed folder is touched: a bad
    // download leaves the old install as it was. The CRC comes first, so a
    // damaged download is reported as such whatever the unpack made of it.
    if (stream.crc() != file_crc)
    {
        if (!resumed_from_earlier_start)
            return fail(AUTOPATCH_ERROR_CORRUPT_DOWNLOAD);
        // Bytes kept from an earlier start may have been damaged since (a
        // crash before they reached the disk, a changed file on the server
        // under the same version): the archive is fetched once more from
        // its first byte, without an error. A second failure is one.
        restart_archive();
        return false;
    }
    if (!stream.finish())
    {
        switch (stream.failure())
        {
        case TAR_STREAM::FAILURE::STOPPED:
            return stopped();
        case TAR_STREAM::FAILURE::UNZIP:
            return fail(AUTOPATCH_ERROR_UNZIP);
        default:
            return fail(AUTOPATCH_ERROR_EXTRACT);
        }
    }
    install->stream.reset();  // the staging folder's descriptors closed before it moves
    DISK_MANAGER& parent = install->parent;
    const char* own_name = install->own_name;
    const char* staging = install->staging;
    const char* old = install->old;
    DISK_MANAGER stage = parent;
    if (!stage.move_down(staging, 0, 0) || !DISK_MANAGER::file_exists(stage, marker_name(*node)))
        return fail(AUTOPATCH_ERROR_EXTRACT);

    // The new folder takes the old one's place; the old one goes only once
    // the new one is in.
    const bool had_old = DISK_MANAGER::file_exists(parent, own_name);
    if (had_old && !parent.move(own_name, parent, old))
        return fail(AUTOPATCH_ERROR_EXTRACT);
    if (!parent.move(staging, parent, own_name))
    {
        if (had_old)
            parent.move(old, parent, own_name);
        return fail(AUTOPATCH_ERROR_EXTRACT);
    }
    install->staging_gone = true;
    if (had_old)
        DISK_MANAGER::delete_tree(parent, old);
    const uint64_t received = archive_expected > archive_held_before ? archive_expected - archive_held_before : 0;
    const uint32_t took_ms = std::max<uint32_t>(now() - archive_asked_ms, 1);
    LOG::output_trace("installed %s version %u in %s: archive of %llu bytes, %llu received in %.3f s (%.0f KB/s)",
                      node->path, unsigned{node->version}, parent.get_path_string(own_name),
                      static_cast<unsigned long long>(archive_expected), static_cast<unsigned long long>(received),
                      took_ms / 1000.0, received / 1.024 / took_ms);
    discard_install();

    node->set_downloaded();
    if (!manager->set_add_on(node, 0))
    {
        // Installed but not recorded: the next start would not know it, and
        // a run that says it succeeded would fetch everything again at
        // every start.
        DISK_MANAGER root;
        const bool found = root.goto_path(FOLDER_ADD_ONS);
        LOG::output_trace("installed %s version %u, but its record could not be written to %s", node->path,
                          unsigned{node->version},
                          found ? root.get_path_string(ADD_ONS_MANAGER::RECORD_FILE_NAME) : "the add-ons folder");
        return fail(AUTOPATCH_ERROR_EXTRACT);
    }
    download_files::remove_download(downloads, node->path);
    advance();
    return true;
}

void AUTOPATCH_SYSTEM::restart_archive()
{
    ADD_ON* node = current_add_on;
    discard_install();
    DISK_MANAGER::close(download_file);
    DISK_MANAGER downloads;
    if (node && enter_downloads(downloads))
        download_files::remove_download(downloads, node->path);
    resumed_from_earlier_start = false;
    // The bar goes back to where this archive began.
    progress_done = archive_progress_base;
    progress_last_offset = 0;
    char line[ADD_ON::PATH_SIZE + 120];
    std::snprintf(line, sizeof line,
                  "AUTOPATCH_SYSTEM: the archive of %s resumed from an earlier start failed its check; "
                  "fetching it again from its start\n",
                  node ? node->path : "?");
    tell(line);
}

// ---- progress and rate

void AUTOPATCH_SYSTEM::set_progress_bar(uint32_t offset)
{
    if (progress_total == 0)
    {
        MUTEX_GUARD guard(status_lock);
        download_progress = 100;
        return;
    }
    // Whole tenths of the offsets: rounding each step down would lose up
    // to a tenth per chunk, and a finished archive would stop short of 100.
    if (offset > progress_last_offset)
        progress_done += offset / 10 - progress_last_offset / 10;
    progress_last_offset = offset;
    // In 64 bits and without the divisor total / 100, which is 0 below 100.
    const uint64_t percent = std::min<uint64_t>(uint64_t{progress_done} * 100 / progress_total, 100);
    MUTEX_GUARD guard(status_lock);
    download_progress = static_cast<int16_t>(percent);
}

int16_t AUTOPATCH_SYSTEM::get_current_download_progress() const
{
    MUTEX_GUARD guard(status_lock);
    return download_progress;
}

void AUTOPATCH_SYSTEM::update_download_rate()
{
    const uint32_t time = now();
    // Only this thread writes the rate, so it may read it without the lock.
    if (time - last_rate_time <= RATE_INTERVAL_MS && download_rate != 0.0)
        return;
    double rate = connection ? connection->get_receive_rate_kbps() : 0.0;
    rate = std::clamp(rate, 0.0, 1000000000.0);
    {
        MUTEX_GUARD guard(status_lock);
        download_rate = rate;
    }
    last_rate_time = time;
}
