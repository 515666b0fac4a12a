// One archive's download: its file and part, the checks of what the server
// says is left, and the install (unpacked beside the old folder as the bytes
// arrive, verified at the archive's end, then put in its place).
#include "autopatch/shared/code/archive_receiver.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/download_resume.h"
#include "autopatch/shared/code/engine_lines.h"
#include "autopatch/shared/code/installation.h"
#include "autopatch/shared/code/unpack_pipe.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/modules/code/misc/crc32.h"
#include "tarn_libs/modules/code/misc/tar_tools.h"
#include "tarn_libs/platform/code/data_file.h"
#include "tarn_libs/platform/code/disk_manager.h"

#include "host/files.h"
#include "host/folder_handles.h"
#include "host/log_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    using download_files::enter_downloads;
    using FILE_NAME = download_files::NAME;
    using LOG = BASE_APPLICATION_FRAMEWORK;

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

    std::atomic<ARCHIVE_RECEIVER::UNPACK_HOOK> unpack_hook{nullptr};

    // The last refusal of the system that the folder code met on this
    // thread, as "<path>: <reason>", or "".
    std::string system_reason()
    {
        std::string path;
        const int32_t result = DISK_MANAGER::get_last_failure(path);
        return result == 0 ? std::string() : path + ": " + host::error_text(result);
    }

    // What a name beside an install folder is for, for the line that says
    // what was cleared from it: "<what> <path> version <version>".
    std::string side_purpose(const char* what, const ADD_ON& node)
    {
        return std::string(what) + " " + node.versioned_name();
    }

    // The system refused a write because the file system is full.
    bool full_disk(int32_t result)
    {
        return result == -ENOSPC || result == -EDQUOT;
    }
}

struct ARCHIVE_RECEIVER::INSTALL
{
    // The add-on, the folder that holds its install folder, and the names
    // beside it.
    const ADD_ON* node = nullptr;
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

    // What cannot be deleted whole is set aside, said, so that it never
    // holds the name of the next install's unpacking folder.
    void drop_staging()
    {
        if (!staging_gone && install_names::delete_install_folder(parent.get_path_string(staging)) != 0)
            INSTALLATION::claim_scratch(parent, staging, *node, "the unpacking folder an install dropped");
        staging_gone = true;
    }

    // A path in the staging folder; "." (what a refusal of the whole
    // unpack names) is the folder itself.
    std::string staging_path(const std::string& inside) const
    {
        const std::string folder = parent.get_path_string(staging);
        return inside.empty() || inside == "." ? folder : folder + "/" + inside;
    }
};

ARCHIVE_RECEIVER::ARCHIVE_RECEIVER(ARCHIVE_RECEIVER_OWNER& owner) : owner(owner) {}

ARCHIVE_RECEIVER::~ARCHIVE_RECEIVER()
{
    give_up();
    drop_buffer();
}

void ARCHIVE_RECEIVER::set_unpack_hook(UNPACK_HOOK hook)
{
    unpack_hook.store(hook, std::memory_order_relaxed);
}

bool ARCHIVE_RECEIVER::unpack_give_up(void* user)
{
    return static_cast<ARCHIVE_RECEIVER*>(user)->cancelled();
}

bool ARCHIVE_RECEIVER::unpack_stop(void* user)
{
    ARCHIVE_RECEIVER& receiver = *static_cast<ARCHIVE_RECEIVER*>(user);
    ++receiver.unpack_checks;
    if (UNPACK_HOOK hook = unpack_hook.load(std::memory_order_relaxed))
        hook(receiver.unpack_checks);
    return receiver.cancelled();
}

bool ARCHIVE_RECEIVER::cancelled() const
{
    return owner.is_cancelled();
}

void ARCHIVE_RECEIVER::reset_run()
{
    give_up();
    drop_buffer();
    opened_node = nullptr;
    resumed_from_earlier_start = false;
    opened_first_time = false;
    part_failures = 0;
    part_failure_offset = 0;
    stream_size = 0;
    stream_remaining = 0;
    stream_mode = 0;
}

// ---- the start

