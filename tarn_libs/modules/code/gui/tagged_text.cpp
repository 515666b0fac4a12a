// Tagged text: stripping tags in place, and splitting a text into words and
// tags.
#include "tarn_libs/modules/code/gui/tagged_text.h"

#include "hxlibs/hxcore/generic/memory/memory.h"

#include <cstddef>
#include <cstring>

namespace
{
    // Where the ":", "#" and ">" of a tag opened at "<" lie; false when the
    // tag is incomplete.
    bool find_tag_marks(char* open, char*& colon, char*& hash, char*& close)
    {
        colon = std::strchr(open + 1, ':');
        if (!colon)
            return false;
        hash = std::strchr(colon + 1, '#');
        if (!hash)
            return false;
        close = std::strchr(hash + 1, '>');
        return close != nullptr;
    }

    // Tag parts come from outside: longer ones are cut to fit their record.
    void copy_part(char* target, const char* from, const char* to)
    {
        size_t length = static_cast<size_t>(to - from);
        if (length > TAGGED_TEXT_TAG::PART_SIZE - 1)
            length = TAGGED_TEXT_TAG::PART_SIZE - 1;
        std::memcpy(target, from, length);
        target[length] = 0;
    }

    // Moves the shown text over the "<" and closes the gap up to ">", so
    // that the shown text stands at open followed by the rest of the text.
    // Returns the shown text's length.
    size_t splice_out_tag(char* open, char* colon, char* close)
    {
        const size_t shown = static_cast<size_t>(colon - open - 1);
        std::memmove(open, open + 1, shown);
        std::memmove(open + shown, close + 1, std::strlen(close + 1) + 1);
        return shown;
    }
}

TAGGED_TEXT::TAGGED_TEXT()
    : words(10, delete_tagged_text_word_callback), tags(10, delete_tagged_text_tag_callback)
{
}

TAGGED_TEXT::~TAGGED_TEXT()
{
    HXCORE::MEMORY_LIBC::free(text);
    text = nullptr;
    tags.clear();
    words.clear();
}

void TAGGED_TEXT::delete_tagged_text_word_callback(void* record)
{
    delete static_cast<TAGGED_TEXT_WORD*>(record);
}

void TAGGED_TEXT::delete_tagged_text_tag_callback(void* record)
{
    delete static_cast<TAGGED_TEXT_TAG*>(record);
}

char* TAGGED_TEXT::remove_tags_from_text(char* text)
{
    if (!text)
        return text;
    const size_t length = std::strlen(text);
    if (length < 4)
        return text;
    // From the end, so that a "<" standing alone to the left of the tags
    // ("a < b <c:x#1>") is kept.
    for (ptrdiff_t i = static_cast<ptrdiff_t>(length) - 4; i >= 0;)
    {
        if (text[i] != '<')
        {
            --i;
            continue;
        }
        char *colon, *hash, *close;
        if (!find_tag_marks(text + i, colon, hash, close))
            break;
        splice_out_tag(text + i, colon, close);
        // Index i now holds the shown text's first character, which may open
        // another tag.
    }
    return text;
}

void TAGGED_TEXT::set_text(const char* given)
{
    if (!given)
        given = "";
    tags.clear();
    words.clear();

    // A fresh buffer: given may be this object's own text.
    const size_t length = std::strlen(given);
    char* buffer = static_cast<char*>(HXCORE::MEMORY_LIBC::allocate(length + 1));
    std::memcpy(buffer, given, length + 1);

    TAGGED_TEXT_WORD* word = nullptr;
    size_t word_length = 0;
    TAGGED_TEXT_TAG* last_tag = nullptr;
    ptrdiff_t tag_end = -1;

    auto close_word = [&](ptrdiff_t at) {
        if (!word)
            return;
        word->text[word_length] = 0;
        word->tag = at <= tag_end ? last_tag : nullptr;
        word = nullptr;
        word_length = 0;
    };

    for (ptrdiff_t i = 0;;)
    {
        const unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (word && word_length == TAGGED_TEXT_WORD::TEXT_SIZE - 1)
            close_word(i);

        // A space inside a tag's shown text belongs to the word.
        const bool separator = c <= 32 && !(c == ' ' && i < tag_end);
        if (separator)
        {
            close_word(i);
            if (c == 0)
                break;
            if (c == ' ' || c == '\n')
            {
                auto* gap = new TAGGED_TEXT_WORD;
                gap->text[0] = static_cast<char>(c);
                words.add(gap);
            }
            ++i;
            continue;
        }

        if (c == '<')
        {
            auto* tag = new TAGGED_TEXT_TAG;
            tags.add(tag);
            char *colon, *hash, *close;
            if (!find_tag_marks(buffer + i, colon, hash, close))
            {
                // The open word keeps no tag; the rest of the text gives no
                // words.
                if (word)
                    word->text[word_length] = 0;
                break;
            }
            copy_part(tag->text, buffer + i + 1, colon);
            copy_part(tag->type, colon + 1, hash);
            copy_part(tag->value, hash + 1, close);
            const size_t shown = splice_out_tag(buffer + i, colon, close);
            last_tag = tag;
            tag_end = i + static_cast<ptrdiff_t>(shown);
            // Punctuation written against a tag stays in the tag's word.
            const char after = buffer[tag_end];
            if (after == '.' || after == '\'' || after == ';' || after == ',')
                while (static_cast<unsigned char>(buffer[tag_end]) > 32)
                    ++tag_end;
            continue;
        }

        if (!word)
        {
            word = new TAGGED_TEXT_WORD;
            words.add(word);
        }
        word->text[word_length++] = static_cast<char>(c);
        ++i;
    }

    // The object keeps the text as given, tags included; the records hold
    // the split.
    std::memcpy(buffer, given, length + 1);
    HXCORE::MEMORY_LIBC::free(text);
    text = buffer;
}
