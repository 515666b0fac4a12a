// TAGGED_TEXT: texts carrying inline tags <shown:type#value>, worked on
// without a text box. remove_tags_from_text puts each tag's shown text in
// its place; an object splits a text into words (with the tag whose shown
// text each word carries) and tags.
//
// The texts come from outside (add-on descriptions from the patch server
// reach a text box): a tag part longer than 255 characters is cut to 255,
// never written past its record. Main thread only; no locks.
//
// The tag's ":" here is the first one after "<"; the text box's own mark-up
// reader takes the last ":" before ">". The two readers differ on purpose.
#pragma once

#include "tarn_libs/platform/code/ptrarray.h"

#include <cstdint>

struct TAGGED_TEXT_TAG
{
    static constexpr int32_t PART_SIZE = 256;

    char text[PART_SIZE] = {};
    char type[PART_SIZE] = {};
    char value[PART_SIZE] = {};
};

struct TAGGED_TEXT_WORD
{
    static constexpr int32_t TEXT_SIZE = 256;

    // At most 255 characters; or a single " " or "\n".
    char text[TEXT_SIZE] = {};
    // The tag whose shown text the word carries, or null; owned by the
    // object's tags.
    TAGGED_TEXT_TAG* tag = nullptr;
};

class TAGGED_TEXT
{
public:
    TAGGED_TEXT();
    virtual ~TAGGED_TEXT();
    TAGGED_TEXT(const TAGGED_TEXT&) = delete;
    TAGGED_TEXT& operator=(const TAGGED_TEXT&) = delete;

    // Replaces the words and tags by those of text (null counts as the empty
    // text); text is kept unchanged, tags included. Splitting stops at the
    // first incomplete tag ("<" without ":", "#" and ">" after it), leaving
    // an empty tag record for it and no words for the rest of the text.
    virtual void set_text(const char* text);

    // Replaces every tag of text by its shown text, in place, scanning from
    // the end; stops at the right-most incomplete tag, leaving the tags to
    // its left. Texts under 4 characters and null come back unchanged.
    static char* remove_tags_from_text(char* text);

    static void delete_tagged_text_word_callback(void* record);
    static void delete_tagged_text_tag_callback(void* record);

    // The last text given to set_text; null before the first. Owned (core
    // allocator).
    char* text = nullptr;
    PTRARRAY words;
    PTRARRAY tags;
};