bool ARCHIVE_RECEIVER::start(ADD_ON& record)
{
    // Each pass would ask again and fail again: the run ends instead.
    auto cannot = [&](const std::string& why) {
        owner.publish_current(&record);
        owner.set_error(AUTOPATCH_ERROR_EXTRACT, why);
        return false;
    };
    // Such an add-on could never be installed: nothing is fetched for it.
    const std::string never = record.uninstallable_reason();
    if (!never.empty())
        return cannot(never);
    DISK_MANAGER downloads;
    std::string problem;
    if (!enter_downloads(downloads, problem))
        return cannot("no downloads folder: " + problem);
    // The download's files are made, renamed and removed there: where the
    // folder refuses that, nothing is asked for.
    if (host::folder_changes_allowed(downloads.location, problem) != 0)
        return cannot("the downloads folder " + std::string(downloads.location) + " cannot hold the archive of " +
                      record.versioned_name() + ": " + problem);
    node = &record;
    FILE_NAME name = archive_name(record);
    if (download_files::resumable(downloads, record))
        download_file = downloads.open_sole_data_file(name.text, FILE_MODE_APPEND, BYTEORDER_BIG);
    if (!download_file)
    {
        // What cannot be deleted at the download's names is set aside:
        // only what can be neither stops the run.
        if (!download_files::remove_download(downloads, record.path, record.versioned_name(), &problem))
            return cannot(problem);
        // The identity is written through and checked like the archive: a
        // full disk shows here, before anything is asked for.
        FILE_NAME identity = download_files::identity_name(record.path);
        const int32_t refused = download_files::write_identity(downloads, record);
        if (refused != 0)
        {
            owner.publish_current(&record);
            fail_write(downloads.get_path_string(identity.text), refused);
            return false;
        }
        DISK_MANAGER::clear_last_failure();
        download_file = downloads.open_sole_data_file(name.text, FILE_MODE_WRITE, BYTEORDER_BIG);
    }
    if (!download_file)
    {
        const std::string reason = system_reason();
        return cannot("the archive cannot be made: " +
                      (reason.empty() ? std::string(downloads.get_path_string(name.text)) : reason));
    }
    // The first time this run opens the archive: bytes it holds were kept
    // from an earlier start, and they get one more chance if the whole
    // fails its check.
    opened_first_time = &record != opened_node;
    if (opened_first_time)
    {
        opened_node = &record;
        resumed_from_earlier_start = held() != 0;
    }

    // Every folder the install writes is had before a byte is asked for:
    // where one cannot be, the archive (a client's may be gigabytes) would
    // be fetched only to be thrown away. An install left by an earlier
    // open of the file goes; a resumed archive's bytes are unpacked again
    // from its first, as the request goes out.
    discard_install();
    owner.publish_current(&record);
    if (start_install())
        return true;
    // A shut-down or a full disk met by the held bytes has closed the
    // archive, its bytes kept; the full disk is told already.
    if (!download_file || cancelled())
    {
        DISK_MANAGER::close(download_file);
        return false;
    }
    const bool nothing_held = held() == 0;
    DISK_MANAGER::close(download_file);
    // An archive that holds nothing is no resume: nothing is left of it.
    if (nothing_held)
        download_files::remove_download(downloads, record.path, record.versioned_name());
    owner.set_error(AUTOPATCH_ERROR_EXTRACT,
                    start_problem.empty() ? std::string("the folders of its install cannot be had") : start_problem);
    return false;
}

void ARCHIVE_RECEIVER::asked(uint32_t now)
{
    asked_ms = now;
    held_before = held();
}

uint32_t ARCHIVE_RECEIVER::held() const
{
    return file_size(download_file);
}

void ARCHIVE_RECEIVER::close_file()
{
    DISK_MANAGER::close(download_file);
}

// ---- the server's counts

void ARCHIVE_RECEIVER::new_request()
{
    remaining_after_kept = UINT64_MAX;
    remaining_after_chunk = UINT64_MAX;
    empty_parts = 0;
    empty_chunks = 0;
}

std::string ARCHIVE_RECEIVER::refuse_chunk(uint32_t length, uint32_t remaining)
{
    // The archive the validation answer gave holds the bytes kept, this
    // part's and all still to come (when the answer gave its size), and
    // each chunk that brings bytes leaves fewer to come than the one before
    // it. A server that answers from another offset than asked, or
    // announces without end, would otherwise fill the disk with the same
    // bytes.
    const uint64_t claimed = uint64_t{held()} + received_in_part + length + remaining;
    char why[200];
    why[0] = 0;
    if (node && node->size != 0 && claimed > node->size)
        std::snprintf(why, sizeof why, "it makes the archive %llu bytes long, the list says %u",
                      static_cast<unsigned long long>(claimed), unsigned{node->size});
    else if (length != 0 ? remaining >= remaining_after_chunk : remaining > remaining_after_chunk)
        std::snprintf(why, sizeof why, "it sends %u bytes and says %u remain after them, where %llu remained before",
                      unsigned{length}, unsigned{remaining}, static_cast<unsigned long long>(remaining_after_chunk));
    else
    {
        // Chunks that bring nothing keep the connection busy, so no idle
        // limit ends such a part: it is bounded as parts without a byte are.
        empty_chunks = length == 0 ? empty_chunks + 1 : 0;
        if (empty_chunks >= static_cast<uint32_t>(EMPTY_CHUNK_LIMIT))
            std::snprintf(why, sizeof why,
                          "%u chunks in a row of the part at byte %u brought no byte while %u bytes remain",
                          empty_chunks, held(), unsigned{remaining});
    }
    if (why[0] == 0)
        remaining_after_chunk = remaining;
    return why;
}

std::string ARCHIVE_RECEIVER::refuse_kept_part(uint32_t part_bytes, uint32_t remaining)
{
    remaining_after_kept = remaining;
    empty_parts = part_bytes == 0 ? empty_parts + 1 : 0;
    if (empty_parts < static_cast<uint32_t>(EMPTY_PART_LIMIT))
        return std::string();
    char why[120];
    std::snprintf(why, sizeof why, "%u parts in a row brought no byte while %u bytes remain", empty_parts,
                  unsigned{remaining});
    return why;
}

// ---- parts

