// The alert box's text in lines of its width, and on one line.
#include "host/alert_text.h"

#include <algorithm>

namespace host
{
    namespace
    {
        // Lays out text for the alert box. wrap_alert_text splits the text at its line feeds and
        // hands each piece to wrap_line, which appends to one shared output string, measures words
        // with columns_of and cuts those too long with piece_of. Widths are counted in UTF-8
        // characters but positions and cuts in bytes, so the two must not be mixed.
        // one_line_alert_text works apart from these and takes line ends out instead of adding
        // them.
        size_t columns_of(const std::string& text)
        {
            size_t count = 0;
            for (const char c : text)
                count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return count;
        }

        // The length in bytes of the longest start of word that is at most
        // room characters and ends after a break character; else of the
        // first room characters.
        size_t piece_of(const std::string& word, size_t room)
        {
            size_t characters = 0;
            size_t after_break = 0;
            size_t at = 0;
            for (; at < word.size(); ++at)
            {
                const bool starts_character = (static_cast<unsigned char>(word[at]) & 0xC0) != 0x80;
                // The count is compared before it goes up, so the loop stops at the first byte of
                // the character after the last that fits, not inside a UTF-8 sequence.
                if (starts_character && characters++ == room)
                    break;
                if (word[at] == '/' || word[at] == '?' || word[at] == '&' || word[at] == '-')
                    after_break = at + 1;
            }
            // For "ab/cdef" and room 5 the loop stops at byte 5 with after_break 3, so the piece
            // is "ab/"; without a break character it would be five bytes.
            return after_break > 0 ? after_break : at;
        }

        void wrap_line(const std::string& line, size_t columns, std::string& out)
        {
            size_t width = 0;   // characters on the output line so far
            size_t spaces = 0;  // the spaces before the next word
            size_t at = 0;
            while (at < line.size())
            {
                if (line[at] == ' ')
                {
                    const size_t next = std::min(line.find_first_not_of(' ', at), line.size());
                    spaces += next - at;
                    at = next;
                    continue;
                }
                const size_t end = std::min(line.find(' ', at), line.size());
                std::string word = line.substr(at, end - at);
                at = end;
                size_t length = columns_of(word);
                // With 10 columns, "wonderful" after "hello" needs 5 + 1 + 9 = 15, so it goes to a
                // new line and the space is dropped. At width 0 the else branch runs instead,
                // which keeps a line's leading spaces; trailing ones are never written, as no word
                // follows them.
                if (width > 0 && width + spaces + length > columns)
                {
                    out += '\n';
                    width = 0;
                }
                else
                {
                    out.append(spaces, ' ');
                    width += spaces;
                }
                spaces = 0;
                // The test width < columns keeps columns - width from being zero or wrapping
                // round. piece_of then has room for at least one character, so each round shortens
                // the word and the loop ends.
                while (width + length > columns && width < columns)
                {
                    const size_t bytes = piece_of(word, columns - width);
                    out.append(word, 0, bytes);
                    out += '\n';
                    word.erase(0, bytes);
                    length = columns_of(word);
                    width = 0;
                }
                out += word;
                width += length;
            }
        }
    }

    std::string wrap_alert_text(const std::string& text, size_t columns)
    {
        if (columns == 0)
            return text;
        std::string out;
        size_t start = 0;
        for (;;)
        {
            const size_t end = text.find('\n', start);
            wrap_line(text.substr(start, end == std::string::npos ? std::string::npos : end - start), columns, out);
            if (end == std::string::npos)
                return out;
            out += '\n';
            // After a final line feed start equals text.size(), which find and substr both accept:
            // the last piece is empty and the line end stays.
            start = end + 1;
        }
    }

    std::string one_line_alert_text(const std::string& text)
    {
        const auto is_break = [](char c) { return c == '\n' || c == '\r'; };
        const auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
        std::string out;
        size_t at = 0;
        while (at < text.size())
        {
            if (!is_break(text[at]))
            {
                out += text[at++];
                continue;
            }
            // The blanks before the break, the breaks and the blanks
            // after them: one space between two pieces of text.
            while (!out.empty() && is_blank(out.back()))
                out.pop_back();
            while (at < text.size() && (is_break(text[at]) || is_blank(text[at])))
                ++at;
            // "one \r\n two" becomes "one two"; a break with nothing before or after it leaves no
            // space.
            if (!out.empty() && at < text.size())
                out += ' ';
        }
        return out;
    }
}
