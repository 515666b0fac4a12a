// MT19937 pages handed out from the top down, and the process-wide
// generator. Random passwords are in random_password.cpp.
#include "tarn_libs/platform/code/random.h"

#include "host/entropy.h"
#include "tarn_libs/platform/code/platform.h"

#include <ctime>
#include <mutex>

namespace
{
    constexpr int MT_SHIFT = 397;
    constexpr uint32_t MT_MATRIX = 0x9908B0DFu;
    constexpr uint32_t POSITION_BITS = 0x3FFu;

    uint32_t temper(uint32_t y)
    {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
}

RANDOM_SESSION::RANDOM_SESSION()
{
    // The original kept the seconds shifted into 32 bits.
    seed = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) << 10);
    position = 0;
    generate_page(seed);
}

void RANDOM_SESSION::generate_page(uint32_t page_seed)
{
    // The standard seeding, all arithmetic modulo 2^32.
    state[0] = page_seed;
    for (uint32_t i = 1; i < PAGE_WORDS; ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;

    // One standard generation step over the whole page.
    for (int i = 0; i < PAGE_WORDS; ++i)
    {
        const uint32_t y = (state[i] & 0x80000000u) | (state[(i + 1) % PAGE_WORDS] & 0x7FFFFFFFu);
        state[i] = state[(i + MT_SHIFT) % PAGE_WORDS] ^ (y >> 1) ^ ((y & 1u) ? MT_MATRIX : 0u);
    }
}

uint32_t RANDOM_SESSION::draw()
{
    if (position < 0)
    {
        seed = state[MT_SHIFT] & ~POSITION_BITS;
        position = PAGE_WORDS - 1;
        generate_page(seed);
    }
    const uint32_t y = state[position];
    --position;
    // Keeps the low 31 bits (the published 31-bit variant shifts instead).
    return temper(y) & 0x7FFFFFFFu;
}

uint32_t RANDOM_SESSION::draw_millionths()
{
    return static_cast<uint32_t>((uint64_t(draw()) * 2000000u) >> 32);
}

int32_t RANDOM_SESSION::get_random_index() const
{
    return static_cast<int32_t>(seed | static_cast<uint32_t>(position));
}

void RANDOM_SESSION::set_random_index(int32_t index)
{
    const uint32_t bits = static_cast<uint32_t>(index);
    seed = bits & ~POSITION_BITS;
    const int32_t wanted = static_cast<int32_t>(bits & POSITION_BITS);
    position = wanted > PAGE_WORDS - 1 ? PAGE_WORDS - 1 : wanted;
    generate_page(seed);
}

int32_t RANDOM_SESSION::get_random_number(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    const int32_t low = a < b ? a : b;
    const int32_t high = a < b ? b : a;
    // The span doubled as a signed 32-bit factor: floor(span * y / 2^31).
    // Beyond 2^30 it wraps (outside the contract) but stays defined.
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    const int32_t factor = static_cast<int32_t>(span * 2u);
    const int64_t product = int64_t(factor) * int64_t(draw());
    const uint32_t offset = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
    return static_cast<int32_t>(static_cast<uint32_t>(low) + offset);
}

double RANDOM_SESSION::get_random_double(double max)
{
    return (double(draw_millionths()) * max) / 1000000.0;
}

namespace
{
    struct GLOBAL_GENERATOR
    {
        std::mutex lock;
        RANDOM_SESSION session;

        GLOBAL_GENERATOR()
        {
            // Not the calendar time: the key exchange draws private values
            // here, and a time seed lets anyone who knows the start time
            // replay them.
            uint32_t seed = 0;
            if (host::fill_random_bytes(&seed, sizeof seed))
                session.set_random_index(static_cast<int32_t>(seed & ~POSITION_BITS));
        }
    };

    GLOBAL_GENERATOR& global()
    {
        static GLOBAL_GENERATOR generator;
        return generator;
    }
}

int32_t get_random_index()
{
    GLOBAL_GENERATOR& generator = global();
    std::lock_guard<std::mutex> hold(generator.lock);
    return generator.session.get_random_index();
}

void set_random_index(int32_t index)
{
    GLOBAL_GENERATOR& generator = global();
    std::lock_guard<std::mutex> hold(generator.lock);
    generator.session.set_random_index(index);
}

int32_t get_random_number(int32_t n)
{
    if (n == 0)
        return 0;
    return n > 0 ? get_random_number(0, n) : get_random_number(n, 0);
}

int32_t get_random_number(int32_t a, int32_t b)
{
    GLOBAL_GENERATOR& generator = global();
    std::lock_guard<std::mutex> hold(generator.lock);
    return generator.session.get_random_number(a, b);
}

double get_random_double(double max)
{
    GLOBAL_GENERATOR& generator = global();
    std::lock_guard<std::mutex> hold(generator.lock);
    return generator.session.get_random_double(max);
}

double get_random_double(double low, double high)
{
    GLOBAL_GENERATOR& generator = global();
    std::lock_guard<std::mutex> hold(generator.lock);
    // The same draw as get_random_double(1,000,000) gives k.
    const double k = generator.session.get_random_double(1000000.0);
    return low + (high - low) * k / 1000000.0;
}
