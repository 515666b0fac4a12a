// Inline tags in texts from the server (add-on descriptions reach the text
// box): any bytes as a text, stripped of its tags in place and split into
// words and tags; the same bytes as a sorted item list and as scrambled
// text. Every record and result must stay inside its buffer.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/gui/tagged_text.h"
#include "tarn_libs/modules/code/string_utilities.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
    void check_terminated(const char* field, size_t size, const char* what)
    {
        if (std::memchr(field, 0, size) == nullptr)
            hx_fuzz::fail("a record field is not terminated inside its buffer", what);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    hx_fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const uint8_t how = input.ConsumeIntegral<uint8_t>();
    // A C text: what follows a zero byte is not part of it.
    const std::string text = input.ConsumeRemainingBytesAsString().c_str();

    std::vector<char> stripped(text.begin(), text.end());
    stripped.push_back(0);
    TAGGED_TEXT::remove_tags_from_text(stripped.data());
    if (std::strlen(stripped.data()) > text.size())
        hx_fuzz::fail("removing tags made the text longer", std::to_string(text.size()));

    TAGGED_TEXT tagged;
    tagged.set_text(text.c_str());
    if (!tagged.text || text != tagged.text)
        hx_fuzz::fail("set_text did not keep the text as given", text);
    // Every byte gives at most one word.
    if (tagged.words.count > static_cast<int32_t>(text.size()) + 1)
        hx_fuzz::fail("more words than bytes", std::to_string(tagged.words.count));
    for (int32_t i = 0; i < tagged.words.count; ++i)
    {
        const auto* word = static_cast<const TAGGED_TEXT_WORD*>(tagged.words[i]);
        check_terminated(word->text, sizeof word->text, "word");
        if (word->text[0] == 0)
            hx_fuzz::fail("an empty word", std::to_string(i));
    }
    for (int32_t i = 0; i < tagged.tags.count; ++i)
    {
        const auto* tag = static_cast<const TAGGED_TEXT_TAG*>(tagged.tags[i]);
        check_terminated(tag->text, sizeof tag->text, "tag text");
        check_terminated(tag->type, sizeof tag->type, "tag type");
        check_terminated(tag->value, sizeof tag->value, "tag value");
    }
    // A second text into the same object replaces the first.
    if (how & 1)
        tagged.set_text(stripped.data());

    auto temp = std::make_unique<TEMP_STRINGS>();
    if (std::strlen(STRING_UTILITIES::get_sorted_item_list(text.c_str(), *temp)) > 255)
        hx_fuzz::fail("a sorted list of 256 characters or more", text);
    const char* key = (how & 2) ? "key" : "";
    if (std::strlen(STRING_UTILITIES::get_decrypted_text(text.c_str(), key, *temp)) > 255)
        hx_fuzz::fail("a decrypted text of 256 characters or more", text);
    const std::string scrambled = STRING_UTILITIES::get_encrypted_text(text.c_str(), key, *temp);
    const std::string head = text.substr(0, 85);
    if (STRING_UTILITIES::get_decrypted_text(scrambled.c_str(), key, *temp) != head)
        hx_fuzz::fail("the scrambler did not round-trip", head);
    return 0;
}
