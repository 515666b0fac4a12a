// The add-on record: its trees, its serialised form and its install folder.
#include "autopatch/shared/code/add_on.h"


#include "tarn_libs/platform/code/data_device.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/image.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    // Versions of the serialised form at which fields were added.
    constexpr uint16_t LINES_AFTER = 1199;
    // Both sides test with "greater than", so 1300 is the first version that carries the size and
    // 1299 does not.
    constexpr uint16_t SIZE_AFTER = 1299;
    // A form at 1599 or below has no child count, so a record read from it ends up without
    // children.
    constexpr uint16_t CHILDREN_AFTER = 1599;
    // The first version with the flag is 1620, the present AUTOPATCH_VERSION; for older forms the
    // reader works the flag out from the version numbers.
    constexpr uint16_t INVALID_AFTER = 1619;

    // Why the last record read on this thread failed: a refused list is
    // explained by record and field.
    thread_local char read_failure[ADD_ON::PATH_SIZE + 160];

    // Copies at most field_size - 1 bytes and then terminates, so a 200-byte text in a 128-byte
    // field leaves 127 bytes and a zero at index 127. Null gives an empty field. field_size must
    // be at least 1, and text must not lie inside field, because memcpy does not allow overlap.
    void copy_cut(char* field, size_t field_size, const char* text)
    {
        const size_t length = text ? strnlen(text, field_size - 1) : 0;
        // The empty literal stands in for null because memcpy must not be given a null pointer,
        // even for a length of 0.
        std::memcpy(field, text ? text : "", length);
        field[length] = '\0';
    }

    // Cuts at 767 bytes, so a stored line still fits the LINE_SIZE buffer that read_record uses
    // when the record is read back.
    std::string cut_line(const char* text)
    {
        return text ? std::string(text, strnlen(text, ADD_ON::LINE_SIZE - 1)) : std::string();
    }

    // Serves bytes already taken from a device, then the rest of that
    // device: the logo's header is checked before the image reads it.
    class PREFIXED_DEVICE final : public DATA_DEVICE
    {
    public:
        // Keeps a pointer and a reference, no copies: the prefix bytes and the device must both
        // outlive this object.
        PREFIXED_DEVICE(const uint8_t* prefix, int64_t prefix_size, const DATA_DEVICE& rest)
            : prefix(prefix), prefix_size(prefix_size), rest(rest)
        {
            // Numbers decoded through this wrapper must use the order of the device the bytes came
            // from.
            byte_order = rest.byte_order;
        }

        // Only forward reading is served: the position is not tracked, seeking does nothing and a
        // write takes no bytes.
        int64_t get_pos() override { return 0; }
        void set_pos(int64_t, uint8_t) override {}
        int64_t write_data_block(const uint8_t*, int64_t) override { return 0; }

        // Reading is const in the interface, which is why served is mutable. With a 4-byte prefix,
        // a first read of 10 takes 4 bytes from the prefix and asks the device for the other 6.
        int64_t read_data_block(uint8_t* data, int64_t size) const override
        {
            // Once the prefix is used up this is 0 and each further read goes wholly to the
            // device.
            const int64_t from_prefix = std::clamp<int64_t>(prefix_size - served, 0, size);
            std::memcpy(data, prefix + served, static_cast<size_t>(from_prefix));
            served += from_prefix;
            if (from_prefix == size)
                return size;
            const int64_t got = rest.read_data_block(data + from_prefix, size - from_prefix);
            // A negative result from the device counts as no bytes, so the caller sees a short
            // count and never a sum reduced below what the prefix gave.
            return from_prefix + std::max<int64_t>(got, 0);
        }

    private:
        const uint8_t* prefix;
        int64_t prefix_size;
        mutable int64_t served = 0;
        const DATA_DEVICE& rest;
    };

    // Keeps a length below zero apart from other failures, so that read_record can name the length
    // in its refusal.
    enum class TEXT_READ
    {
        DONE,
        FAILED,
        BELOW_ZERO
    };

    // A text of a record into its field. The device reads a length below
    // zero as an empty text; in a record no writer makes one, so it is a
    // malformed record and is refused (BELOW_ZERO, length set).
    TEXT_READ read_text(const DATA_DEVICE& device, char* field, int64_t field_size, int32_t& length)
    {
        // Emptied first, so the early returns below leave a terminated string in the field.
        field[0] = '\0';
        uint8_t word[4];
        if (device.read_data_block(word, sizeof word) != static_cast<int64_t>(sizeof word))
        {
            device.error = 1;
            return TEXT_READ::FAILED;
        }
        // The length is put together by hand because its four raw bytes are needed again below. 05
        // 00 00 00 in little-endian order and 00 00 00 05 in big-endian order both give 5.
        const bool little = device.byte_order == BYTEORDER_LITTLE;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t{word[little ? i : 3 - i]} << (8 * i);
        // The sign shows only after this cast: four bytes of FF become -1.
        length = static_cast<int32_t>(bits);
        if (length < 0)
            return TEXT_READ::BELOW_ZERO;
        // The length word has already left the device, so it is put back in front:
        // read_dynamic_text then finds a complete text, length first.
        PREFIXED_DEVICE whole(word, sizeof word, device);
        // The text is read through the wrapper, so the device's own text hooks have to be handed
        // over or they would not take part.
        whole.text_read_callback = device.text_read_callback;
        whole.text_translator = device.text_translator;
        const bool read = whole.read_dynamic_text(field, field_size, 0);
        // The error was noted on the wrapper, which is about to go; the caller looks at the
        // device.
        device.error = whole.error;
        return read ? TEXT_READ::DONE : TEXT_READ::FAILED;
    }

    // Enters the layout folder name of cursor ("client", "skins", a
    // composite's folder). With create, the name is the install's own,
    // claimed by which's rule (DISK_MANAGER::claim_own_folder): a folder
    // there, or a link to one (a person's folder on another disk), is
    // entered; a file holding anything is set aside, anything else (an
    // empty file, a pipe, a link to a file or to nothing) goes, said, and
    // the folder is made. Left there, it failed every install of what goes
    // below it. Without create it is only entered, never made. False with
    // why in problem (the entry and the system's reason) when that cannot
    // be done.
    bool enter_layout_folder(DISK_MANAGER& cursor, OWN_FOLDER which, const char* name, bool create,
                             std::string* problem)
    {
        if (create)
            return cursor.claim_own_folder(which, name, problem);
        // Forgets failures of earlier calls, so the code fetched below can only belong to this
        // attempt.
        DISK_MANAGER::clear_last_failure();
        // Built before the attempt, while the cursor still stands in the containing folder. A null
        // name means the standard name that goes with which.
        const std::string path = cursor.get_path_string(name ? name : DISK_MANAGER::own_folder_name(which));
        std::string why;
        if (cursor.enter_own_folder(which, name, &why))
            return true;
        // For an unmounted folder the explanation from enter_own_folder is passed on as it is;
        // otherwise the message is put together from the path and the system's reason, which is
        // left out when the code is 0.
        if (problem && cursor.own_folder_unmounted(which, name))
            *problem = why;
        else if (problem)
        {
            std::string failed;
            const int32_t refused = DISK_MANAGER::get_last_failure(failed);
            *problem = "the folder " + path + " cannot be entered" +
                       (refused != 0 ? ": " + host::error_text(refused) : std::string());
        }
        return false;
    }
}

