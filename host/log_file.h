// A program's log file: text appended line by line to one file of bounded
// size. When a write would take the file past its limit, the file becomes
// "<name>.1" (replacing the one before) and a new file is begun, so the
// newest lines are always kept and the two never hold more than twice the
// limit.
//
// Promises: the file is made with mode 0600 and never followed through a
// link. Its name is the program's own: a link, a pipe, socket or device, a
// folder, a file that has another name (a hard link) or one this process
// may not open for writing in its place goes (file_claim_name: a
// link's target and the other name stay as they are, a folder that holds
// anything is moved aside), a new file is begun, and the line that says so
// is kept for the owner (take_cleared); so is the older file's name
// "<name>.1" cleared before the file is set aside. Each
// append is one write of the whole text to the end of the file
// (O_APPEND), so lines of two programs appending at once do not mix. When
// the file cannot be set aside (the older name cannot be cleared, the
// folder is read-only), the lines go on past the limit: the failure is
// kept for the owner to tell once, and setting aside is not tried again
// until the next open. Not thread-safe:
// the owner serialises its calls. Failures are returned as negated errno
// values and leave the object usable (a later append tries again once the
// file could be opened).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host
{
    class LOG_FILE
    {
    public:
        static constexpr uint64_t DEFAULT_LIMIT = uint64_t{1} << 20;

        LOG_FILE() = default;
        ~LOG_FILE();
        LOG_FILE(const LOG_FILE&) = delete;
        LOG_FILE& operator=(const LOG_FILE&) = delete;

        // Opens path (its folder must exist) for appending, creating it.
        // A file already at or past the limit is set aside first. limit 0
        // means DEFAULT_LIMIT.
        int32_t open(const std::string& path, uint64_t limit = 0);
        void close();
        bool is_open() const { return fd >= 0; }
        const std::string& path() const { return file_path; }
        // The file set aside when this one passes its limit.
        std::string older_path() const { return file_path + ".1"; }

        // Appends the bytes as they are.
        int32_t append(const char* text, size_t length);

        // Why the file could not be set aside, once: the negated errno
        // (with the path it concerned), then 0 until it fails after the
        // next open.
        int32_t take_rotation_failure(std::string& path);
        // The limit the file is kept under.
        uint64_t size_limit() const { return limit; }
        // What went from the file's place since the last call, one line
        // each ("deleted <path>: a link to /x stood where the log file
        // goes"), for the owner to write into the log; "" when nothing.
        std::string take_cleared();
        // After a failed open: what stands at the file's name and could not
        // be cleared, in the words of those lines ("a file owned by root,
        // mode 0600, that cannot be opened for writing"); "" otherwise.
        const std::string& in_the_way() const { return in_the_way_words; }

    private:
        // Moves the file aside and opens a new one.
        int32_t rotate();
        int32_t open_file();

        std::string file_path;
        uint64_t limit = DEFAULT_LIMIT;
        // Setting aside failed since the last open: not tried again.
        bool rotation_stuck = false;
        int32_t rotation_failure = 0;
        std::string rotation_failure_path;
        std::string cleared_lines;
        std::string in_the_way_words;
        uint64_t size = 0;
        int fd = -1;
    };

    // The system's text for a negated errno ("Permission denied").
    std::string error_text(int32_t result);

    // How a line shows a control character, the one rule of the log, the
    // console and the error page, so that a path or a server's text can
    // neither make a line of its own nor steer a terminal: every byte
    // below 0x20 but TAB, DEL, and a C1 control in its UTF-8 form (0xC2
    // 0x80 .. 0xC2 0x9F) become one '?'. Everything else, UTF-8 and
    // bytes that are no UTF-8 included, stays as it is. In place; answers
    // the new length (a C1 control's two bytes become one).
    size_t mark_control_characters(char* text, size_t length);
    std::string mark_control_characters(std::string text);
}