bool ARCHIVE_RECEIVER::grow_buffer()
{
    if (receive_buffer_size >= RECEIVE_BUFFER_SIZE)
        return true;
    // A stream may have left a smaller buffer.
    std::free(receive_buffer);
    receive_buffer = static_cast<uint8_t*>(std::malloc(RECEIVE_BUFFER_SIZE));
    receive_buffer_size = receive_buffer ? RECEIVE_BUFFER_SIZE : 0;
    return receive_buffer != nullptr;
}

bool ARCHIVE_RECEIVER::begin_part()
{
    if (!part_started)
    {
        part_started = true;
        part_crc_running = 0;
        part_held = 0;
        received_in_part = 0;
        unpack_pending = 0;
        empty_chunks = 0;
        part_fits = grow_buffer();
        remaining_after_chunk = remaining_after_kept;
        if (!part_fits && !open_part_file())
            return false;
    }
    // A stream offered in the middle of a part takes the buffer the part
    // was held in: the held bytes are gone, and so is the part.
    if (part_fits && (!receive_buffer || part_held > receive_buffer_size))
    {
        owner.set_error(AUTOPATCH_ERROR_EXTRACT, "a stream took the buffer that held the part under way");
        return false;
    }
    return true;
}

bool ARCHIVE_RECEIVER::take_chunk(const uint8_t* chunk, uint32_t length)
{
    if (part_fits && length <= receive_buffer_size - part_held)
    {
        std::memcpy(receive_buffer + part_held, chunk, length);
        part_held += length;
    }
    else
    {
        // Larger than the buffer: the part goes on in its file, what was
        // held first.
        if (part_fits)
        {
            part_fits = false;
            if (!open_part_file())
                return false;
            if (part_file->write_data_block(receive_buffer, part_held) != part_held)
            {
                owner.set_error(AUTOPATCH_ERROR_EXTRACT, "the part's first bytes could not be written to its file");
                return false;
            }
        }
        // No part file here means an earlier chunk of this part could not
        // be kept: the part is lost whatever follows.
        if (!part_file || part_file->write_data_block(chunk, length) != length)
        {
            owner.set_error(AUTOPATCH_ERROR_EXTRACT, "a chunk of the part could not be written to its file");
            return false;
        }
    }
    received_in_part += length;
    part_crc_running = crc32_update(part_crc_running, chunk, length);
    return true;
}

bool ARCHIVE_RECEIVER::open_part_file()
{
    DISK_MANAGER downloads;
    FILE_NAME name = part_name(*node);
    if (enter_downloads(downloads) &&
        download_files::clear_name(downloads, name.text, "the part file of the archive of " + node->versioned_name()))
    {
        part_file = downloads.open_sole_data_file(name.text, FILE_MODE_WRITE, BYTEORDER_BIG);
    }
    if (!part_file)
        owner.set_error(AUTOPATCH_ERROR_EXTRACT, std::string("the part file ") + name.text + " could not be made");
    return part_file != nullptr;
}

void ARCHIVE_RECEIVER::fail_part_check()
{
    const uint32_t offset = held();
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
        owner.set_error(AUTOPATCH_ERROR_CORRUPT_DOWNLOAD, cause);
        give_up();
    }
}

bool ARCHIVE_RECEIVER::end_part(uint32_t part_crc)
{
    if (!download_file || !node)
        return false;
    part_started = false;
    if (part_fits)
    {
        // Held whole in the receive buffer: kept now if it passes, unpacked
        // by unpack_held_part.
        bool passed = receive_buffer && part_held <= receive_buffer_size && part_crc_running == part_crc &&
                      keep_bytes(receive_buffer, part_held);
        if (passed)
        {
            unpack_pending = part_held;
            part_failures = 0;
        }
        else if (owner.error() == AUTOPATCH_ERROR_NONE)
            fail_part_check();
        return passed;
    }
    DISK_MANAGER downloads;
    FILE_NAME name = part_name(*node);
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
            receive_buffer ? downloads.open_sole_data_file(name.text, FILE_MODE_READ, BYTEORDER_BIG) : nullptr;
        passed = part != nullptr;
        while (passed)
        {
            const int64_t got = part->read_data_block(receive_buffer, receive_buffer_size);
            if (got <= 0)
                break;
            if (!take_bytes(receive_buffer, static_cast<uint32_t>(got)))
                passed = false;
        }
        DISK_MANAGER::close(part);
    }
    if (enter_downloads(downloads))
        downloads.remove(name.text, 1);
    if (passed)
        part_failures = 0;
    else if (owner.error() == AUTOPATCH_ERROR_NONE)
        fail_part_check();
    return passed;
}

void ARCHIVE_RECEIVER::unpack_held_part()
{
    const uint32_t count = unpack_pending;
    unpack_pending = 0;
    // The part's own CRC, checked a moment ago, covers exactly these bytes.
    if (count != 0 && download_file && receive_buffer)
        unpack_bytes(receive_buffer, count, &part_crc_running);
}

// ---- the raw stream