// The delete callback makes the children array the owner of its records: clearing it deletes them.
ADD_ON::ADD_ON() : logo(new IMAGE(-1, -1)), children(10, delete_add_on_callback)
{
}

// parent is not in the list, so it keeps its default of null. The logo starts as a new image of
// its own, because sharing the pointer would have both destructors delete it.
ADD_ON::ADD_ON(const ADD_ON& other)
    : version(other.version),
      minimum_version(other.minimum_version),
      type(other.type),
      invalid(other.invalid),
      enabled(other.enabled),
      description_line_count(other.description_line_count),
      description_lines(other.description_lines),
      logo(new IMAGE(-1, -1)),
      size(other.size),
      children(10, delete_add_on_callback)
{
    std::memcpy(path, other.path, sizeof path);
    std::memcpy(title, other.title, sizeof title);
    // A logo without pixels or with an empty side is not copied; the copy then keeps the new image
    // made above.
    if (other.logo->pixels && other.logo->width > 0 && other.logo->height > 0)
    {
        logo->reset(other.logo->width, other.logo->height);
        for (int y = 0; y < logo->height; ++y)
            std::copy(other.logo->row(y), other.logo->row(y) + logo->width, logo->row(y));
    }
    for (int32_t i = 0; i < other.get_child_count(); ++i)
    {
        // This constructor calls itself for the child's whole subtree. The copied child comes back
        // without a parent, so it is linked to this record before it is added.
        ADD_ON* child = new ADD_ON(*other.get_child(i));
        child->parent = this;
        children.add(child);
    }
}

