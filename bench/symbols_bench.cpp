// Interning 100k distinct names and looking them up again, against a
// standard hash set of strings.
#include "bench/ratio_reporter.h"
#include "hxlibs/hxcore/generic/strings/symbol.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace
{
    // Built on the first call and kept for the whole run; returning a reference lets every
    // benchmark use the same strings without copying them.
    const std::vector<std::string>& names()
    {
        // i = 2 gives "add_ons/skin_15838.cfg". The largest product, 99,999 * 7919 = 791,892,081,
        // still fits in an int, and different i give different names.
        static const std::vector<std::string> list = [] {
            std::vector<std::string> v;
            for (int i = 0; i < 100000; ++i)
                v.push_back("add_ons/skin_" + std::to_string(i * 7919) + ".cfg");
            return v;
        }();
        return list;
    }

    // The table's construction and destruction fall inside the timed loop, as they do for the set
    // in the reference.
    void intern_100k(benchmark::State& state)
    {
        for (auto _ : state)
        {
            HXCORE::BASE_SYMBOL_MANAGER manager;  // a fresh table each time
            for (const std::string& name : names())
                benchmark::DoNotOptimize(HXCORE::SYMBOL(name.c_str(), &manager));
        }
    }
    void intern_100k_reference(benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::unordered_set<std::string> set;
            for (const std::string& name : names())
                benchmark::DoNotOptimize(set.insert(name));
        }
    }

    // The table is filled before the timed loop, so the loop only meets names that are already
    // interned.
    void look_up_100k(benchmark::State& state)
    {
        HXCORE::BASE_SYMBOL_MANAGER manager;
        for (const std::string& name : names())
            HXCORE::SYMBOL(name.c_str(), &manager);
        for (auto _ : state)
            for (const std::string& name : names())
                benchmark::DoNotOptimize(HXCORE::SYMBOL(name.c_str(), &manager));
    }
    void look_up_100k_reference(benchmark::State& state)
    {
        std::unordered_set<std::string> set(names().begin(), names().end());
        for (auto _ : state)
            for (const std::string& name : names())
                benchmark::DoNotOptimize(set.find(name));
    }
}

// Both sides of a pair need the same unit, because the reporter divides times already converted to
// it.
BENCHMARK(intern_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(intern_100k_reference)->Unit(benchmark::kMillisecond);
BENCHMARK(look_up_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(look_up_100k_reference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Build the names now, so that no timed iteration pays for them.
    benchmark::DoNotOptimize(names().size());
    // Ours comes first in each pair: 20 ms against 40 ms prints 0.5. The strings must match the
    // registered function names, as a pair with an unknown name is left out without a message.
    return hx_bench::run(argc, argv,
                         {
                             {"intern_100k", "intern_100k_reference"},
                             {"look_up_100k", "look_up_100k_reference"},
                         },
                         5);
}