uint8_t* ARCHIVE_RECEIVER::stream_buffer()
{
    // A buffer a shorter stream left (a resumed archive cut a few bytes
    // before its end) would read this one in as many steps as bytes.
    const uint32_t wanted = std::max<uint32_t>(1, std::min(stream_remaining, RECEIVE_BUFFER_SIZE));
    if (receive_buffer && receive_buffer_size < wanted)
        drop_buffer();
    if (!receive_buffer)
    {
        receive_buffer = static_cast<uint8_t*>(std::malloc(wanted));
        receive_buffer_size = receive_buffer ? wanted : 0;
    }
    return receive_buffer;
}

void ARCHIVE_RECEIVER::drop_buffer()
{
    std::free(receive_buffer);
    receive_buffer = nullptr;
    receive_buffer_size = 0;
}

bool ARCHIVE_RECEIVER::keep_bytes(const uint8_t* bytes, uint32_t count)
{
    // After a shut-down stopped the unpack the download is gone: what still
    // arrives is dropped, and that is no failure.
    if (!download_file && cancelled())
        return true;
    // A shut-down seen while the held bytes are unpacked again closes the
    // archive inside start_install, and so does a full disk.
    const bool unpacking = download_file && (install || start_install());
    if (!unpacking)
    {
        if (cancelled())
            return true;
        if (owner.error() == AUTOPATCH_ERROR_NONE)
            owner.set_error(AUTOPATCH_ERROR_EXTRACT,
                            start_problem.empty() ? std::string("its bytes could not be unpacked") : start_problem);
        return false;
    }
    // Written through at once, so that a full disk is seen here: bytes
    // left in a buffer would fail unseen at a later flush, and the part
    // would be asked for and unpacked a second time.
    const int32_t refused = download_file->write_through(bytes, count);
    if (refused != 0)
    {
        if (cancelled())
            return true;
        DISK_MANAGER downloads;
        FILE_NAME name = archive_name(*node);
        fail_write(enter_downloads(downloads) ? downloads.get_path_string(name.text) : name.text, refused);
        return false;
    }
    return true;
}

void ARCHIVE_RECEIVER::unpack_bytes(const uint8_t* bytes, uint32_t count, const uint32_t* crc_of_bytes)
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

bool ARCHIVE_RECEIVER::take_bytes(const uint8_t* bytes, uint32_t count)
{
    if (!keep_bytes(bytes, count))
        return false;
    if (download_file)
        unpack_bytes(bytes, count);
    // The unpack may have met a full disk, which ends the download.
    return owner.error() == AUTOPATCH_ERROR_NONE;
}

bool ARCHIVE_RECEIVER::take_stream_bytes(const uint8_t* bytes, uint32_t count)
{
    if (!take_bytes(bytes, count))
        return false;
    stream_remaining -= std::min(count, stream_remaining);
    return true;
}

// ---- the install

bool ARCHIVE_RECEIVER::start_install()
{
    DISK_MANAGER downloads;
    if (install || !node || !enter_downloads(downloads))
        return install != nullptr;
    auto made = std::make_unique<INSTALL>();
    made->node = node;
    DISK_MANAGER::clear_last_failure();
    start_problem.clear();
    if (!node->uninstallable_reason().empty())
    {
        start_problem = node->uninstallable_reason();
        return false;
    }
    // "client", "skins" or a composite's folder: anything but a folder
    // there is cleared (said) and the folder made; where that cannot be
    // done, the cause names the entry.
    std::string layout_problem;
    const bool laid_out = made->parent.goto_path(FOLDER_ADD_ONS) &&
                          node->move_to_parent_path(made->parent, true, made->own_name, &layout_problem);
    if (node->type == ADD_ON::ADD_ON_TYPE_APPLICATION)
        INSTALLATION::client_folder_settled();
    if (!laid_out)
    {
        start_problem = layout_problem.empty() ? "the installation's add-ons folder cannot be had: " +
                                                     DISK_MANAGER::root_problem(FOLDER_ADD_ONS)
                                               : layout_problem;
        return false;
    }
    std::snprintf(made->staging, sizeof made->staging, "%s",
                  install_names::scratch_name(made->own_name, install_names::SCRATCH::STAGING).c_str());
    std::snprintf(made->old, sizeof made->old, "%s",
                  install_names::scratch_name(made->own_name, install_names::SCRATCH::OLD).c_str());
    // Every name the install will write is had before a byte is asked for:
    // the folder it works in lets it make, rename and remove its names (an
    // append-only one takes the unpacking folder and keeps it for good);
    // the scratch names (a folder an earlier install left there goes, what
    // of it cannot be deleted whole set aside, and anything a person put
    // there is set aside), the add-on's own name (a person's folder there
    // set aside, the old install able to move aside for the new one) and
    // the add-ons record, which names the install once it is in place.
    // Where one cannot be had, the archive would only be thrown away.
    std::string refused;
    if (host::folder_changes_allowed(made->parent.location, refused) != 0)
    {
        start_problem = "the folder " + std::string(made->parent.location) + ", where " + node->versioned_name() +
                        " is installed, cannot take its install: " + refused;
        return false;
    }
    if (!INSTALLATION::claim_scratch(made->parent, made->staging, *node,
                                     side_purpose("the unpacking folder of", *node), &start_problem) ||
        !INSTALLATION::claim_scratch(made->parent, made->old, *node, side_purpose("the set-aside folder of", *node),
                                     &start_problem) ||
        !INSTALLATION::claim_own_folder_name(made->parent, made->own_name, *node, &start_problem) ||
        !ADD_ONS_MANAGER::record_can_be_written(start_problem))
    {
        return false;
    }
    DISK_MANAGER stage = made->parent;
    if (!stage.move_down(made->staging, 1, 0))
    {
        // The cause of the stop, as the player's page and the console say
        // it: a folder that cannot be made is no damaged download.
        std::string failed;
        const int32_t refused = DISK_MANAGER::get_last_failure(failed);
        start_problem = "the unpacking folder " + std::string(made->parent.get_path_string(made->staging)) +
                        " cannot be made" + (refused != 0 ? ": " + host::error_text(refused) : std::string());
        return false;
    }
    // The unpacking folder holds the install's mark before its first byte:
    // the next start's repair tells it by that from a person's folder of
    // the same name (the archive's own files cannot hold it: the mark is
    // written again before the folder takes its place).
    std::string mark_problem;
    if (install_names::write_mark(stage.get_path_string(nullptr), node->install_owner(), mark_problem) != 0)
    {
        start_problem = mark_problem;
        install_names::delete_install_folder(made->parent.get_path_string(made->staging));
        return false;
    }
    unpack_checks = 0;
    made->stream = std::make_unique<TAR_STREAM>(stage, archive_expected);
    made->stream->stop = unpack_stop;
    made->stream->stop_user = this;
    // The mark is the install's alone: an archive's entry at its names
    // (one packed from an installed folder) would take its place.
    made->stream->kept_names = {install_names::MARK_FILE_NAME, install_names::MARK_STAGING_NAME};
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
    const uint64_t held_bytes = download_file ? held() : UINT64_MAX;
    if (held_bytes != 0 && DISK_MANAGER::file_exists(downloads, archive.text))
        install->pipe->push_replay(downloads, archive.text, held_bytes, archive_expected);
    // The held bytes may already have met a shut-down or a full disk (on
    // this thread, when the unpack has no threads of its own): the archive
    // is closed then, and there is no install.
    check_install();
    return install != nullptr;
}