// Clearing the array deletes each child, whose destructor does the same one level down. A child
// must therefore come from new and sit in one parent's list only.
ADD_ON::~ADD_ON()
{
    children.clear();
    delete logo;
}

// The array holds untyped pointers; without the cast back the destructor would not run. Nothing
// but ADD_ON pointers may be put into the array.
void ADD_ON::delete_add_on_callback(void* record)
{
    delete static_cast<ADD_ON*>(record);
}

// The records themselves are deleted, so pointers obtained from get_child must not be used
// afterwards.
void ADD_ON::clear_children()
{
    children.clear();
}

// ---- the serialised form

bool ADD_ON::put_to_data_device(uint16_t data_version, DATA_DEVICE& device) const
{
    // The order of the fields is the format: read_record takes them in exactly this order, and a
    // change here needs the same change there. The first failed write ends the chain, leaving a
    // partial record on the device.
    if (!(device << static_cast<uint16_t>(type & 0xFFFF)) || !(device << version) || !(device << minimum_version) ||
        !(device << enabled) || !device.write_dynamic_text(path) || !device.write_dynamic_text(title))
        return false;
    if (data_version > LINES_AFTER)
    {
        if (!(device << description_line_count))
            return false;
        // A slot that is counted but was never set yields an empty text, so the number of texts
        // written always matches the count just sent.
        for (uint16_t i = 0; i < description_line_count; ++i)
            if (!device.write_dynamic_text(get_description_line(i)))
                return false;
    }
    else if (!device.write_dynamic_text(description_lines.empty() ? "" : description_lines[0].c_str()))
        return false;
    // The logo is part of the form at every version, hence no version test.
    if (!logo->put_to_data_device(device))
        return false;
    if (data_version > SIZE_AFTER && !(device << size))
        return false;
    if (data_version > CHILDREN_AFTER)
    {
        if (!(device << static_cast<uint32_t>(children.count)))
            return false;
        // Children are written depth first, each with its complete subtree before the next one
        // starts.
        for (int32_t i = 0; i < children.count; ++i)
            if (!get_child(i)->put_to_data_device(data_version, device))
                return false;
    }
    // Written after all the children, so a parent's flag follows the flags of its whole subtree.
    if (data_version > INVALID_AFTER && !(device << invalid))
        return false;
    return true;
}

// Starts one budget of 16000 records for the whole tree, the top record included, and clears the
// reason left by an earlier read. On failure the record may be partly overwritten and should be
// discarded.
bool ADD_ON::get_from_data_device(uint16_t data_version, const DATA_DEVICE& device)
{
    read_failure[0] = '\0';
    int32_t nodes_left = MAX_NODES_PER_READ;
    const bool read = read_record(data_version, device, 1, nodes_left);
    // Every other field names itself when it fails.
    if (!read && read_failure[0] == '\0')
        std::snprintf(read_failure, sizeof read_failure, "a logo that cannot be read");
    return read;
}

// Points into this thread's buffer, which the next read on the thread overwrites; copy the text to
// keep it. It is empty after a successful read.
const char* ADD_ON::get_read_failure()
{
    return read_failure;
}

