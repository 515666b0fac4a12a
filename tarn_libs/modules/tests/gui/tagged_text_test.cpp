// Tagged text: tags stripped in place from the end, and texts split into
// words and tags, including the hostile shapes a server's text can take.
#include "tarn_libs/modules/code/gui/tagged_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // The tags are removed in place, so the text is first copied into a writable, terminated
    // buffer. The returned pointer has to be the buffer itself, and it becomes a std::string
    // before the buffer is destroyed.
    std::string strip(const std::string& text)
    {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        char* result = TAGGED_TEXT::remove_tags_from_text(buffer.data());
        EXPECT_EQ(result, buffer.data());
        return result;
    }

    // A word as "text" or "text@shown:type#value" when it carries a tag.
    std::vector<std::string> words_of(const TAGGED_TEXT& tagged)
    {
        std::vector<std::string> words;
        for (int32_t i = 0; i < tagged.words.count; ++i)
        {
            // The casts here and in tags_of have to match what the lists were filled with; the
            // compiler cannot check them.
            const auto* word = static_cast<const TAGGED_TEXT_WORD*>(tagged.words[i]);
            std::string shown = word->text;
            // The tag pointer is null for a word outside any tag, so it is tested before its
            // fields are read.
            if (word->tag)
                shown += "@" + std::string(word->tag->text) + ":" + word->tag->type + "#" + word->tag->value;
            words.push_back(shown);
        }
        return words;
    }

    // Lists the tag records themselves, including those no word refers to, such as the tag with an
    // empty shown text. A record left empty by an incomplete tag appears as ":#".
    std::vector<std::string> tags_of(const TAGGED_TEXT& tagged)
    {
        std::vector<std::string> tags;
        for (int32_t i = 0; i < tagged.tags.count; ++i)
        {
            const auto* tag = static_cast<const TAGGED_TEXT_TAG*>(tagged.tags[i]);
            tags.push_back(std::string(tag->text) + ":" + tag->type + "#" + tag->value);
        }
        return tags;
    }

    using WORDS = std::vector<std::string>;
}