void ARCHIVE_RECEIVER::check_install()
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
        give_up();
        if (node && enter_downloads(downloads))
        {
            FILE_NAME part = part_name(*node);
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
            fail_write(install->staging_path(install->stream->system_error_path()), install->stream->system_error());
            return;
        }
        // The archive is bad: nothing more is unpacked. The rest still
        // arrives and counts into the CRC, so that a damaged download is
        // told apart from a bad archive at the end.
        install->drop_staging();
        return;
    }
}

void ARCHIVE_RECEIVER::discard_install()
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

void ARCHIVE_RECEIVER::give_up()
{
    part_started = false;
    unpack_pending = 0;
    DISK_MANAGER::close(part_file);
    DISK_MANAGER::close(download_file);
    discard_install();
}

ARCHIVE_RECEIVER::UNPACKED ARCHIVE_RECEIVER::unpacked_size(uint64_t size, uint64_t held_bytes) const
{
    // Read once the unpack's threads have stopped.
    const TAR_STREAM* unpack = install && !install->pipe ? install->stream.get() : nullptr;
    UNPACKED known;
    // A whole gzip archive ends with its size unpacked (modulo 2^32, and
    // of its last member alone): taken when it is no less than what the
    // unpack has already made.
    DISK_MANAGER downloads;
    DATA_FILE* file = nullptr;
    if (unpack && unpack->is_gzip() && size >= 4 && held_bytes >= size && node && enter_downloads(downloads))
    {
        FILE_NAME name = archive_name(*node);
        file = downloads.open_sole_data_file(name.text, FILE_MODE_READ, BYTEORDER_LITTLE);
    }
    if (file)
    {
        uint8_t trailer[4] = {};
        file->set_pos(static_cast<int64_t>(size - 4), 0);
        const bool read = file->read_data_block(trailer, 4) == 4;
        DISK_MANAGER::close(file);
        const uint32_t stated = uint32_t{trailer[0]} | uint32_t{trailer[1]} << 8 | uint32_t{trailer[2]} << 16 |
                                uint32_t{trailer[3]} << 24;
        if (read && stated >= unpack->bytes_made())
        {
            known.bytes = stated;
            known.how = UNPACKED::TRAILER;
            return known;
        }
    }
    // Otherwise the archive's size at the ratio made so far.
    if (unpack && unpack->bytes_made_from() > 0 && unpack->bytes_made() > 0)
    {
        const long double ratio =
            static_cast<long double>(unpack->bytes_made()) / static_cast<long double>(unpack->bytes_made_from());
        known.bytes = static_cast<uint64_t>(std::min<long double>(static_cast<long double>(size) * ratio,
                                                                  static_cast<long double>(UINT64_MAX / 2)));
        known.bytes = std::max(known.bytes, unpack->bytes_made());
        known.how = UNPACKED::RATIO;
        known.made = unpack->bytes_made();
        known.made_from = unpack->bytes_made_from();
        return known;
    }
    known.bytes = size;
    known.how = UNPACKED::ARCHIVE_SIZE;
    return known;
}

