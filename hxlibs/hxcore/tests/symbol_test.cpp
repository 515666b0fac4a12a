// Interned symbols: identity across widths, the empty symbol, shared user
// data, bucket chains, ownership of the text.
#include "hxlibs/hxcore/generic/strings/symbol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using HXCORE::BASE_SYMBOL_MANAGER;
using HXCORE::STRING;
using HXCORE::SYMBOL;

namespace
{
    // The tests compare these pointers and do not read through them, so the address of a local int
    // is enough to stand for user data.
    HXCORE::SYMBOL_USER_DATA* data_at(int* address) { return reinterpret_cast<HXCORE::SYMBOL_USER_DATA*>(address); }
}

TEST(Symbol, SameCharactersInEitherWidthAreOneEntry)
{
    const SYMBOL narrow("abc");
    const SYMBOL wide(u"abc");
    STRING buffered;
    buffered.set("abc", -1, HXCORE::COPY_MODE_COPY);
    EXPECT_TRUE(narrow == wide);
    // Building from a STRING is a third way in, beside the two literal widths, and must lead to
    // the same entry.
    EXPECT_TRUE(narrow == SYMBOL(buffered));
    EXPECT_FALSE(narrow == SYMBOL("ABC")) << "case matters";
    EXPECT_TRUE(static_cast<const STRING&>(narrow).equals("abc"));
}

TEST(Symbol, EmptyTextIsTheEmptySymbol)
{
    EXPECT_TRUE(SYMBOL() == SYMBOL(""));
    EXPECT_TRUE(SYMBOL() == SYMBOL(u""));
    EXPECT_TRUE(SYMBOL().is_empty());
    // The cast names the 8-bit constructor, since a bare nullptr would not tell which width is
    // meant. A null pointer counts as empty text.
    EXPECT_TRUE(SYMBOL(static_cast<const char*>(nullptr)).is_empty());
    EXPECT_FALSE(SYMBOL("x").is_empty());
}

TEST(Symbol, UserDataIsSharedAndKeptByLaterInterning)
{
    int marker = 0;
    SYMBOL first("symbol-with-data");
    first.set_user_data(data_at(&marker));
    EXPECT_EQ(SYMBOL(u"symbol-with-data").get_user_data(), data_at(&marker));
    EXPECT_EQ(SYMBOL("symbol-with-data").get_user_data(), data_at(&marker)) << "interning again keeps the data";
    EXPECT_EQ(SYMBOL("symbol-without-data").get_user_data(), nullptr);
}

TEST(Symbol, OrderIsTheCaseSensitiveOrderOfTheTexts)
{
    // Character values decide: 'B' is 66 and 'a' is 97. An order that ignored case would put "a"
    // first.
    EXPECT_TRUE(SYMBOL("B") < SYMBOL("a")) << "'B' sorts before 'a'";
    EXPECT_FALSE(SYMBOL("a") < SYMBOL("a"));
    EXPECT_TRUE(SYMBOL("abc") < SYMBOL(u"abd"));
}

TEST(Symbol, TextsSharingABucketAreBothFoundLastInternedFirst)
{
    // Two names whose hashes fall into the same of the 15393 buckets.
    const uint32_t buckets = BASE_SYMBOL_MANAGER::BUCKET_COUNT;
    std::string a, b;
    {
        std::vector<std::string> owner(buckets, std::string());
        // The loop must end: with 15393 buckets, the 15394th distinct name at the latest lands in
        // a bucket that already has an owner. An empty owner string marks a free bucket, which
        // works because each name starts with "name".
        for (int i = 0; b.empty(); ++i)
        {
            const std::string name = "name" + std::to_string(i);
            const uint32_t bucket = HXCORE::TEXT_UTILITIES_BASE::get_hash(name.c_str(), -1) % buckets;
            if (owner[bucket].empty())
                owner[bucket] = name;
            else
            {
                a = owner[bucket];
                b = name;
            }
        }
    }
    // A separate manager keeps names interned by other tests out of this chain, so the positions
    // checked below do not depend on the order in which tests run.
    BASE_SYMBOL_MANAGER manager;
    const SYMBOL first(a.c_str(), &manager);
    const SYMBOL second(b.c_str(), &manager);
    EXPECT_FALSE(first == second);
    // The older name sits behind the newer one, so this lookup has to compare texts and follow the
    // chain past the head.
    EXPECT_TRUE(SYMBOL(a.c_str(), &manager) == first);
    EXPECT_TRUE(SYMBOL(b.c_str(), &manager) == second);

    // One hash is enough to find the chain, because a and b were picked for having the same
    // remainder.
    const int32_t bucket = static_cast<int32_t>(HXCORE::TEXT_UTILITIES_BASE::get_hash(a.c_str(), -1) % buckets);
    const BASE_SYMBOL_MANAGER::ENTRY* head = manager.get_table().first_in_bucket(bucket);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->key.equals(b.c_str())) << "the last interned heads the bucket";
    ASSERT_NE(head->next, nullptr);
    EXPECT_TRUE(head->next->key.equals(a.c_str()));
}

TEST(Symbol, ANewEntryKeepsItsOwnCopyOfTheText)
{
    char name[32];
    std::strcpy(name, "transient-name");
    const SYMBOL symbol(name);
    // Both texts are 14 characters long, so the terminator stays in place and a symbol still
    // pointing at the buffer would read the new text.
    std::strcpy(name, "overwritten!!!");
    EXPECT_TRUE(static_cast<const STRING&>(symbol).equals("transient-name"))
        << "the caller's buffer may change or go away";
    EXPECT_TRUE(SYMBOL("transient-name") == symbol);

    // The text outlives the string that refers to it (the string reads it
    // when it goes).
    char other[16];
    STRING referenced;
    std::strcpy(other, "by-reference");
    referenced.set(other, -1, HXCORE::COPY_MODE_REFERENCE);
    const SYMBOL from_string(referenced);
    std::strcpy(other, "changed");
    EXPECT_TRUE(static_cast<const STRING&>(from_string).equals("by-reference"));
}
