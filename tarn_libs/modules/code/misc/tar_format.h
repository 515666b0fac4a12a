// The tar header block and the checks that every header, extended record
// and entry path of an archive passes before anything is written to disk.
// No input here is trusted: each function bounds what it reads by the
// buffer it is given and reports a malformed field instead of guessing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t TAR_BLOCK_SIZE = 512;
// The longest entry path, so that it fits TAR_FILE::entry_name with its
// terminator; longer names refuse the archive rather than being cut.
constexpr size_t TAR_MAX_PATH = 1023;
// One name of a folder tree on this system.
constexpr size_t TAR_MAX_COMPONENT = 255;
// Components of an entry path below the target folder at any point: each
// folder level holds a descriptor open while an archive is unpacked.
constexpr size_t TAR_MAX_DEPTH = 128;
// An extended (pax) header is read into memory whole.
constexpr uint64_t TAR_MAX_PAX_SIZE = 65536;

// Header field offsets and lengths.
constexpr size_t TAR_NAME_OFFSET = 0, TAR_NAME_LENGTH = 100;
constexpr size_t TAR_MODE_OFFSET = 100, TAR_MODE_LENGTH = 8;
constexpr size_t TAR_SIZE_OFFSET = 124, TAR_SIZE_LENGTH = 12;
constexpr size_t TAR_CHECKSUM_OFFSET = 148, TAR_CHECKSUM_LENGTH = 8;
constexpr size_t TAR_TYPE_OFFSET = 156;
constexpr size_t TAR_MAGIC_OFFSET = 257;
constexpr size_t TAR_PREFIX_OFFSET = 345, TAR_PREFIX_LENGTH = 155;

// What an entry is, from its type flag.
enum class TAR_ENTRY_KIND
{
    FILE,         // '0', NUL, '7': data follows
    FOLDER,       // '5', or a plain file whose name ends with '/'
    LINK,         // '1', '2': refused, a link could point anywhere
    NODE,         // '3', '4', '6': devices and pipes, passed over
    LONG_NAME,    // 'L': the next entry's full path is the data
    PAX,          // 'x': records for the next entry
    METADATA,     // 'g', 'K', 'V': data passed over
    UNSUPPORTED,  // anything else: refused, it cannot be unpacked as GNU tar would
};

struct TAR_HEADER
{
    // The ustar prefix, '/' and the name, or the name alone.
    char name[TAR_PREFIX_LENGTH + 1 + TAR_NAME_LENGTH + 1];
    uint64_t size;  // bytes of data that follow the header
    uint32_t mode;
    char type;
    TAR_ENTRY_KIND kind;
};

enum class TAR_BLOCK_STATUS
{
    HEADER,      // a header that passed every check
    ZERO_BLOCK,  // the end of the archive
    BAD,         // checksum, size or mode that is not what a tar writer makes
};

// Decodes one 512-byte block. Sizes are octal numbers of up to 12 digits
// (base-256 numbers are refused); the checksum must match the block summed
// as unsigned or as signed bytes, as tar writers differ. The prefix field
// is used only under the POSIX magic "ustar\0": older GNU headers keep
// other fields there. Folders, links and nodes carry no data, whatever
// their size field says.
TAR_BLOCK_STATUS tar_decode_header(const uint8_t* block, TAR_HEADER& header);

// An octal field: optional leading spaces, digits, then a NUL, a space or
// the field's end. False for any other character, a base-256 number or a
// value beyond 64 bits.
bool tar_parse_octal(const uint8_t* field, size_t length, uint64_t& value);

// The unsigned sum of the block with the checksum field taken as spaces.
uint32_t tar_header_checksum(const uint8_t* block);

// Records "<length> <key>=<value>\n" of an extended header. The "path"
// and "size" keys are taken for the next entry (has_* say whether they
// were there); other keys are passed over. False for a malformed record, a
// path holding NUL or longer than TAR_MAX_PATH, a size that is not a
// decimal number, or the records of a sparse file ("GNU.sparse.*").
bool tar_parse_pax(const char* data, size_t length, std::string& path, bool& has_path, uint64_t& size,
                   bool& has_size);

// Checks an entry path and writes it out with '\' turned into '/', "."
// components dropped and any trailing '/' removed; ".." components stay,
// each closing the folder before it. False for an absolute path, an empty
// component, a component longer than TAR_MAX_COMPONENT, a ".." that would
// climb above the target folder, a depth beyond TAR_MAX_DEPTH, or a
// path longer than TAR_MAX_PATH. The result may be empty (the target
// folder itself). ends_with_separator tells whether the name ended with '/'.
bool tar_check_entry_path(const char* name, std::string& path, bool& ends_with_separator);