void ARCHIVE_RECEIVER::fail_write(const std::string& path, int32_t result)
{
    // The room still needed: the rest of the archive, and its unpacked
    // files (the staging folder goes now, so they are unpacked again from
    // the first byte), each where it goes; the two add up where the
    // downloads and the add-ons share a file system.
    const uint64_t size = std::max<uint64_t>(node ? node->size : 0, archive_expected);
    const uint64_t held_bytes = download_file ? held() : archive_expected;
    const uint64_t rest = size > held_bytes ? size - held_bytes : 0;
    // The unpack's refusal, read once its thread is gone.
    const bool unpacking = install && !install->pipe && install->stream && install->stream->system_error() == result;
    if (install)
        install->pipe.reset();  // what it has made is read below
    const UNPACKED unpacked = unpacked_size(size, held_bytes);
    give_up();
    DISK_MANAGER downloads;
    DISK_MANAGER add_ons;
    host::FILE_SYSTEM_SPACE downloads_space;
    host::FILE_SYSTEM_SPACE add_ons_space;
    const bool downloads_known =
        enter_downloads(downloads) && host::file_system_space(downloads.location, downloads_space) == 0;
    const bool add_ons_known =
        add_ons.goto_path(FOLDER_ADD_ONS) && host::file_system_space(add_ons.location, add_ons_space) == 0;
    const bool shared = !downloads_known || !add_ons_known || downloads_space.id == add_ons_space.id;
    uint64_t needed = unpacking ? unpacked.bytes + (shared ? rest : 0) : rest + (shared ? unpacked.bytes : 0);
    // An unpack that filled the disk needs more than all the room its
    // staging folder gave back: that much is certain, an estimate is not.
    bool certain = unpacked.how == UNPACKED::TRAILER || (!unpacking && !shared);
    if (unpacking && add_ons_known && add_ons_space.available + 1 > needed)
    {
        needed = add_ons_space.available + 1;
        certain = true;
    }
    char how[200];
    switch (unpacked.how)
    {
    case UNPACKED::TRAILER:
        std::snprintf(how, sizeof how, "its files unpack to %llu bytes, as its gzip trailer says",
                      static_cast<unsigned long long>(unpacked.bytes));
        break;
    case UNPACKED::RATIO:
        std::snprintf(how, sizeof how,
                      "an estimate: its files unpack to about %llu bytes, at the ratio of the %llu bytes made from "
                      "its first %llu",
                      static_cast<unsigned long long>(unpacked.bytes), static_cast<unsigned long long>(unpacked.made),
                      static_cast<unsigned long long>(unpacked.made_from));
        break;
    case UNPACKED::ARCHIVE_SIZE:
        std::snprintf(how, sizeof how, "an estimate: its files taken to need as much as its %llu bytes",
                      static_cast<unsigned long long>(unpacked.bytes));
        break;
    }
    // One cause with all of it: the engine said the room in a line of its
    // own, and the cause said the refusal again without it.
    owner.set_error(AUTOPATCH_ERROR_EXTRACT, path + ": " + host::error_text(result) + "; it needs " +
                                                 (certain ? "at least " : "about ") + engine_lines::room_words(needed) +
                                                 " free to finish (" + how + "), and resumes at the next start");
}

std::string ARCHIVE_RECEIVER::describe_install_failure(int32_t code) const
{
    // The two CRCs, what the unpack met (with the system's reason where it
    // refused a folder or a file), or the folder the system refused, so
    // that a folder that cannot be written is never taken for a damaged
    // download.
    char text[160];
    const TAR_STREAM* unpack = install ? install->stream.get() : nullptr;
    if (code == AUTOPATCH_ERROR_CORRUPT_DOWNLOAD && unpack)
    {
        std::snprintf(text, sizeof text, "the archive's CRC-32 is %08X, the server's %08X",
                      static_cast<unsigned>(unpack->crc()), static_cast<unsigned>(archive_crc));
        return text;
    }
    if (unpack && unpack->failure() != TAR_STREAM::FAILURE::NONE)
    {
        if (unpack->system_error() != 0)
            return install->staging_path(unpack->system_error_path()) + ": " + host::error_text(unpack->system_error());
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
        !DISK_MANAGER::is_regular_file(stage, ADD_ON::marker_file_name(node->type)))
        return std::string("the archive holds no ") + ADD_ON::marker_file_name(node->type) +
               (DISK_MANAGER::file_exists(stage, ADD_ON::marker_file_name(node->type)) ? " file, only a folder of that name" : "");
    return "see the lines before";
}

