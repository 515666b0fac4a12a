// Benchmarks of the core text layer and strings, each against a reference
// from the standard library measured in the same run; prints the ratios.
#include "hxlibs/hxcore/generic/strings/string.h"
#include "hxlibs/hxcore/generic/strings/string_builder.h"
#include "hxlibs/hxcore/generic/strings/text_utilities.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <string>
#include <string_view>

using HXCORE::STRING;
using HXCORE::TEXT_UTILITIES;

namespace
{
    constexpr size_t MEGABYTE = 1 << 20;

    // 1 MB of words with the pattern only at the very end. Most words hold
    // the needle's first character and some a longer prefix of it, so a
    // search cannot skip ahead with one memchr: every hit must be checked.
    const std::string& text8()
    {
        // The eight words take 43 characters. 24,385 rounds give 1,048,555, one more "nine "
        // reaches the limit of 1,048,560, and "needle" brings the text to 1,048,566, just under 1
        // MB. "needed " is the closest near miss, sharing four characters with the pattern.
        static const std::string text = [] {
            std::string t;
            const char* words[] = {"nine ", "Needs ", "and ", "needed ", "noon ", "Nearby ", "the ", "neon "};
            for (size_t i = 0; t.size() < MEGABYTE - 16; ++i)
                t += words[i % 8];
            t += "needle";
            return t;
        }();
        return text;
    }

    // Widens text8() character by character. The words are plain ASCII, so the pattern stays at
    // the same index and only the storage doubles.
    const std::u16string& text16()
    {
        static const std::u16string text(text8().begin(), text8().end());
        return text;
    }

    // Called after the timed loop, when the iteration count is final; the library turns the total
    // into a rate. The 16-bit benchmarks also pass text8()'s size, so their rate counts
    // characters.
    void set_bytes(benchmark::State& state, size_t bytes)
    {
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    }

    // The only match begins at index 1,048,560, so a search from 0 has to get past the whole text
    // before it succeeds.
    void find_text_8(benchmark::State& state)
    {
        const std::string& t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(TEXT_UTILITIES::find_text(t.data(), static_cast<int32_t>(t.size()), 0, "needle",
                                                               -1, HXCORE::CASE_SENSITIVE));
        set_bytes(state, text8().size());
    }
    // The view refers to text8() without copying it, so the loop times the search alone.
    void find_text_8_reference(benchmark::State& state)
    {
        const std::string_view t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(t.find("needle"));
        set_bytes(state, text8().size());
    }
    void find_text_16(benchmark::State& state)
    {
        const std::u16string& t = text16();
        for (auto _ : state)
            benchmark::DoNotOptimize(TEXT_UTILITIES::find_text(t.data(), static_cast<int32_t>(t.size()), 0, u"needle",
                                                               -1, HXCORE::CASE_SENSITIVE));
        set_bytes(state, text8().size());
    }
    void find_text_16_reference(benchmark::State& state)
    {
        const std::u16string_view t = text16();
        for (auto _ : state)
            benchmark::DoNotOptimize(t.find(u"needle"));
        set_bytes(state, text8().size());
    }
    // The text holds no upper-case "NEEDLE", so the match at the end is found only by ignoring
    // case. "Needs " now shares four characters with the pattern too, which adds near misses that
    // the case-sensitive search does not have.
    void find_text_insensitive_8(benchmark::State& state)
    {
        const std::string& t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(TEXT_UTILITIES::find_text(t.data(), static_cast<int32_t>(t.size()), 0, "NEEDLE",
                                                               -1, HXCORE::CASE_INSENSITIVE));
        set_bytes(state, text8().size());
    }
    // strcasestr is an extension to the C library rather than standard C++. It takes no length and
    // relies on the terminating null, hence c_str() where other references use a view.
    void find_text_insensitive_8_reference(benchmark::State& state)
    {
        const std::string& t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(strcasestr(t.c_str(), "NEEDLE"));
        set_bytes(state, text8().size());
    }
    void hash_8(benchmark::State& state)
    {
        const std::string& t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(TEXT_UTILITIES::get_hash(t.data(), static_cast<int32_t>(t.size())));
        set_bytes(state, text8().size());
    }
    // Only the times are compared: std::hash may use another algorithm, so its values need not
    // agree with those of get_hash.
    void hash_8_reference(benchmark::State& state)
    {
        const std::string_view t = text8();
        for (auto _ : state)
            benchmark::DoNotOptimize(std::hash<std::string_view>{}(t));
        set_bytes(state, text8().size());
    }
    void hash_16(benchmark::State& state)
    {
        const std::u16string& t = text16();
        for (auto _ : state)
            benchmark::DoNotOptimize(TEXT_UTILITIES::get_hash(t.data(), static_cast<int32_t>(t.size())));
        set_bytes(state, text8().size());
    }
    // std::hash of a u16string_view equals that of a u16string with the same characters, so the
    // view stands in for the string without a copy.
    void hash_16_reference(benchmark::State& state)
    {
        const std::u16string_view t = text16();
        for (auto _ : state)
            benchmark::DoNotOptimize(std::hash<std::u16string_view>{}(t));
        set_bytes(state, text8().size());
    }

