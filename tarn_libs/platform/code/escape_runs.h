// Escape runs: how 8-bit text carries characters above 0xFF. The byte 0x01
// opens and closes a run in which every character is a comma and four
// hexadecimal digits (",20AC").
#pragma once

#include <string>
#include <string_view>

// The 16-bit units that text stands for. Outside a run each byte is one
// unit; inside, four hexadecimal digits (either case) make one unit and a
// comma directly behind 0x01 or behind the digits is skipped; a group of
// fewer than four digits is dropped together with the byte that ends it.
std::u16string decode_escape_runs(std::string_view text);