void ARCHIVE_RECEIVER::tell_skipped_entries(const TAR_STREAM& stream) const
{
    for (const TAR_STREAM::SKIPPED_ENTRY& entry : stream.skipped_entries())
    {
        if (entry.kept_name)
        {
            // Said on the console too: the add-on's folder lacks a file
            // of its archive.
            char line[ADD_ON::PATH_SIZE + TAR_MAX_PATH + 200];
            std::snprintf(line, sizeof line,
                          "AUTOPATCH_SYSTEM: the archive of %s version %u holds %s, %s at a name the install keeps "
                          "for its mark (%s, %s): not unpacked\n",
                          node->path, unsigned{node->version}, entry.name.c_str(),
                          entry.type == '5' ? "a folder" : "a file", install_names::MARK_FILE_NAME,
                          install_names::MARK_STAGING_NAME);
            owner.tell(line);
            continue;
        }
        LOG::output_trace("the archive of %s version %u holds %s, %s: not unpacked", node->path,
                          unsigned{node->version}, entry.name.c_str(),
                          entry.type == '3'   ? "a character device"
                          : entry.type == '4' ? "a block device"
                                              : "a pipe (FIFO)");
    }
    const uint32_t unnamed = stream.skipped_count() - static_cast<uint32_t>(stream.skipped_entries().size());
    if (unnamed > 0)
        LOG::output_trace("the archive of %s version %u holds %u more devices, pipes or entries at the mark's names: "
                          "not unpacked",
                          node->path, unsigned{node->version}, unnamed);
}

void ARCHIVE_RECEIVER::fail_install(int32_t code, const std::string& given_cause)
{
    // A full disk is no fault of the archive: it stays for a resume.
    const TAR_STREAM* unpack = install ? install->stream.get() : nullptr;
    if (code == AUTOPATCH_ERROR_EXTRACT && unpack && full_disk(unpack->system_error()))
    {
        fail_write(install->staging_path(unpack->system_error_path()), unpack->system_error());
        return;
    }
    const std::string cause = given_cause.empty() ? describe_install_failure(code) : given_cause;
    char what[ADD_ON::PATH_SIZE + 40];
    std::snprintf(what, sizeof what, "installing %s version %u", node->path, unsigned{node->version});
    discard_install();
    DISK_MANAGER downloads;
    if (enter_downloads(downloads))
        download_files::remove_download(downloads, node->path, node->versioned_name());
    owner.set_error(static_cast<AUTOPATCH_ERROR_CODE>(code), cause, what);
}

