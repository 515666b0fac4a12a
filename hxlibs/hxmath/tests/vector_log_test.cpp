// Log output of the float and 32-bit vectors: the exact text, as one new
// node of the log chain.
#include "hxlibs/hxmath/generic/vector3.h"
#include "hxlibs/hxmath/generic/vector4.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using HXMATH::BASEVECTOR4;
using HXMATH::VECTOR3_BASE;

namespace
{
    // Counts the head as well, so a head with nothing appended has length 1. The walk relies on
    // the last node's next being null.
    int chain_length(const HXCORE::LOGGABLE& head)
    {
        int length = 0;
        for (const HXCORE::LOGGABLE* node = &head; node; node = node->next)
            ++length;
        return length;
    }

    TEST(VectorLogOutput, ExactTextAsOneNewNode)
    {
        // Each row wraps its own << call, because the vector types differ and could not share one
        // column. Floats print with six decimals: 1e-7 shows as 0.000000, and -0 keeps its sign.
        const struct
        {
            std::function<HXCORE::LOGGABLE&(HXCORE::LOGGABLE&)> append;
            const char* text;
        } cases[] = {
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << VECTOR3_BASE<float>(1, -2.5f, 0); },
             "<1.000000,-2.500000,0.000000>"},
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << VECTOR3_BASE<float>(1e-7f, -0.0f, 123456.5f); },
             "<0.000000,-0.000000,123456.500000>"},
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << VECTOR3_BASE<int32_t>(1, -2, 3); },
             "<1,-2,3>"},
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << VECTOR3_BASE<int32_t>(INT32_MIN, INT32_MAX, 0); },
             "<-2147483648,2147483647,0>"},
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << BASEVECTOR4<float>(1, 2.5f, -3, 0); },
             "<1.000000,2.500000,-3.000000,0.000000>"},
            {[](HXCORE::LOGGABLE& log) -> HXCORE::LOGGABLE& { return log << BASEVECTOR4<int32_t>(1, -2, 3, 4); },
             "<1,-2,3,4>"},
        };
        for (const auto& c : cases)
        {
            HXCORE::CONSTANT_LOGGABLE_C8 head("vector");
            HXCORE::LOGGABLE& node = c.append(head);
            // The operator returns the node it added, not the head. The length of 2 shows that the
            // whole vector is one node and not one per number or bracket.
            EXPECT_EQ(&node, head.next) << c.text;
            EXPECT_EQ(chain_length(head), 2) << c.text;
            EXPECT_STREQ(node.get_as_c8(), c.text);
        }
    }

    TEST(VectorLogOutput, FollowingValuesGoAfterTheVector)
    {
        HXCORE::CONSTANT_LOGGABLE_C8 head("position");
        // Each << appends to the node the previous one returned, which keeps the values in writing
        // order.
        head << VECTOR3_BASE<int32_t>(4, 5, 6) << 7 << BASEVECTOR4<float>(0, 0, 0, 1);
        // This must stop the test on failure, since the lines below follow three next pointers
        // without checking them.
        ASSERT_EQ(chain_length(head), 4);
        EXPECT_STREQ(head.next->get_as_c8(), "<4,5,6>");
        EXPECT_STREQ(head.next->next->get_as_c8(), "7");
        EXPECT_STREQ(head.next->next->next->get_as_c8(), "<0.000000,0.000000,0.000000,1.000000>");
    }
}
