// The auto-patch engine's downloads: the walk through the required list,
// the server's parts and raw stream read and checked (each archive's bytes
// and install are its ARCHIVE_RECEIVER's), the record of what was
// installed, and the progress and rate.
#include "autopatch/shared/code/autopatch_system.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/code/engine_lines.h"
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/system_information.h"

#include "host/files.h"
#include "host/log_file.h"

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

    uint8_t platform_id()
    {
        return static_cast<uint8_t>(get_system_information()->platform_id);
    }

    using LOG = BASE_APPLICATION_FRAMEWORK;
}

void AUTOPATCH_SYSTEM::set_unpack_hook_for_tests(UNPACK_HOOK hook)
{
    ARCHIVE_RECEIVER::set_unpack_hook(hook);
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
    // The archive in hand is done with; the next is prepared afresh.
    archive_node = nullptr;
    archive_asked = false;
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
    if (!manager)
        return;
    std::vector<const ADD_ON*> fetched;
    {
        MUTEX_GUARD available(manager->available_lock);
        for (int32_t i = 0; i < manager->available_add_ons.count; ++i)
            fetched_nodes(*static_cast<const ADD_ON*>(manager->available_add_ons[i]), 0, fetched);
    }
    // What the start-up left of a person's is said now, but at the names
    // these installs take: each install says what it does there instead,
    // and a run that ends before an install has said its own hands its
    // lines back (AUTOPATCH_SYSTEM::set_error, the run's end).
    std::vector<std::string> taken;
    for (const ADD_ON* node : fetched)
        for (std::string& path : INSTALLATION::names_taken_by(*node))
            taken.push_back(std::move(path));
    engine_lines::release(taken);
    DISK_MANAGER downloads;
    if (enter_downloads(downloads))
        download_files::keep_resumable_of(downloads, fetched);
}

bool AUTOPATCH_SYSTEM::send_download_request(NETWORK_MESSAGE& message, uint16_t id, ADD_ON* node)
{
    if (!connection || !network_manager || !node)
        return false;
    const bool written = (message << id) && (message << AUTOPATCH_VERSION) && message.write_dynamic_text(node->path) &&
                         (message << receiver.held()) && (message << platform_id());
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
    if (is_cancelled() && !receiver.streaming())
        return;
    if (receiver.streaming())
    {
        receive_stream();
        return;
    }
    // A run that failed ends: no new archive is asked for (and left behind
    // in the downloads folder) after an error.
    if (receiver.is_open() || error_code.load(std::memory_order_relaxed) != AUTOPATCH_ERROR_NONE)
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

    // A failure from here until the request is out failed the download's
    // preparation; once asked for, the archive is being downloaded until it
    // is installed, across lost connections too.
    if (node != archive_node)
    {
        archive_node = node;
        archive_asked = false;
    }
    // The archive's file, resumed from what it holds or started again, and
    // the folders its install writes: nothing is asked for without them.
    if (!receiver.start(*node))
        return;
    const uint32_t held = receiver.held();
    if (receiver.first_open())
    {
        // The first time this run opens the archive: bytes it holds were
        // kept from an earlier start. They count as done on the bar.
        archive_progress_base = progress_done;
        progress_done += held / 10;
    }
    // This archive's offsets start again from what it already holds (0, or
    // the bytes counted before a dropped connection or an earlier start).
    progress_last_offset = held;
    if (!room_for_archive(*node, held))
        return;
    // The server's counts of what remains start anew with this request.
    receiver.new_request();
    NETWORK_MESSAGE message;
    if (!send_download_request(message, AUTOPATCH_MSG_DOWNLOAD_REQUEST, node))
    {
        // The next start of the archive has its install made anew.
        receiver.give_up();
        return;
    }
    receiver.asked(now());
    archive_asked = true;
    LOG::output_trace("downloading %s version %u (%llu bytes held from before)", node->path, unsigned{node->version},
                      static_cast<unsigned long long>(held));
    MUTEX_GUARD guard(status_lock);
    current_add_on = node;
}

// ---- parts