    // A 200-character log line from six pieces: prefix, time, channel,
    // message, value, source position.
    const char* const PIECES[] = {
        "TRACE: GW01 hxcore ",
        "12/05 09:41 ",
        "[autopatch] ",
        "validating the installed add-ons against the server's list before downloading anything ",
        "count=42 pending=7 rate=1034 ",
        "(autopatch_system.cpp:1287)",
    };

    // Gathers the six pieces in a builder and makes the string once at the end. The builder is new
    // in each iteration, so its setup and release are part of the time.
    void log_line_builder(benchmark::State& state)
    {
        for (auto _ : state)
        {
            HXCORE::STRING_BUILDER builder;
            for (const char* piece : PIECES)
                builder.append(piece);
            benchmark::DoNotOptimize(builder.create_string(HXCORE::COPY_MODE_REFERENCE));
        }
    }
    // The same line made by appending each piece to a STRING. It serves as the reference for
    // log_line_builder, so that ratio compares two ways within this library and not with the
    // standard one.
    void log_line_appends(benchmark::State& state)
    {
        for (auto _ : state)
        {
            STRING line;
            for (const char* piece : PIECES)
                line.append(piece);
            benchmark::DoNotOptimize(line);
        }
    }

    // The original is set up before the loop; each iteration times one copy and its destruction.
    void copy_shared_strings(benchmark::State& state)
    {
        STRING original;
        original.set(PIECES[3]);
        for (auto _ : state)
        {
            STRING copy = original;
            benchmark::DoNotOptimize(copy);
        }
    }
    // The message is widened to 16-bit characters first. A std::u16string does not share its
    // contents, so each copy duplicates all 87 characters, 174 bytes, in storage of its own.
    void copy_shared_strings_reference(benchmark::State& state)
    {
        const std::u16string original(PIECES[3], PIECES[3] + std::char_traits<char>::length(PIECES[3]));
        for (auto _ : state)
        {
            std::u16string copy = original;
            benchmark::DoNotOptimize(copy);
        }
    }
}

// The function's name becomes the benchmark's name, which the pairs in main() must repeat exactly.
// No unit is set on any of these, so both sides of a ratio use the library's default.
BENCHMARK(find_text_8);
BENCHMARK(find_text_8_reference);
BENCHMARK(find_text_16);
BENCHMARK(find_text_16_reference);
BENCHMARK(find_text_insensitive_8);
BENCHMARK(find_text_insensitive_8_reference);
BENCHMARK(hash_8);
BENCHMARK(hash_8_reference);
BENCHMARK(hash_16);
BENCHMARK(hash_16_reference);
BENCHMARK(log_line_builder);
BENCHMARK(log_line_appends);
BENCHMARK(copy_shared_strings);
BENCHMARK(copy_shared_strings_reference);

// text16() is made from text8(), so asking for its size builds both texts.
int main(int argc, char** argv)
{
    // Build the inputs now, outside every timed iteration.
    benchmark::DoNotOptimize(text16().size());
    // A new benchmark needs a registration above and a pair here; without the pair it still runs,
    // but no ratio is printed for it.
    return hx_bench::run(argc, argv,
                         {
                             {"find_text_8", "find_text_8_reference"},
                             {"find_text_16", "find_text_16_reference"},
                             {"find_text_insensitive_8", "find_text_insensitive_8_reference"},
                             {"hash_8", "hash_8_reference"},
                             {"hash_16", "hash_16_reference"},
                             {"log_line_builder", "log_line_appends"},
                             {"copy_shared_strings", "copy_shared_strings_reference"},
                         },
                         5);
}