// Returns false so that a caller can refuse in one statement. A parent passes a child's failure up
// without calling this again, so the innermost reason survives. The field text is cut at 127
// characters; with a 127-byte path, the quotes, colon and space that makes 258, which fits the
// 288-byte buffer.
bool ADD_ON::refuse(const char* format, ...) const
{
    char field[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(field, sizeof field, format, arguments);
    va_end(arguments);
    if (path[0])
        std::snprintf(read_failure, sizeof read_failure, "\"%s\": %s", path, field);
    else
        std::snprintf(read_failure, sizeof read_failure, "%s", field);
    return false;
}

// Refusing a leading dot rules out "." and "..", which would lead to the folder itself or its
// parent.
bool ADD_ON::is_safe_path(const char* text)
{
    if (!text || !*text || *text == '.')
        return false;
    // The search stops after 128 bytes, so a text with no terminator in that range is refused
    // without reading further; 127 bytes is the longest name accepted.
    const size_t length = strnlen(text, PATH_SIZE);
    if (length >= PATH_SIZE)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // As plain char, bytes from 0x80 up could be negative and fall below 0x20; unsigned, the
        // bytes of UTF-8 letters pass.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

// The comparison is exact and case-sensitive: "client" matches and "Client" does not.
bool ADD_ON::is_layout_name(const char* text)
{
    static const char* const names[] = {"client", "skins", install_names::RECORD_FILE_NAME,
                                        install_names::RECORD_STAGING_NAME};
    if (!text)
        return false;
    for (const char* name : names)
        if (std::strcmp(text, name) == 0)
            return true;
    return false;
}

// The answer depends on parent, which must be set before asking: a component called "skins" is
// placed in its composite's folder and does not collide with the root's "skins".
bool ADD_ON::has_layout_name() const
{
    return type == ADD_ON_TYPE_MISCELLANEOUS && !parent && is_layout_name(path);
}

std::string ADD_ON::uninstallable_reason() const
{
    if (has_layout_name())
        return "its name \"" + std::string(path) + "\" is reserved for the launcher's own files in the add-ons folder";
    // Only the client has its version in the folder name, so version 0 is no obstacle here for the
    // other types.
    if (type == ADD_ON_TYPE_APPLICATION && version == 0)
        return "the client's folder name cannot carry version 0: " + install_names::client_folder(version) +
               " is no version folder (versions start at 1), and no client would be started from it";
    return "";
}

bool ADD_ON::read_logo(const DATA_DEVICE& device)
{
    // The header is checked before anything is allocated. Sides are the
    // image form's signed 16-bit values: pixels follow only when both are
    // above 0 (a writer never writes a negative side; with one there is no
    // pixel count, so nothing is taken as following). A logo the image
    // cannot hold costs no memory: its pixels are passed over in steps and
    // the record keeps an empty logo. Only bytes missing from the device
    // fail the record, because the fields behind the logo are missing too.
    uint8_t header[5];
    if (device.read_data_block(header, sizeof header) != static_cast<int64_t>(sizeof header))
    {
        device.error = 1;
        return false;
    }
    // Width is at bytes 1 and 2, height at bytes 3 and 4. The bytes 01 00 mean 256 in big-endian
    // order and 1 in little-endian order.
    const bool little = device.byte_order == BYTEORDER_LITTLE;
    auto side = [&](int at) {
        return static_cast<int16_t>(little ? header[at] | header[at + 1] << 8 : header[at] << 8 | header[at + 1]);
    };
    const int16_t w = side(1), h = side(3);
    if (w <= 0 || h <= 0)
    {
        // Also drops a logo the record held before this read.
        logo->reset(0, 0);
        return true;
    }
    // Worked out in 64 bits: two sides of 32767 need 4,294,705,156 bytes, more than a signed
    // 32-bit number can hold.
    const int64_t pixel_bytes = int64_t(w) * h * 4;
    if (w > IMAGE::MAX_WIDTH || h > IMAGE::MAX_HEIGHT || pixel_bytes > DATA_DEVICE::MAX_DATA_LENGTH)
        return skip_logo(device, pixel_bytes);
    // The image expects its form from the first byte, so the five header bytes are served again
    // ahead of the pixels.
    PREFIXED_DEVICE whole(header, sizeof header, device);
    if (logo->get_from_data_device(whole))
        return true;
    device.error = whole.error;
    // The error flag tells the two failures apart: set, the device ran short and the record is
    // lost; clear, reading can go on with the next field.
    if (whole.error)
        return false;
    // The pixels were all there but the image could not take them.
    logo->reset(0, 0);
    return true;
}

// Reads the pixels and drops them, so that the field behind the logo starts at the right byte.
// With 40,000 bytes the steps are 16,384, 16,384 and 7,232.
bool ADD_ON::skip_logo(const DATA_DEVICE& device, int64_t pixel_bytes)
{
    logo->reset(0, 0);
    uint8_t step[16 * 1024];
    for (int64_t left = pixel_bytes; left > 0;)
    {
        const int64_t size = std::min<int64_t>(left, sizeof step);
        // A short count is taken as the end of the data and is not tried again.
        if (device.read_data_block(step, size) != size)
        {
            device.error = 1;
            return false;
        }
        left -= size;
    }
    return true;
}

// Reads one record and, through itself, its subtree, in the order put_to_data_device writes. depth
// is 1 for the top record; nodes_left is shared by reference across the tree, so wide and deep
// trees draw on the same budget.
bool ADD_ON::read_record(uint16_t data_version, const DATA_DEVICE& device, int depth, int32_t& nodes_left)
{
    // Counted before anything is read: the 16001st record brings the counter to -1 and is refused.
    if (--nodes_left < 0)
        return refuse("more than %d records in all", static_cast<int>(MAX_NODES_PER_READ));
    uint16_t wire_type;
    if (!(device >> wire_type) || !(device >> version) || !(device >> minimum_version) || !(device >> enabled))
        return refuse("type, version, minimum version or enabled flag cut short");
    // Checked before the cast, so type only ever takes a named value. This relies on
    // ADD_ON_TYPE_SKIN being the highest; a type added above it must move this limit.
    if (wire_type > ADD_ON_TYPE_SKIN)
        return refuse("type %u is unknown", static_cast<unsigned>(wire_type));
    type = static_cast<ADD_ON_TYPE>(wire_type);

    // The path names a folder and an archive: it must arrive whole and be
    // one plain name, never cut to something else.
    int32_t length;
    if (!(device >> length))
        return refuse("path length cut short");
    if (length <= 0 || length >= PATH_SIZE)
        return refuse("path length %d is outside 1 to %d", static_cast<int>(length), PATH_SIZE - 1);
    // Read into a local buffer first, so the record's path changes only after every check has
    // passed.
    char read_path[PATH_SIZE];
    if (device.read_data_block(reinterpret_cast<uint8_t*>(read_path), length) != length)
    {
        device.error = 1;
        return refuse("path cut short");
    }
    read_path[length] = '\0';
    // A zero byte inside the name shows up as a mismatch: length 8 with a zero at index 3 measures
    // 3 and is refused.
    if (strnlen(read_path, PATH_SIZE) != static_cast<size_t>(length) || !is_safe_path(read_path))
        return refuse("path is not one plain folder name");
    // The extra byte is the terminator. From here on, refusals name the record by this path.
    std::memcpy(path, read_path, static_cast<size_t>(length) + 1);

    int32_t text_length = 0;
    switch (read_text(device, title, TITLE_SIZE, text_length))
    {
    case TEXT_READ::DONE:
        break;
    case TEXT_READ::BELOW_ZERO:
        return refuse("title length %d is below zero", static_cast<int>(text_length));
    case TEXT_READ::FAILED:
        return refuse("title cut short or longer than %d bytes", TITLE_SIZE - 1);
    }

    // A record can be read into more than once; without clearing, the new lines would be added to
    // the old ones.
    description_lines.clear();
    description_line_count = 0;
    char line[LINE_SIZE];
    if (data_version > LINES_AFTER)
    {
        uint16_t count;
        if (!(device >> count))
            return refuse("description line count cut short");
        // The count is unsigned, so only the upper limit needs a test; exactly 256 lines are
        // accepted.
        if (count > MAX_DESCRIPTION_LINES)
            return refuse("%u description lines, more than %d", static_cast<unsigned>(count), MAX_DESCRIPTION_LINES);
        for (uint16_t i = 0; i < count; ++i)
        {
            switch (read_text(device, line, LINE_SIZE, text_length))
            {
            case TEXT_READ::DONE:
                break;
            case TEXT_READ::BELOW_ZERO:
                return refuse("description line %u has the length %d, below zero", static_cast<unsigned>(i + 1),
                              static_cast<int>(text_length));
            case TEXT_READ::FAILED:
                return refuse("description line %u cut short or too long", static_cast<unsigned>(i + 1));
            }
            description_lines.emplace_back(line);
            // Raised with each line, so the count matches the lines held even when a later one
            // fails.
            description_line_count = static_cast<uint16_t>(description_lines.size());
        }
    }
    else
    {
        // Older forms carry a single text without a count. It becomes one line, even when it is
        // empty.
        switch (read_text(device, line, LINE_SIZE, text_length))
        {
        case TEXT_READ::DONE:
            break;
        case TEXT_READ::BELOW_ZERO:
            return refuse("description length %d is below zero", static_cast<int>(text_length));
        case TEXT_READ::FAILED:
            return refuse("description cut short or too long");
        }
        description_lines.emplace_back(line);
        description_line_count = 1;
    }

    // No reason is noted here: get_from_data_device finds the buffer empty and fills in the words
    // about the logo.
    if (!read_logo(device))
        return false;

    // Stays 0 for forms that carry no size, rather than keeping an earlier value.
    size = 0;
    if (data_version > SIZE_AFTER && !(device >> size))
        return refuse("size cut short");

    clear_children();
    if (data_version > CHILDREN_AFTER)
    {
        int32_t count;
        if (!(device >> count))
            return refuse("child count cut short");
        if (count < 0)
            return refuse("child count %d is below zero", static_cast<int>(count));
        // A record at level 16 is accepted as long as it has no children of its own.
        if (count > MAX_CHILDREN || (count > 0 && depth >= MAX_DEPTH))
            return refuse("%d children at level %d (at most %d, and %d levels)", static_cast<int>(count), depth,
                          static_cast<int>(MAX_CHILDREN), MAX_DEPTH);
        for (int32_t i = 0; i < count; ++i)
        {
            ADD_ON* child = new ADD_ON;
            child->parent = this;
            if (!child->read_record(data_version, device, depth + 1, nodes_left))
            {
                // The child is not in the array yet, so it must be deleted here. Siblings already
                // added stay with this record.
                delete child;
                return false;
            }
            // Added only once it has been read completely; from here the array owns it.
            children.add(child);
        }
    }

    if (data_version > INVALID_AFTER)
        return (device >> invalid) || refuse("invalid flag cut short");
    // Version 5 with minimum 3 is valid; version 5 with minimum 6, or version 0 with any minimum,
    // is invalid.
    invalid = !(version != 0 && minimum_version <= version);
    return true;
}

// ---- comparisons and flags

bool ADD_ON::is_equal(const ADD_ON& other) const
{
    // Version and flags are left out, so two versions of one add-on count as equal here; copy
    // pairs children this way.
    return type == other.type && std::strncmp(path, other.path, PATH_SIZE) == 0;
}

// The order of the operands matters: a record without children can equal one that has some, while
// the reverse comparison fails. Versions are not compared.
bool ADD_ON::operator==(const ADD_ON& other) const
{
    if (!is_equal(other) || invalid != other.invalid)
        return false;
    for (int32_t i = 0; i < get_child_count(); ++i)
    {
        bool found = false;
        for (int32_t j = 0; j < other.get_child_count() && !found; ++j)
            found = *get_child(i) == *other.get_child(j);
        if (!found)
            return false;
    }
    return true;
}

// With children, the record's own version is not looked at: one newer child is enough, and a child
// without an equal partner is passed over. Since == includes the invalid flag, children that
// differ in it are not partners.
bool ADD_ON::is_newer_version(const ADD_ON& other) const
{
    if (get_child_count() == 0)
        return version > other.version;
    for (int32_t i = 0; i < get_child_count(); ++i)
    {
        const ADD_ON& mine = *get_child(i);
        for (int32_t j = 0; j < other.get_child_count(); ++j)
        {
            if (mine == *other.get_child(j))
            {
                if (mine.is_newer_version(*other.get_child(j)))
                    return true;
                // Only the first partner counts for this child; the outer loop goes on with the
                // next child.
                break;
            }
        }
    }
    return false;
}

bool ADD_ON::is_valid(uint8_t recursive) const
{
    if (version == 0 || invalid)
        return false;
    if (!recursive)
        return true;
    for (int32_t i = 0; i < get_child_count(); ++i)
        if (!get_child(i)->is_valid(1))
            return false;
    return true;
}

// A composite whose own flag is set still reports false while any descendant is disabled.
bool ADD_ON::get_enabled() const
{
    if (!enabled)
        return false;
    for (int32_t i = 0; i < get_child_count(); ++i)
        if (!get_child(i)->get_enabled())
            return false;
    return true;
}

void ADD_ON::set_enabled(uint8_t value)
{
    enabled = value;
    for (int32_t i = 0; i < get_child_count(); ++i)
        get_child(i)->set_enabled(value);
}

void ADD_ON::set_invalid()
{
    invalid = 1;
    for (int32_t i = 0; i < get_child_count(); ++i)
        get_child(i)->set_invalid();
}

// Works through the invalid flags alone: the enabled flags stay, and nothing on disk is touched
// here.
void ADD_ON::mark_for_redownload()
{
    set_invalid();
}

// Only this record and the outermost ancestor are updated; levels between them keep their flags.
void ADD_ON::set_downloaded()
{
    auto mark = [](ADD_ON& record) {
        record.invalid = 0;
        // Stays true for a record without children, which is therefore enabled. The children's own
        // invalid flags are not changed.
        bool all_enabled = true;
        for (int32_t i = 0; i < record.get_child_count() && all_enabled; ++i)
            all_enabled = record.get_child(i)->get_enabled();
        record.enabled = all_enabled ? 1 : 0;
    };
    // This record comes first, because the ancestor's check reads the enabled flag set here.
    mark(*this);
    if (parent)
        mark(*get_top_level_parent());
}

// ---- the tree

const ADD_ON* ADD_ON::get_top_level_parent() const
{
    const ADD_ON* top = this;
    // Ends at the record without a parent, so the chain of parents must not form a loop.
    while (top->parent)
        top = top->parent;
    return top;
}

ADD_ON* ADD_ON::get_top_level_parent()
{
    ADD_ON* top = this;
    while (top->parent)
        top = top->parent;
    return top;
}

// Looks at the outermost ancestor, so a component at any level below "match3d" counts as well.
bool ADD_ON::requires_3d() const
{
    return std::strcmp(get_top_level_parent()->path, "match3d") == 0;
}

uint32_t ADD_ON::get_file_size() const
{
    uint32_t total = size;
    for (int32_t i = 0; i < get_child_count(); ++i)
        if (const ADD_ON* child = get_child(i))
            total += child->get_file_size();
    return total;
}

// Null only clears the pointer. A former parent's list is not changed here, so the record should
// not already belong to another one.
void ADD_ON::set_parent(ADD_ON* new_parent)
{
    parent = new_parent;
    if (new_parent)
        new_parent->add_child(this);
}

void ADD_ON::add_child(ADD_ON* child)
{
    // A pointer held twice would be deleted twice when the array is cleared.
    if (child && children.find(child) < 0)
        children.add(child);
}

// ---- texts

void ADD_ON::set_path(const char* text)
{
    copy_cut(path, sizeof path, text);
}

void ADD_ON::set_title(const char* text)
{
    copy_cut(title, sizeof title, text);
}

// The line goes into the slot at the present count, replacing a text that set_description_line may
// have put there: with a count of 3, slot 3 is written and the count becomes 4.
void ADD_ON::add_description_line(const char* text)
{
    if (description_line_count >= MAX_DESCRIPTION_LINES)
        return;
    set_description_line(description_line_count, text);
    ++description_line_count;
}

void ADD_ON::set_description_line(uint16_t index, const char* text)
{
    if (index >= MAX_DESCRIPTION_LINES)
        return;
    // Slots skipped over become empty strings: setting index 5 with two slots held makes six, with
    // 2 to 4 empty.
    if (description_lines.size() <= index)
        description_lines.resize(index + 1u);
    description_lines[index] = cut_line(text);
}

// The pointer leads into the stored string and is good only until that slot or the vector changes.
const char* ADD_ON::get_description_line(uint16_t index) const
{
    if (index >= description_line_count)
        return nullptr;
    // The count is a public field: a slot counted but never set is empty.
    return index < description_lines.size() ? description_lines[index].c_str() : "";
}

void ADD_ON::copy(const ADD_ON& other)
{
    if (&other == this)
        return;
    version = other.version;
    minimum_version = other.minimum_version;
    size = other.size;
    std::memcpy(title, other.title, sizeof title);
    std::memcpy(path, other.path, sizeof path);
    description_lines = other.description_lines;
    description_line_count = other.description_line_count;
    // When the other record has no logo, this one keeps its own.
    if (other.logo->width > 0 && other.logo->pixels)
    {
        logo->reset(other.logo->width, other.logo->height);
        for (int y = 0; y < logo->height; ++y)
            std::copy(other.logo->row(y), other.logo->row(y) + logo->width, logo->row(y));
    }
    // Pairs are found with is_equal rather than ==, so a child whose invalid flag differs is still
    // updated. Children without a partner stay as they are, and none are added.
    for (int32_t i = 0; i < get_child_count(); ++i)
        for (int32_t j = 0; j < other.get_child_count(); ++j)
            if (get_child(i)->is_equal(*other.get_child(j)))
                get_child(i)->copy(*other.get_child(j));
}

// ---- install folders

bool ADD_ON::move_to_parent_path(DISK_MANAGER& folder, bool create, char* own_name, std::string* problem) const
{
    // The walk moves a copy; folder is assigned only at the end, so each failure return leaves the
    // caller where it was.
    DISK_MANAGER cursor(folder);
    switch (type)
    {
    case ADD_ON_TYPE_APPLICATION:
    {
        if (!enter_layout_folder(cursor, OWN_FOLDER::CLIENT_VERSIONS, nullptr, create, problem))
            return false;
        // A plain "app" folder inside client would be an install of another
        // layout: never mix versions into it.
        DISK_MANAGER probe(cursor);
        // Tried on a second cursor, because a successful move_down would take the first one out of
        // the client folder.
        if (probe.move_down("app", 0, 0))
        {
            if (problem)
                *problem = std::string(probe.get_path_string(nullptr)) + " is an install of another layout";
            return false;
        }
        // Each version has a folder name of its own, such as "app_7", so several can stand side by
        // side.
        copy_cut(own_name, PATH_SIZE, install_names::client_folder(version).c_str());
        break;
    }
    case ADD_ON_TYPE_SKIN:
        // Made even to look: an empty "skins" is the layout's.
        if (!enter_layout_folder(cursor, OWN_FOLDER::SKINS, nullptr, true, problem))
            return false;
        copy_cut(own_name, PATH_SIZE, path);
        break;
    case ADD_ON_TYPE_MISCELLANEOUS:
    {
        // Returns without filling in problem; the wording for this case comes from
        // uninstallable_reason.
        if (has_layout_name())
            return false;
        // Gathered from the inside out and walked in reverse: for c inside b inside a the list is
        // b, a, the folders entered are a and then b, and own_name receives c.
        std::vector<const ADD_ON*> ancestors;
        for (const ADD_ON* up = parent; up; up = up->parent)
            ancestors.push_back(up);
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        {
            // A composite named like the root's own files has no folder of
            // its own: nothing there is cleared or made for it.
            const bool own = create && !(*it)->has_layout_name();
            if (!enter_layout_folder(cursor, OWN_FOLDER::COMPONENTS, (*it)->path, own, problem))
                return false;
        }
        copy_cut(own_name, PATH_SIZE, path);
        break;
    }
    default:
        return false;
    }
    folder = cursor;
    return true;
}

std::string ADD_ON::versioned_name() const
{
    return std::string(path) + " version " + std::to_string(unsigned{version});
}

const char* ADD_ON::marker_file_name(ADD_ON_TYPE type)
{
    switch (type)
    {
    case ADD_ON_TYPE_APPLICATION:
        return "autopatch.cfg";
    case ADD_ON_TYPE_SKIN:
        return "skin.cfg";
    default:
        return "defaults.cfg";
    }
}

install_names::OWNER ADD_ON::install_owner() const
{
    install_names::OWNER owner;
    owner.type = type;
    owner.version = version;
    owner.path = path;
    // Set for the client alone, the one type whose folder is named after its version.
    owner.versioned = type == ADD_ON_TYPE_APPLICATION;
    owner.marker = marker_file_name(type);
    return owner;
}

// Both steps must succeed before folder moves. For a skin, the first step may make the "skins"
// folder even though create is false.
bool ADD_ON::move_to_path(DISK_MANAGER& folder) const
{
    DISK_MANAGER cursor(folder);
    char own[PATH_SIZE];
    if (!move_to_parent_path(cursor, false, own) || !cursor.move_down(own, 0, 0))
        return false;
    folder = cursor;
    return true;
}