void AUTOPATCH_SYSTEM::handle_file_part(NETWORK_MESSAGE& message)
{
    // A part for no download under way (late, or unasked) has nowhere to go.
    if (!receiver.is_open() || !current_add_on)
        return;
    ADD_ON& node = *current_add_on;
    status.store(AUTOPATCH_STATUS_DOWNLOADING, std::memory_order_relaxed);
    uint32_t remaining = 0;
    if (!(message >> remaining))
        return;
    if (!receiver.begin_part())
        return;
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
    // answer gave.
    const std::string refused = receiver.refuse_chunk(length, remaining);
    if (!refused.empty())
    {
        refuse_answer(refused.c_str());
        return;
    }
    if (length != 0)
    {
        if (!receiver.take_chunk(message.get_buffer() + message.get_start_offset() + position, length))
            return;
        message.set_pos(position + length, 0);
    }

    const uint32_t received = receiver.held() + receiver.part_received();
    uint8_t more = 0;
    uint32_t part_crc = 0;
    if (!(message >> more))
        return;
    if (more == 0 && !(message >> part_crc))
        return;
    if (node.type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        progress_total = static_cast<uint32_t>((uint64_t{received} + remaining) / 10);
    receiver.expect(uint64_t{received} + remaining);

    if (remaining == 0)
    {
        uint32_t archive_crc = 0;
        const bool kept = receiver.end_part(part_crc);
        receiver.unpack_held_part();
        // A failure met on the way (a full disk) has closed the archive.
        if (kept && receiver.is_open() && (message >> archive_crc))
        {
            set_progress_bar(received);
            // The whole archive is here: an error met since its request
            // (a message no request asks for) no longer ends the run.
            char why[ADD_ON::PATH_SIZE + 80];
            std::snprintf(why, sizeof why, "the last part of %s version %u has arrived since and passed its check",
                          node.path, unsigned{node.version});
            drop_error(why);
            receiver.expect_crc(archive_crc);
            receiver.close_file();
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
        const uint32_t part_bytes = receiver.part_received();
        const bool kept = receiver.end_part(part_crc);
        if (kept)
        {
            const std::string why = receiver.refuse_kept_part(part_bytes, remaining);
            if (!why.empty())
            {
                refuse_answer(why.c_str());
                return;
            }
        }
        if (kept && receiver.is_open())
            set_progress_bar(receiver.held());
        if (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE && receiver.is_open() && !is_cancelled())
        {
            message.reset_payload();
            send_download_request(message, AUTOPATCH_MSG_DOWNLOAD_REQUEST, &node);
            if (network_manager)
                network_manager->monitor_send();
        }
        receiver.unpack_held_part();
        return;
    }
    set_progress_bar(received);
}

void AUTOPATCH_SYSTEM::refuse_answer(const char* why)
{
    // The stop's cause names the add-on and its version ("downloading app
    // version 7 failed: ..."), and is said wherever the stop is: a line of
    // its own said it twice.
    set_error(AUTOPATCH_ERROR_SERVER, std::string("the server's answer was refused: ") + why);
    receiver.give_up();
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
    // One cause with all of it: the room was said in an engine line of its
    // own, and the cause named only the folder.
    set_error(AUTOPATCH_ERROR_EXTRACT, "too little room in " + std::string(short_folder->get_path_string(nullptr)) +
                                           ": " + host::error_text(-ENOSPC) + "; it needs " +
                                           engine_lines::room_words(needed) +
                                           " there for its archive and unpacked files, " +
                                           engine_lines::room_words(available) + " are free");
    // The unpacking folder made for the archive goes with it.
    receiver.give_up();
    return false;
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
    if (!receiver.is_open() || !current_add_on)
        return;
    ADD_ON* node = current_add_on;
    status.store(AUTOPATCH_STATUS_DOWNLOADING, std::memory_order_relaxed);
    uint32_t size = 0;
    uint32_t crc = 0;
    if (!(message >> size) || !(message >> crc))
        return;
    // The stream with the bytes held must fit the archive the validation
    // answer gave (when it gave its size): nothing more is accepted.
    const uint64_t held = receiver.held();
    if (node->size != 0 && held + size > node->size)
    {
        char why[160];
        std::snprintf(why, sizeof why, "it offers a stream of %u bytes after the %llu held, the list says %u in all",
                      unsigned{size}, static_cast<unsigned long long>(held), unsigned{node->size});
        refuse_answer(why);
        return;
    }
    receiver.offer_stream(size);
    receiver.expect_crc(crc);
    receiver.expect(held + size);
    // A stream's offsets count from its own first byte.
    progress_last_offset = 0;
    message.reset_payload();
    if (!send_download_request(message, AUTOPATCH_MSG_STREAM_ACCEPT, node))
        return;
    if (size == 0)
    {
        // Nothing follows: the archive is complete as it is.
        receiver.close_file();
        unpack_downloaded_file();
        return;
    }
    // A 1900 still queued would be parked by stream mode and both sides
    // would wait on each other: it must be on the wire first.
    if (!flush_send_queue())
    {
        // Not on the wire in time, the server reads nothing from us: left
        // so, the archive would stay open with nothing asked. The
        // connection goes (an attempt counted, the archive closed) and the
        // next one resumes from what the archive holds.
        if (connection && !is_cancelled())
        {
            char why[ADD_ON::PATH_SIZE + 80];
            std::snprintf(why, sizeof why, "the stream accept for %s could not be sent in %u s", node->path,
                          unsigned{FLUSH_LIMIT_MS / 1000});
            LOG::output_trace("%s; the connection is made again", why);
            ending_cause = why;
            NETWORK_CONNECTION dropped = connection;
            network_manager->disconnect(dropped, 1);
            ending_cause.clear();
        }
        return;
    }
    connection->stream_mode = 1;
    receiver.set_streaming(true);
}

void AUTOPATCH_SYSTEM::receive_stream()
{
    uint8_t* buffer = receiver.stream_buffer();
    if (!buffer)
    {
        set_error(AUTOPATCH_ERROR_MEMORY, "no memory for the stream's receive buffer");
        return;
    }
    NETWORK_CONNECTION stream = connection;
    if (!stream || !network_manager)
    {
        receiver.set_streaming(false);
        return;
    }
    stream->stream_mode = 1;
    if (current_add_on && current_add_on->type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        progress_total = receiver.stream_left() / 10;

    bool cancelled = false;
    bool lost = false;
    while (error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_NONE && receiver.stream_left() > 0)
    {
        uint32_t got = 0;
        const uint32_t wanted = std::min(receiver.stream_left(), receiver.buffer_size());
        if (!network_manager->receive_stream_data(stream, buffer, wanted, got))
        {
            lost = true;
            char cause[120];
            std::snprintf(cause, sizeof cause, "the connection dropped with %u of %u bytes of the stream still to come",
                          receiver.stream_left(), receiver.stream_total());
            receiver.drop_buffer();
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
            if (!receiver.take_stream_bytes(buffer, got))
                break;
            set_progress_bar(receiver.stream_total() - receiver.stream_left());
            update_download_rate();
            if (receiver.stream_left() == 0)
            {
                receiver.close_file();
                unpack_downloaded_file();
            }
        }
        if (is_cancelled())
        {
            cancelled = true;
            break;
        }
    }
    receiver.set_streaming(false);
    // Left with bytes still to come (a write that failed), the rest of the
    // raw stream would be read as frames: the connection goes too.
    if (lost || error_code.load(std::memory_order_relaxed) == AUTOPATCH_ERROR_CONNECT ||
        (receiver.stream_left() > 0 && !cancelled))
    {
        // The connection is gone or given up: it must not be used again.
        if (!lost && connection)
        {
            NETWORK_CONNECTION dropped = connection;
            network_manager->disconnect(dropped, 1);
        }
        connection = NETWORK_CONNECTION();
        receiver.give_up();
        return;
    }
    if (!cancelled)
        stream->stream_mode = 0;
}

// ---- the install

bool AUTOPATCH_SYSTEM::unpack_downloaded_file()
{
    ADD_ON* node = current_add_on;
    ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
    if (!node || !manager)
    {
        receiver.give_up();
        set_error(AUTOPATCH_ERROR_EXTRACT, !node ? "no archive is under way" : "the add-ons manager is not running");
        return false;
    }
    switch (receiver.finish())
    {
    case ARCHIVE_RECEIVER::END::INSTALLED:
        break;
    case ARCHIVE_RECEIVER::END::RESUME_DAMAGED:
        restart_archive();
        return false;
    case ARCHIVE_RECEIVER::END::STOPPED:
    case ARCHIVE_RECEIVER::END::FAILED:
        return false;
    }

    node->set_downloaded();
    // Why the save failed is this stop's cause, said by it alone.
    std::string unsaved;
    if (!manager->set_add_on(node, 0, &unsaved))
    {
        // Installed but not recorded: the next start would not know it, and
        // a run that says it succeeded would fetch everything again at
        // every start.
        DISK_MANAGER root;
        const bool found = root.goto_path(FOLDER_ADD_ONS);
        const std::string record =
            found ? root.get_path_string(ADD_ONS_MANAGER::RECORD_FILE_NAME) : std::string("the add-ons folder");
        receiver.fail_install(AUTOPATCH_ERROR_EXTRACT,
                              "it was installed, but its record could not be written to " + record + ": " +
                                  (unsaved.empty() ? std::string("the system gave no reason") : unsaved));
        return false;
    }
    DISK_MANAGER downloads;
    if (enter_downloads(downloads))
        download_files::remove_download(downloads, node->path, node->versioned_name());
    advance();
    return true;
}

void AUTOPATCH_SYSTEM::restart_archive()
{
    ADD_ON* node = current_add_on;
    receiver.restart();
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