TEST(TaggedText, RemovingTagsScansFromTheEndAndStopsAtAnIncompleteTag)
{
    // Working from the end explains the mixed rows. In "<a:x#1> <b:y <c:z#3>" the last tag is
    // replaced first, then "<b:y c" turns out to be incomplete and the scan stops, so the first
    // tag is never reached. In "<<a:x#1>:y#2>" the inner tag leaves "<a:y#2>", which the outer <
    // then opens as a new tag. The shortest tag, "<:#>", has four characters, which is why a <
    // among the last three is passed over.
    const struct
    {
        const char* why;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a tag becomes its shown text", "Visit <our site:url#example> now", "Visit our site now"},
        {"an empty shown text leaves nothing", "<:icon#7>", ""},
        {"two tags in a row", "<a:x#1><b:y#2>", "ab"},
        {"a lone < left of the tag stays", "a < b <c:x#1>", "a < b c"},
        {"the right-most < opens no tag: nothing changes", "<c:x#1> and a < bcd", "<c:x#1> and a < bcd"},
        {"a < in the last three characters is never examined", "<c:x#1> and a < b", "c and a < b"},
        {"tags right of an incomplete one are removed, left ones stay", "<a:x#1> <b:y <c:z#3>", "<a:x#1> <b:y c"},
        {"a shown text that opens a tag is read again", "<<a:x#1>:y#2>", "a"},
        {"the first character is examined at length 4", "<:#>", ""},
        {"three characters are too short for a tag", "<:>", "<:>"},
        {"empty", "", ""},
        {"no tags", "plain text", "plain text"},
        {"'#' before ':' is no tag", "<a#b:c> end", "<a#b:c> end"},
        {"Latin-1 and control bytes pass through", "\xA3<5\t:x#y>\n", "\xA3" "5\t\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip(c.text), c.expected) << c.why;
    // Null comes straight back as null, not as an empty text.
    EXPECT_EQ(TAGGED_TEXT::remove_tags_from_text(nullptr), nullptr);
}

TEST(TaggedText, SplitsIntoWordsSeparatorsAndTags)
{
    // Both parts exceed the 255 characters a record holds. The tag's own copy is cut there, while
    // the shown text goes on into a second word of 45 characters, and both words carry the same
    // shortened tag.
    const std::string long_shown(300, 's');
    const std::string long_type(400, 't');
    // A tag does not end a word by itself: text touching it on either side joins its shown text,
    // so "<Ann:player#7>'s" is the single word "Ann's". Spaces outside a tag and line feeds are
    // words of their own, while other control bytes separate words without leaving one.
    const struct
    {
        const char* why;
        std::string text;
        WORDS words;
        WORDS tags;
    } cases[] = {
        {"a space inside the shown text and punctuation against the tag stay in its word",
         "Hello <big world:style_on#bold>, you",
         {"Hello", " ", "big world,@big world:style_on#bold", " ", "you"},
         {"big world:style_on#bold"}},
        {"a tag in a sentence", "Visit <our site:url#example> now",
         {"Visit", " ", "our site@our site:url#example", " ", "now"},
         {"our site:url#example"}},
        {"apostrophe against a tag", "<Ann:player#7>'s turn", {"Ann's@Ann:player#7", " ", "turn"}, {"Ann:player#7"}},
        {"a word open before the tag joins its shown text", "x<a:y#1>", {"xa@a:y#1"}, {"a:y#1"}},
        {"an empty shown text gives no word", "<:icon#7>", {}, {":icon#7"}},
        {"the shown text ends at the first ':'", "<a:b:c#d>", {"a@a:b:c#d"}, {"a:b:c#d"}},
        {"tabs and other control bytes leave no word", "a\tb\x01" "c\rd", {"a", "b", "c", "d"}, {}},
        {"a line feed is a word of its own", "a\nb", {"a", "\n", "b"}, {}},
        {"every space is a word", "a  b ", {"a", " ", " ", "b", " "}, {}},
        {"300 visible characters: 255 then 45", std::string(300, 'w'),
         {std::string(255, 'w'), std::string(45, 'w')}, {}},
        {"an incomplete tag ends the walk, leaving an empty tag record", "one <two three", {"one", " "}, {":#"}},
        {"a word still open at an incomplete tag is kept, without a tag", "a<b:c#d><e", {"ab"}, {"b:c#d", ":#"}},
        {"words closed before an incomplete tag keep theirs", "<b:c#d> x<e",
         {"b@b:c#d", " ", "x"}, {"b:c#d", ":#"}},
        {"tag parts longer than 255 characters are cut to fit their record",
         "<" + long_shown + ":" + long_type + "#v> z",
         {std::string(255, 's') + "@" + std::string(255, 's') + ":" + std::string(255, 't') + "#v",
          std::string(45, 's') + "@" + std::string(255, 's') + ":" + std::string(255, 't') + "#v", " ", "z"},
         {std::string(255, 's') + ":" + std::string(255, 't') + "#v"}},
        {"empty", "", {}, {}},
    };
    for (const auto& c : cases)
    {
        // A new object for each row, so nothing from an earlier split can reach the next one.
        TAGGED_TEXT tagged;
        tagged.set_text(c.text.c_str());
        EXPECT_EQ(words_of(tagged), c.words) << c.why;
        EXPECT_EQ(tags_of(tagged), c.tags) << c.why;
        // Stops the test here on null, because the next check builds a std::string from the
        // pointer.
        ASSERT_NE(tagged.text, nullptr) << c.why;
        EXPECT_EQ(std::string(tagged.text), c.text) << c.why << ": the text is kept as given";
    }
}

TEST(TaggedText, ANewTextReplacesTheSplitAndNullCountsAsEmpty)
{
    TAGGED_TEXT tagged;
    // Before the first set_text the text is null. Afterwards it is not, even when null was passed
    // in, as the end of this test shows.
    EXPECT_EQ(tagged.text, nullptr);
    EXPECT_EQ(tagged.words.count, 0);

    tagged.set_text("first <one:a#b> text");
    // "first", a space, "one", a space and "text".
    EXPECT_EQ(tagged.words.count, 5);
    // The object's own text given back: it is read before being replaced.
    tagged.set_text(tagged.text);
    // The outer parentheses keep the commas of the braced list from being taken as separators
    // between macro arguments.
    EXPECT_EQ(words_of(tagged), (WORDS{"first", " ", "one@one:a#b", " ", "text"}));
    EXPECT_STREQ(tagged.text, "first <one:a#b> text");

    // The earlier words and tags have to be gone, not added to.
    tagged.set_text("<x:y#z>");
    EXPECT_EQ(words_of(tagged), (WORDS{"x@x:y#z"}));
    EXPECT_EQ(tags_of(tagged), (WORDS{"x:y#z"}));

    tagged.set_text(nullptr);
    EXPECT_EQ(tagged.words.count, 0);
    EXPECT_EQ(tagged.tags.count, 0);
    ASSERT_NE(tagged.text, nullptr);
    EXPECT_STREQ(tagged.text, "");
}

TEST(TaggedText, DeleteCallbacksIgnoreNull)
{
    TAGGED_TEXT::delete_tagged_text_word_callback(nullptr);
    TAGGED_TEXT::delete_tagged_text_tag_callback(nullptr);
    // The callback takes over the object and frees it, so it must come from new and may not be
    // used afterwards.
    TAGGED_TEXT::delete_tagged_text_word_callback(new TAGGED_TEXT_WORD);
    TAGGED_TEXT::delete_tagged_text_tag_callback(new TAGGED_TEXT_TAG);
}
