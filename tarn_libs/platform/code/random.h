// Random numbers: a Mersenne Twister (MT19937) generator whose whole state
// is one saveable 32-bit index, the process-wide generator, and random
// passwords.
#pragma once

#include <cstdint>

class RANDOM_SESSION
{
public:
    static constexpr int32_t PAGE_WORDS = 624;

    // Seeded from the calendar time (seconds << 10), position 0.
    RANDOM_SESSION();

    // seed | position: bits 10-31 the seed of the page, bits 0-9 the next
    // word to hand out; all ones once the page is used up.
    int32_t get_random_index() const;
    // Restores a saved index; positions above 623 are limited to 623.
    void set_random_index(int32_t index);

    // a when a equals b (nothing drawn); otherwise min(a, b) + a draw
    // scaled over max - min, so the larger bound is never returned. Spans
    // of 2^30 or more are outside the contract.
    int32_t get_random_number(int32_t a, int32_t b);
    // k * max / 1,000,000 with k in 0 .. 999,999.
    double get_random_double(double max);

private:
    void generate_page(uint32_t page_seed);
    // One tempered 31-bit word; renews the page when it is used up.
    uint32_t draw();
    // 0 .. 999,999 from one draw.
    uint32_t draw_millionths();

    int32_t position = 0;
    uint32_t seed = 0;
    uint32_t state[PAGE_WORDS];
};

// The process-wide generator. It is seeded from the kernel's random source,
// because the key exchange draws its private values from it. Safe to call
// from any thread.
int32_t get_random_index();
void set_random_index(int32_t index);
// 0 for n = 0 (nothing drawn); 0 .. n - 1 for n > 0; n .. -1 for n < 0.
int32_t get_random_number(int32_t n);
int32_t get_random_number(int32_t a, int32_t b);
double get_random_double(double max);
double get_random_double(double low, double high);

enum : uint8_t
{
    PASSWORD_UPPER_ALLOWED = 0x1,
    PASSWORD_UPPER_REQUIRED = 0x2,
    PASSWORD_DIGITS_ALLOWED = 0x4,
    PASSWORD_DIGITS_REQUIRED = 0x8,
    PASSWORD_TO_CLIPBOARD = 0x10
};

// Random letters (and digits, by the flags) of a length from min_length to
// max_length (lowered to 256), drawn from the kernel's random source. The
// text goes to target (at least max_length + 1 bytes) or, when it is null,
// to a per-thread buffer that the next call overwrites. Null for an invalid
// request (min_length 3 or less, min above max, a requirement without its
// permission) or when no random bytes can be had.
char* generate_random_password(int16_t min_length, int16_t max_length, uint8_t flags, char* target);
