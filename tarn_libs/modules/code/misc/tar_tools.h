// Add-on archives: TAR_STREAM unpacks a ".tar.gz" into a folder as its
// bytes arrive; ungzip_file turns a whole ".tar.gz" file into a plain tar
// file, and TAR_FILE unpacks that into a folder. Also a tar writer,
// gzip_file and three path helpers, which the launcher itself does not use.
//
// Archives are outside input. Unpacking refuses an archive (false) rather
// than write anything outside the target folder or anything the archive
// does not plainly say: links, absolute paths, paths that climb out,
// malformed headers, truncated data, sizes beyond what is left, names cut
// short, too many entries. A link already in the target is never
// followed: a file entry of its name replaces the link itself, a path
// through it fails. What a failed unpack wrote stays where it is: callers
// unpack into a fresh staging folder and keep or drop it whole.
#pragma once

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/tarn_string.h"
#include "tarn_libs/modules/code/misc/tar_format.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DATA_FILE;
class TAR_EXTRACTOR;

// Limits on what one archive may unpack to, against archives built to
// fill the disk. Set them before unpacking starts.
struct TAR_TOOLS_LIMITS
{
    // The most bytes ungzip_file writes whatever the setting.
    static constexpr uint64_t HARD_OUTPUT_LIMIT = uint64_t{4} << 30;
    static constexpr uint64_t DEFAULT_OUTPUT_FLOOR = uint64_t{256} << 20;
    static constexpr uint64_t DEFAULT_RATIO = 64;

    // 0: the default, the larger of 64 times the compressed size and
    // 256 MB. Never more than HARD_OUTPUT_LIMIT.
    static std::atomic<uint64_t> max_output_bytes;
    // Headers one archive may hold.
    static std::atomic<uint32_t> max_entries;

    // The output limit for a source of this many bytes.
    static uint64_t output_limit(uint64_t compressed_size);
};

// Asked while an archive is unpacked or decompressed, between entries and
// between blocks of data: true stops the work, which then fails. Lets a
// program that is quitting stop an unpack of hundreds of megabytes.
using TAR_TOOLS_STOP = bool (*)(void* user);

class TAR_FILE
{
public:
    TAR_FILE();
    ~TAR_FILE();
    TAR_FILE(const TAR_FILE&) = delete;
    TAR_FILE& operator=(const TAR_FILE&) = delete;

    // Opens name in in_folder: for reading (the unpacking side), or with
    // FILE_MODE_WRITE, created empty for the writer. False when it cannot.
    bool open_tar_file(const char* name, DISK_MANAGER& in_folder, FILE_MODE mode = FILE_MODE_READ);
    // False only when bytes written to the archive could not be saved.
    bool close_tar_file();

    // Unpacks every entry into target: files (kept executable when their
    // header gives the owner execute permission, or when they lie in an
    // ".app/Contents/MacOS" folder) and folders, creating the folders on
    // their paths. True at the zero block that ends the archive, or at its
    // end; false at the first entry that cannot be unpacked.
    bool unpack_all_files(DISK_MANAGER& target);
    // The steps of unpack_all_files. read_header reads up to the next entry
    // to unpack (long-name and extended records applied, device entries
    // and metadata passed over, the data of an entry not unpacked skipped):
    // false at the end of the archive, or when the archive is refused
    // (unpack_all_files then fails).
    bool read_header();
    bool unpack_file(DISK_MANAGER& target);

    // The writer: appends the file name of source_folder as an entry named
    // prefix/name (name alone for an empty prefix). False without an archive
    // open for writing, when the source cannot be read whole, or when the
    // entry name does not fit 100 bytes.
    bool add_file(const char* prefix, const char* name, DISK_MANAGER& source_folder);
    // The two zero blocks that end an archive.
    bool write_end_section();

    DISK_MANAGER folder;
    TARN_STRING archive_name;
    DATA_FILE* archive = nullptr;
    uint8_t block[TAR_BLOCK_SIZE];
    char entry_name[TAR_MAX_PATH + 1];
    uint64_t entry_size = 0;
    uint32_t files_unpacked = 0;
    // What the current entry is and the permission bits of its header.
    TAR_ENTRY_KIND entry_kind = TAR_ENTRY_KIND::FILE;
    uint32_t entry_mode = 0;
    // Asked by unpack_all_files and unpack_file; null: never stops.
    TAR_TOOLS_STOP stop = nullptr;
    void* stop_user = nullptr;

private:
    bool unpack_entry(TAR_EXTRACTOR& extractor);
    bool copy_entry_data(int fd, TAR_EXTRACTOR& extractor);
    // Reads exactly count bytes of the archive; false when it ends first.
    bool read_archive(uint8_t* bytes, uint64_t count);
    bool skip_archive(uint64_t count);
    bool stopped() const { return stop && stop(stop_user); }
    uint64_t bytes_left() const { return archive_size - archive_position; }

