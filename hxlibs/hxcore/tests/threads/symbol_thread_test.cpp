// Symbols interned from several threads at once: one entry per text.
#include "hxlibs/hxcore/generic/strings/symbol.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using HXCORE::SYMBOL;

TEST(SymbolThreads, ConcurrentInterningGivesOneEntryPerText)
{
    constexpr int NAMES = 500;
    std::vector<std::vector<SYMBOL>> found(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &found] {
            for (int i = 0; i < NAMES; ++i)
            {
                // All four threads build the same 500 texts in the same order, so they compete to
                // create each entry and index i means the same text in each list.
                const std::string name = "concurrent-" + std::to_string(i);
                SYMBOL symbol(name.c_str());
                if (i % 7 == 0)
                    symbol.set_user_data(nullptr);
                // Each thread appends only to its own inner vector, and the outer one is never
                // resized, so no lock is needed.
                found[static_cast<size_t>(t)].push_back(symbol);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < NAMES; ++i)
        for (int t = 1; t < 4; ++t)
            ASSERT_TRUE(found[0][static_cast<size_t>(i)] == found[static_cast<size_t>(t)][static_cast<size_t>(i)]) << i;
}
