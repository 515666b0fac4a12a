// The table of version values in testing/version_values.txt, which the patch
// server's tests read too: what a version an operator or a developer writes
// reads as, the same for both readers. Header-only; test code only.
#pragma once

#include "testing/test_support.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace hx_testing
{
    struct VERSION_VALUE
    {
        std::string value;    // the bytes written after the key's blanks
        uint16_t number = 0;  // what it reads as; 0 when it is refused
        std::string refusal;  // the words every refusal of it holds
        std::string shown;    // the value as a refusal names it, its quotes included
        std::string why;
    };

    // The table's value with each "{N}" spelled out: as bytes (decode,
    // "\xNN" as the byte) or as a line shows it ("\xNN" kept).
    inline std::string spelled_out_version(const std::string& text, bool decode)
    {
        std::string out;
        for (size_t at = 0; at < text.size();)
        {
            const size_t size = text.compare(at, 2, "\\x") == 0 ? 4 : 1;
            std::string unit = text.substr(at, size);
            at += size;
            if (decode && size == 4)
                unit = std::string(1, static_cast<char>(std::strtol(unit.c_str() + 2, nullptr, 16)));
            size_t count = 1;
            if (at < text.size() && text[at] == '{')
            {
                const size_t end = text.find('}', at);
                count = std::strtoul(text.c_str() + at + 1, nullptr, 10);
                at = end + 1;
            }
            for (size_t i = 0; i < count; ++i)
                out += unit;
        }
        return out;
    }

    inline std::vector<VERSION_VALUE> version_values()
    {
        std::vector<VERSION_VALUE> rows;
        std::istringstream table(read_file(source_root() + "/testing/version_values.txt"));
        for (std::string line; std::getline(table, line);)
        {
            if (line.empty() || line[0] == '#')
                continue;
            const size_t first = line.find('\t');
            const size_t second = line.find('\t', first + 1);
            const std::string written = line.substr(0, first);
            const std::string reads_as = line.substr(first + 1, second - first - 1);
            VERSION_VALUE row;
            row.value = spelled_out_version(written, true);
            row.why = line.substr(second + 1);
            if (reads_as.find_first_not_of("0123456789") == std::string::npos)
                row.number = static_cast<uint16_t>(std::stoi(reads_as));
            else
                row.refusal = reads_as;
            const std::string shown = spelled_out_version(written, false);
            const size_t start = row.value.find_first_not_of(" \t");
            const size_t end = row.value.find_last_not_of(" \t");
            const bool too_long = start != std::string::npos && end - start + 1 > 255;
            row.shown = too_long ? "\"" + shown.substr(0, 32) + "\"..." : "\"" + shown + "\"";
            rows.push_back(row);
        }
        return rows;
    }
}