    uint64_t archive_size = 0;
    uint64_t archive_position = 0;
    // Where the header after the current entry's data starts.
    uint64_t next_header = 0;
    uint32_t headers_read = 0;
    bool refused = false;
};

// What long-name and extended records say about the entry after them;
// both readers gather it the same way and forget it at that entry.
struct TAR_PENDING_NAME
{
    std::string long_name, pax_path;
    bool has_long_name = false, has_pax_path = false, has_pax_size = false;
    uint64_t pax_size = 0;
};

// Unpacks an archive fed in pieces of any size, as they arrive: gzip data
// (or, like ungzip_file, a plain tar when the bytes do not start as gzip)
// through inflate and the same checks as TAR_FILE into a target folder,
// with no tar file in between. Every limit of TAR_TOOLS_LIMITS holds: the
// output limit is taken for the larger of the size the caller expects and
// the bytes fed so far while bytes arrive, and for the bytes fed at the
// end. A failure ends the unpacking at once (nothing more is written); the
// bytes that still come are only counted into the CRC, so that the caller
// can tell a damaged download from a bad archive. What was written stays:
// callers unpack into a staging folder and drop it whole on a failure.
//
// It works in two halves: the inflating one (the CRC, gzip, the output
// limit) and the unpacking one (the tar, the files). Both run on the
// feeding thread, or, once hand_output_to is given an OUTPUT, on two: the
// feeding thread inflates and hands the tar's bytes on, the other passes
// them, in the same order, to unpack_output. Each half keeps its own
// failure; failure() gives the unpacking half's first, as it met bytes
// made before the inflating one failed. Otherwise one thread at a time.
class TAR_STREAM
{
public:
    enum class FAILURE
    {
        NONE,
        UNZIP,    // damaged or truncated gzip data, or output beyond the limit
        REFUSED,  // the tar was refused or an entry could not be written
        STOPPED,  // stop said so
    };

    // Where the inflating half puts the tar's bytes when the unpacking half
    // runs on another thread. Called on the feeding thread only.
    class OUTPUT
    {
    public:
        // Room for the next bytes, at least one (the step at which stop is
        // asked); null when no more are taken (the other half failed, or the
        // unpack is being dropped): the inflating stops then.
        virtual uint8_t* room(size_t& size) = 0;
        // The first count bytes of the last room hold the next output.
        virtual void hand_on(size_t count) = 0;

    protected:
        ~OUTPUT() = default;
    };

    // target must exist; expected_size is the archive's announced size in
    // bytes (0 when unknown).
    TAR_STREAM(DISK_MANAGER& target, uint64_t expected_size);
    ~TAR_STREAM();
    TAR_STREAM(const TAR_STREAM&) = delete;
    TAR_STREAM& operator=(const TAR_STREAM&) = delete;

    // The next bytes of the archive. False once the unpacking has failed.
    bool feed(const uint8_t* bytes, size_t count);
    // The same, for bytes whose CRC-32 the caller has already computed (a
    // checked download part): it is combined into crc() instead of being
    // computed a second time.
    bool feed(const uint8_t* bytes, size_t count, uint32_t crc_of_bytes);
    // The archive has no more bytes: true when its gzip data ended whole,
    // its tar ended at an entry's end and its output fits the limit for the
    // bytes fed. Once only.
    bool finish();
    // After finish, or after the caller's own changes to what was unpacked:
    // every file and folder the unpack made reaches the disk (one sync of
    // the file system that holds the target, which writes the folders'
    // entries and the files' modes too), so that a power cut after it never
    // finds them empty or missing. False when the system could not write
    // them back (a REFUSED failure, its reason in system_error, "." the
    // target).
    bool sync_to_disk();
    void set_expected_size(uint64_t size) { expected_size = size; }

    // The two-thread form: from now on feed() inflates only and hands the
    // tar's bytes to output; null unpacks them on the feeding thread again.
    // Set while no bytes are on their way.
    void hand_output_to(OUTPUT* output) { handed_to = output; }
    // On the other thread: the next bytes handed on, unpacked (stop is
    // asked first). False once the unpacking half has failed.
    bool unpack_output(const uint8_t* bytes, size_t count);
    // On the other thread: no more bytes come. The entry being written is
    // closed; with lost (bytes were inflated that never came here), the
    // unpack fails as stopped unless it has failed already.
    void end_output(bool lost);
    // Each half's own failure: the inflating half's is read on the feeding
    // thread, the unpacking half's on the thread that unpacks.
    FAILURE inflate_failure() const { return inflate_failed; }
    FAILURE unpack_failure() const { return failed; }

