// CRC-32 as zlib computes it (the gzip and PNG polynomial, reflected, with
// the value inverted before and after): crc32_update(crc32_update(0, a),
// b) equals zlib's crc32 of a followed by b. On processors with carry-less
// multiplication it folds 64 bytes a step, several times faster than zlib's
// tables: a part of an archive is checked as it arrives, and at loopback
// speed the check was a sixth of the client's work.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size);

// Whether crc32_update folds with carry-less multiplication here (for
// tests, which compare both ways).
bool crc32_is_folded();
// Makes crc32_update take zlib's way however the processor is (tests).
void crc32_use_tables_for_tests(bool tables);
