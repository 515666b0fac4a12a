// The text box's mark-up reader on any text (server-sent add-on
// descriptions reach it): every '<' parsed as the layout does, with and
// without password mode, and the text cleaned as the box cleans it. Every
// record stays terminated inside its buffer, every span inside the text,
// and cleaning never lengthens the text.
#include "fuzz/fuzz_support.h"
#include "tarn_libs/modules/code/gui/text_box_markup.h"

#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace
{
    void check_terminated(const char* field, const char* what)
    {
        if (std::memchr(field, 0, TEXT_BOX_TAG::PART_SIZE) == nullptr)
            hx_fuzz::fail("a tag part is not terminated inside its buffer", what);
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
    const std::string text = input.ConsumeRemainingBytesAsString().c_str();
    const auto length = static_cast<int32_t>(text.size());

    bool failed_before = false;
    for (int32_t at = 0; at < length; ++at)
    {
        if (text[at] != '<')
            continue;
        TEXT_BOX_TAG tag;
        text_box_markup::SPAN span;
        const bool complete = text_box_markup::parse_tag(text.c_str(), at, (how & 1) != 0, tag, span);
        if (complete && failed_before)
            hx_fuzz::fail("a complete tag after an incomplete one", text);
        failed_before = failed_before || !complete;
        if (!complete)
            continue;
        if (!(at < span.colon && span.colon < span.hash && span.hash < span.close && span.close < length &&
              span.next <= length && text[span.close] == '>'))
            hx_fuzz::fail("a tag span outside the text or out of order", text);
        check_terminated(tag.shown, "shown");
        check_terminated(tag.type, "type");
        check_terminated(tag.value, "value");
        text_box_markup::kind_of(tag.type);
        text_box_markup::colour_value(tag.value);
        text_box_markup::font_delta(tag.value);
        text_box_markup::style_value(tag.value);
    }

    std::vector<char> cleaned(text.begin(), text.end());
    cleaned.push_back(0);
    text_box_markup::clean_text(cleaned.data(), how & 2, how & 4, how & 8, !(how & 16));
    if (std::strlen(cleaned.data()) > text.size())
        hx_fuzz::fail("cleaning made the text longer", text);
    return 0;
}