    FAILURE failure() const { return failed != FAILURE::NONE ? failed : inflate_failed; }
    // Where the system refused a folder or a file of the unpack (a
    // REFUSED failure that is no fault of the archive: a folder that cannot
    // be written, a full disk): the first such negated errno and the path
    // below the target ("." for the target itself); 0 and "" otherwise.
    int32_t system_error() const;
    const std::string& system_error_path() const;
    // Why the unpack failed, in words for a log, with the entry's name
    // where one was refused ("entry bin/x: its path climbs out of the
    // folder", "the gzip data is cut short"); "" without a failure.
    const std::string& failure_reason() const { return failed != FAILURE::NONE ? reason : inflate_reason; }
    // An entry the archive holds that is not made (a character or block
    // device, a pipe, or one at a kept name: the folder is unpacked without
    // it): its path as the archive names it and its type flag ('3', '4' or
    // '6'; at a kept name '0' for a file, '5' for a folder).
    struct SKIPPED_ENTRY
    {
        std::string name;
        char type;
        // At one of kept_names, or below one.
        bool kept_name = false;
    };
    // The first SKIPPED_NAMED_LIMIT such entries, and how many there were
    // in all. Read on the thread that unpacks, or once it has ended.
    static constexpr size_t SKIPPED_NAMED_LIMIT = 32;
    const std::vector<SKIPPED_ENTRY>& skipped_entries() const { return skipped; }
    uint32_t skipped_count() const { return skipped_total; }
    // CRC-32 and count of every byte fed, also those after a failure.
    uint32_t crc() const { return running_crc; }
    uint64_t bytes_fed() const { return fed; }
    // The tar's bytes made so far, and the bytes of the archive they were
    // made from (what inflate took; the same bytes for a plain tar), for
    // the ratio of a partial archive. Read on the inflating thread, or once
    // it has ended.
    uint64_t bytes_made() const { return produced; }
    uint64_t bytes_made_from() const { return plain ? produced : consumed; }
    // The bytes are gzip data (not taken as a plain tar).
    bool is_gzip() const { return !plain && gzip != GZIP_PHASE::DETECT; }
    uint32_t files_unpacked() const { return files; }

    // Asked between blocks of output; null: never stops.
    TAR_TOOLS_STOP stop = nullptr;
    void* stop_user = nullptr;
    // Set before the first byte. Names at the top of the target that the
    // caller keeps for files of its own: an entry whose path reaches one
    // (".installed", "x/../.installed", ".installed/y") is passed over, and
    // listed among the skipped entries.
    std::vector<std::string> kept_names;

private:
    enum class GZIP_PHASE
    {
        DETECT,    // the first two bytes tell gzip from a plain tar
        PLAIN,     // no gzip header: the bytes are the tar
        MEMBER,    // inside a gzip member
        GAP,       // after a member: another one, or trailing bytes to ignore
        TRAILING,  // ignored, as zlib's gzread ignores them
    };
    enum class TAR_PHASE
    {
        HEADER,  // collecting a header block
        RECORD,  // collecting a long name or extended record
        SKIP,    // passing over data nobody unpacks
        DATA,    // writing an entry's data, then passing its padding
        END,     // after the zero block: the rest is ignored
    };

    bool inflate_bytes(const uint8_t* bytes, size_t count);
    bool unpack_fed(const uint8_t* bytes, size_t count);
    bool run_inflate(const uint8_t*& bytes, size_t& count);
    bool start_member(bool first);
    // Collects the two bytes that open a member (or the plain tar) into
    // magic; true once both are there.
    bool gather_magic(const uint8_t*& bytes, size_t& count);
    // The two collected bytes are gzip's.
    bool magic_is_gzip() const;
    // The member's output counted into its own check, and the input bytes
    // inflate took kept for the trailer.
    void note_member_output(const uint8_t* bytes, size_t count);
    void note_consumed(const uint8_t* bytes, size_t count);
    bool member_trailer_matches() const;
    bool end_record();
    bool stopped() const { return stop && stop(stop_user); }
    // Output from anywhere (the plain tar's bytes), and output inflated in
    // place (into the room of an OUTPUT when there is one).
    bool take_output(const uint8_t* bytes, size_t count);
    bool take_inflated(const uint8_t* bytes, size_t count);
    // Counts count more bytes of output against the limit, stop asked
    // first.
    bool count_output(size_t count);
    bool take_tar(const uint8_t* bytes, size_t count);
    bool take_header();
    // The checked path of an entry reaches one of kept_names.
    bool at_kept_name(const char* name) const;
    bool end_entry();
    // The unpacking half fails (the entry being written is closed).
    bool fail(FAILURE why);
    // fail, noting the reason (the first failure's stays).
    bool fail(FAILURE why, const std::string& why_in_words);
    // The inflating half fails (on one thread, the entry is closed too).
    bool fail_inflate(FAILURE why, const std::string& why_in_words = std::string());
    // The reason of a failure of the tar: with "the data is not gzip" in
    // front where the bytes were taken as a plain tar.
    std::string tar_reason(const std::string& what) const;