ARCHIVE_RECEIVER::END ARCHIVE_RECEIVER::finish()
{
    DISK_MANAGER downloads;
    if (!node || !enter_downloads(downloads))
    {
        discard_install();
        owner.set_error(AUTOPATCH_ERROR_EXTRACT,
                         !node ? "no archive is under way" : "the downloads folder cannot be entered");
        return END::FAILED;
    }
    DISK_MANAGER::clear_last_failure();
    auto fail = [&](AUTOPATCH_ERROR_CODE code, const std::string& cause = std::string()) {
        fail_install(code, cause);
        return END::FAILED;
    };

    // A shut-down stops an unpack at its next check: the quitting launcher
    // never waits for hundreds of megabytes. Nothing is installed then and
    // no error is set; the archive stays for the next start, which checks
    // it whole again before anything is installed.
    auto stopped = [&] {
        discard_install();
        return END::STOPPED;
    };
    if (cancelled())
        return stopped();

    // An archive that no byte reached in this connection (a stream
    // announced empty) unpacks from the bytes held.
    if (!install && !start_install())
    {
        if (cancelled())
            return stopped();
        // A full disk met by the held bytes has been told already.
        return owner.error() != AUTOPATCH_ERROR_NONE ? END::FAILED : fail(AUTOPATCH_ERROR_EXTRACT, start_problem);
    }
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
    if (stream.crc() != archive_crc)
    {
        // Bytes kept from an earlier start may have been damaged since (a
        // crash before they reached the disk, a changed file on the server
        // under the same version): the archive is fetched once more from
        // its first byte, without an error. A second failure is one.
        return resumed_from_earlier_start ? END::RESUME_DAMAGED : fail(AUTOPATCH_ERROR_CORRUPT_DOWNLOAD);
    }
    if (!stream.finish())
    {
        switch (stream.failure())
        {
        case TAR_STREAM::FAILURE::STOPPED:
            // Only an archive of one byte stops here: its byte reaches the
            // tar at the end, after one more check.
            return stopped();
        case TAR_STREAM::FAILURE::UNZIP:
            return fail(AUTOPATCH_ERROR_UNZIP);
        default:
            return fail(AUTOPATCH_ERROR_EXTRACT);
        }
    }
    tell_skipped_entries(stream);
    DISK_MANAGER& parent = install->parent;
    const char* own_name = install->own_name;
    const char* staging = install->staging;
    const char* old = install->old;
    DISK_MANAGER stage = parent;
    // The marker is the file the next start reads the version from: a
    // folder of its name is no marker.
    if (!stage.move_down(staging, 0, 0) || !DISK_MANAGER::is_regular_file(stage, ADD_ON::marker_file_name(node->type)))
        return fail(AUTOPATCH_ERROR_EXTRACT);
    if (node->type == ADD_ON::ADD_ON_TYPE_APPLICATION && !make_program_executable(stage))
        return fail(AUTOPATCH_ERROR_EXTRACT);
    // Every file unpacked, its mode and its name in its folder, are on the
    // disk before the mark vouches for the folder, before the folder takes
    // the add-on's name and before the record names it: a power cut after
    // that never leaves an install of empty files that counts as whole.
    // A full disk keeps the archive for the next start (fail_install);
    // anything else the disk refused is said as what it stopped.
    if (!stream.sync_to_disk())
        return fail(AUTOPATCH_ERROR_EXTRACT, "the files unpacked into " + install->staging_path(".") +
                                                 " could not be written to the disk: " +
                                                 host::error_text(stream.system_error()));
    install->stream.reset();  // the staging folder's descriptors closed before it moves
    // The folder arrives with the install's mark: a later start tells it
    // by that from a person's folder of the same name.
    std::string problem;
    if (install_names::write_mark(stage.get_path_string(nullptr), node->install_owner(), problem) != 0)
        return fail(AUTOPATCH_ERROR_EXTRACT, problem);

    // The new folder takes the old one's place; the old one goes only once
    // the new one is in. Whatever was put at the names since the install
    // began is cleared as it was then (claim_own_folder_name): only a
    // folder the install put there is the old install, a person's is set
    // aside, never deleted.
    const std::string own_path = parent.get_path_string(own_name);
    if (!INSTALLATION::claim_own_folder_name(parent, own_name, *node, &problem))
        return fail(AUTOPATCH_ERROR_EXTRACT, problem);
    if (!INSTALLATION::claim_scratch(parent, old, *node, side_purpose("the set-aside folder of", *node), &problem))
        return fail(AUTOPATCH_ERROR_EXTRACT, problem);
    const bool had_old = INSTALLATION::own_folder(parent, own_name, *node).whose == install_names::WHOSE::INSTALLS;
    DISK_MANAGER::clear_last_failure();
    if (had_old && !parent.move(own_name, parent, old))
    {
        const std::string why = system_reason();
        return fail(AUTOPATCH_ERROR_EXTRACT, "the installed folder " + own_path + " cannot be set aside as " + old +
                                                 ": " + (why.empty() ? "it is locked (no write permission)" : why));
    }
    if (!parent.move(staging, parent, own_name))
    {
        const std::string why = system_reason();
        if (had_old)
            parent.move(old, parent, own_name);
        return fail(AUTOPATCH_ERROR_EXTRACT, "the unpacked folder " + std::string(parent.get_path_string(staging)) +
                                                 " cannot take the place of " + own_path + ": " +
                                                 (why.empty() ? "it is locked (no write permission)" : why));
    }
    install->staging_gone = true;
    // In place on the disk before the record names it.
    host::folder_sync(parent.get_path_string(nullptr));
    if (had_old && install_names::delete_install_folder(parent.get_path_string(old)) != 0)
        INSTALLATION::claim_scratch(parent, old, *node, side_purpose("the set-aside folder of", *node));
    const uint64_t received = archive_expected > held_before ? archive_expected - held_before : 0;
    const uint32_t took_ms = std::max<uint32_t>(owner.now() - asked_ms, 1);
    LOG::output_trace("installed %s version %u in %s: archive of %llu bytes, %llu received in %.3f s (%.0f KB/s)",
                      node->path, unsigned{node->version}, parent.get_path_string(own_name),
                      static_cast<unsigned long long>(archive_expected), static_cast<unsigned long long>(received),
                      took_ms / 1000.0, received / 1.024 / took_ms);
    discard_install();
    return END::INSTALLED;
}

bool ARCHIVE_RECEIVER::make_program_executable(DISK_MANAGER& stage) const
{
    // An application bundle's executables are made executable as they are
    // unpacked; here the client's one program is, the one its own
    // settings file names, whatever mode its archive gave it (an archive
    // made on a system without modes gives none).
    std::string refused;
    const std::string program = ADD_ONS_MANAGER::client_program(stage, refused);
    if (program.empty() || !DISK_MANAGER::is_plain_name(program.c_str()))
        return true;
    int folder = -1;
    int32_t result = host::folder_open(stage.location, folder);
    uint32_t old_mode = 0, new_mode = 0;
    if (result == 0)
        result = host::file_make_executable_in(folder, program.c_str(), old_mode, new_mode);
    host::file_close(folder);
    // Not there, not a regular file, or kept from reading by its archive's
    // own mode (which gave it the owner's execute permission then): left
    // to the start, which says why it cannot run it, if it cannot.
    if (result == -ENOENT || result == -EINVAL || result == -ELOOP || result == -EACCES)
        return true;
    const std::string path = install->staging_path(program);
    if (result != 0)
    {
        LOG::output_trace("installing %s version %u: its program %s cannot be made executable: %s", node->path,
                          unsigned{node->version}, path.c_str(), host::error_text(result).c_str());
        return false;
    }
    if (new_mode != old_mode)
        LOG::output_trace("installing %s version %u: its program %s came with mode %04o and is made executable "
                          "(%04o)",
                          node->path, unsigned{node->version}, program.c_str(), old_mode, new_mode);
    return true;
}

void ARCHIVE_RECEIVER::restart()
{
    discard_install();
    DISK_MANAGER::close(download_file);
    DISK_MANAGER downloads;
    if (node && enter_downloads(downloads))
        download_files::remove_download(downloads, node->path, node->versioned_name());
    resumed_from_earlier_start = false;
}