    // The inflating half.
    void* inflater = nullptr;  // zlib's stream, made at the first gzip member
    std::vector<uint8_t> output;
    OUTPUT* handed_to = nullptr;
    // The unpacking half takes no more (it failed, or the OUTPUT refused
    // room): what still comes is only counted.
    bool output_refused = false;
    FAILURE inflate_failed = FAILURE::NONE;
    std::string inflate_reason;
    // Set before the first byte of output, so the unpacking half may read
    // it: the bytes were taken as a plain tar.
    bool plain = false;
    uint64_t expected_size = 0;
    uint64_t fed = 0;
    uint64_t produced = 0;  // output of inflate (or the plain bytes)
    uint64_t consumed = 0;  // input inflate took
    uint32_t running_crc = 0;
    bool finished = false;
    GZIP_PHASE gzip = GZIP_PHASE::DETECT;
    uint8_t magic[2] = {};
    size_t magic_count = 0;
    // zlib checks a member's header; its CRC-32 and length are checked
    // here (crc32_update is faster than zlib's own): the member's output so
    // far, and the last 8 bytes inflate took, which hold the trailer when
    // the member ends.
    bool member_checked_here = false;
    uint32_t member_crc = 0;
    uint32_t member_size = 0;  // modulo 2^32, as the trailer keeps it
    uint8_t last_input[8] = {};

    // The unpacking half.
    TAR_EXTRACTOR* extractor = nullptr;
    uint32_t files = 0;
    FAILURE failed = FAILURE::NONE;
    std::string reason;
    TAR_PHASE tar = TAR_PHASE::HEADER;
    uint8_t block[TAR_BLOCK_SIZE];
    size_t block_fill = 0;
    uint32_t headers_read = 0;
    // Where the tar is: bytes of it taken so far, the end of the header
    // block being read, and how long the headers read so far say the tar
    // must be (an entry's data cannot run past the end of the archive).
    uint64_t tar_offset = 0;
    uint64_t header_end = 0;
    uint64_t needed_end = 0;
    std::vector<uint8_t> record;
    size_t record_fill = 0;
    uint64_t skip_left = 0;
    uint64_t data_left = 0;
    int entry_fd = -1;
    uint32_t entry_mode = 0;
    std::string entry_path;
    TAR_HEADER record_header = {};
    TAR_PENDING_NAME pending;
    std::vector<SKIPPED_ENTRY> skipped;
    uint32_t skipped_total = 0;
};

// Decompresses the gzip file source into the file target, both in folder;
// a source that is not gzip data is copied as it is. False for a missing
// or equal name, a target that cannot be created or written, damaged or
// truncated gzip data, output beyond TAR_TOOLS_LIMITS, or when stop (asked
// between blocks) says so. The target stays after a failure.
bool ungzip_file(const char* source, const char* target, DISK_MANAGER& folder, TAR_TOOLS_STOP stop = nullptr,
                 void* stop_user = nullptr);
// Compresses the file name of folder into name with ".gz" appended; the
// source stays.
bool gzip_file(const char* name, DISK_MANAGER& folder);

// The part of path before its last '/' or '\' (the path less that last
// character when it ends with one); empty without a separator. The result
// lives in a per-thread buffer that the next call overwrites.
const char* tar_tools_get_dir_part_from_path(const char* path);
// The part of path after its last '/' or '\'; the whole path without one.
const char* tar_tools_get_filename_from_path(const char* path);
// Moves folder along path's '/'-separated components, one leading '/'
// skipped: a ".." followed by '/' moves up; an empty component (two
// separators in a row) is passed over; any other component, the last one
// whatever it is, is entered as a folder (created when missing with
// create), so names the platform refuses (".", a last "..", longer than 255
// bytes) fail their step. A step that fails makes the result false; the
// steps after it are still taken.
bool tar_tools_set_relative_path(DISK_MANAGER& folder, const char* path, uint8_t create);
