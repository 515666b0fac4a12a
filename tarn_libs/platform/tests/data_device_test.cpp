// DATA_DEVICE: exact bytes in each byte order, texts, failures on short
// input and lengths from outside that must not drive allocation.
#include "tarn_libs/platform/code/data_device.h"

#include "testing/memory_device.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using hx_testing::hex_bytes;
using hx_testing::to_hex;

// True when the expression compiles, which lets a missing operator be checked at build time
// without breaking the build.
template <class T>
concept WRITABLE = requires(DATA_DEVICE& d, T v) { d << v; };
// The device is const here, so reading must be possible through a const reference.
template <class T>
concept READABLE = requires(const DATA_DEVICE& d, T& v) { d >> v; };
// Guards the negative check below: concepts that rejected everything would satisfy that one as
// well.
static_assert(WRITABLE<int32_t> && READABLE<uint16_t>);
static_assert(!WRITABLE<long> && !WRITABLE<unsigned long> && !READABLE<long> && !READABLE<unsigned long>,
              "a 64-bit long must not reach a device");

TEST(DataDevice, NewDeviceWritesTheProgramOrder)
{
    MEMORY_DEVICE device;
    // The order is not passed in, so this is the default that files written by the program depend
    // on.
    EXPECT_EQ(device.byte_order, BYTEORDER_BIG);
    EXPECT_TRUE(device << int32_t{0x01020304});
    EXPECT_EQ(to_hex(device.bytes), "01 02 03 04");
}

// Texts are written as a four-byte length and the characters without a terminator. Strings are
// written as a count of 16-bit units followed by the units, each in the device's order, so U+20AC
// gives ac20 in little-endian and 20ac in big-endian. A null text and an empty string both come
// out as a zero length.
TEST(DataDevice, ValuesHaveTheSameBytesInEachOrderOnAnyHost)
{
    // Any order but 0 is big-endian on this host, as on the original's.
    struct CASE
    {
        BYTEORDER_TYPE order;
        std::function<void(DATA_DEVICE&)> write;
        // Digits may be grouped with spaces to set the length apart from the content.
        const char* hex;
    } cases[] = {
        {BYTEORDER_LITTLE, [](DATA_DEVICE& d) { d << int16_t{0x1234}; }, "3412"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d << int16_t{0x1234}; }, "1234"},
        {BYTEORDER_TYPE(2), [](DATA_DEVICE& d) { d << int16_t{0x1234}; }, "1234"},
        {BYTEORDER_LITTLE, [](DATA_DEVICE& d) { d << int32_t{-2}; }, "feffffff"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d << uint32_t{0x89ABCDEF}; }, "89abcdef"},
        {BYTEORDER_TYPE(2), [](DATA_DEVICE& d) { d << uint32_t{0x89ABCDEF}; }, "89abcdef"},
        {BYTEORDER_LITTLE, [](DATA_DEVICE& d) { d << uint8_t{0xAB}; }, "ab"},
        {BYTEORDER_LITTLE, [](DATA_DEVICE& d) { d.write_dynamic_text("ab"); }, "02000000 6162"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d.write_dynamic_text("ab"); }, "00000002 6162"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d.write_dynamic_text(nullptr); }, "00000000"},
        {BYTEORDER_LITTLE, [](DATA_DEVICE& d) { d << HXCORE::STRING().set(u"A\u20AC"); }, "02000000 4100 ac20"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d << HXCORE::STRING().set(u"A\u20AC"); }, "00000002 0041 20ac"},
        {BYTEORDER_TYPE(2), [](DATA_DEVICE& d) { d << HXCORE::STRING().set(u"A\u20AC"); }, "00000002 0041 20ac"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d << HXCORE::STRING().set("\xE9", -1, HXCORE::COPY_MODE_REFERENCE); },
         "00000001 00e9"},
        {BYTEORDER_BIG, [](DATA_DEVICE& d) { d << HXCORE::STRING(); }, "00000000"},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device({}, c.order);
        c.write(device);
        // The expected digits are turned into bytes and back, so both sides are formatted alike
        // and the grouping in the table does not matter.
        EXPECT_EQ(to_hex(device.bytes), to_hex(hex_bytes(c.hex))) << "order " << c.order << " " << c.hex;
        EXPECT_EQ(device.error, 0);
    }
}

TEST(DataDevice, ReadsBackWhatItWrote)
{
    for (BYTEORDER_TYPE order : {BYTEORDER_LITTLE, BYTEORDER_BIG, BYTEORDER_TYPE(2)})
    {
        MEMORY_DEVICE device({}, order);
        // Negative and top-bit-set values would show a wrong sign extension or a lost high byte on
        // the way back.
        device << int16_t{-300};
        device << uint16_t{0xFEDC};
        device << int32_t{-70000};
        device << uint32_t{0xFFFFFFFF};
        device << char{'x'};
        device.write_dynamic_text("hello");
        // Reading and writing share one position, so go back to the start first.
        device.set_pos(0, 0);
        int16_t a = 0;
        uint16_t b = 0;
        int32_t c = 0;
        uint32_t d = 0;
        char e = 0;
        char* text = nullptr;
        // The operands run from left to right and must follow the order of the writes, because the
        // stream carries no type marks.
        EXPECT_TRUE(device >> a && device >> b && device >> c && device >> d && device >> e);
        EXPECT_TRUE(device.read_dynamic_text(text, 0));
        // This form of the read allocates the text and leaves it to the caller to release.
        std::unique_ptr<char[]> owned(text);
        EXPECT_EQ(a, -300);
        EXPECT_EQ(b, 0xFEDC);
        EXPECT_EQ(c, -70000);
        EXPECT_EQ(d, 0xFFFFFFFFu);
        EXPECT_EQ(e, 'x');
        EXPECT_STREQ(text, "hello");
    }
}

TEST(DataDevice, LongTextIntoShortBufferKeepsItsStartAndSkipsTheRest)
{
    // A length of 10, ten letters, and then a separate value of 7 that shows where the read
    // stopped.
    MEMORY_DEVICE device(hex_bytes("0000000a") + "abcdefghij" + hex_bytes("00000007"));
    // Filled beforehand so that a missing terminator or an untouched byte would be noticed.
    char buffer[5] = "zzzz";
    EXPECT_TRUE(device.read_dynamic_text(buffer, sizeof buffer, 0));
    // Five bytes hold four letters and the terminator.
    EXPECT_STREQ(buffer, "abcd");
    // 4 bytes of length plus all 10 of text: the part that did not fit is skipped too, otherwise
    // the next value would be read from "efgh".
    EXPECT_EQ(device.get_pos(), 14);
    int32_t next = 0;
    EXPECT_TRUE(device >> next);
    EXPECT_EQ(next, 7);
}

TEST(DataDevice, EmptyTextReadsAsNullOrEmptyBuffer)
{
    // Two zero lengths, one for each form of the read.
    MEMORY_DEVICE device(hex_bytes("00000000 00000000"));
    // Starts as some non-null address, so the null checked below can only have come from the call.
    char* text = reinterpret_cast<char*>(&device);
    EXPECT_TRUE(device.read_dynamic_text(text, 0));
    EXPECT_EQ(text, nullptr);
    char buffer[4] = "zzz";
    EXPECT_TRUE(device.read_dynamic_text(buffer, sizeof buffer, 0));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(device.error, 0);
}

TEST(DataDevice, ShortInputFailsWithErrorInsteadOfReadingGarbage)
{
    // Each case supplies fewer bytes than its read asks for, and both signals are checked: the
    // false result and the error flag.
    struct CASE
    {
        const char* why;
        const char* hex;
        std::function<bool(MEMORY_DEVICE&)> read;
    } cases[] = {
        {"int32 with 3 bytes", "010203", [](MEMORY_DEVICE& d) { int32_t v = 0; return d >> v; }},
        {"int16 with 1 byte", "01", [](MEMORY_DEVICE& d) { int16_t v = 0; return d >> v; }},
        {"byte from nothing", "", [](MEMORY_DEVICE& d) { uint8_t v = 0; return d >> v; }},
        {"text cut short", "0000000a 61626364",
         [](MEMORY_DEVICE& d) {
             char* text = nullptr;
             const bool ok = d.read_dynamic_text(text, 0);
             // A partly read text must not be handed out, as the caller would have no use for it
             // and might not release it.
             EXPECT_EQ(text, nullptr);
             return ok;
         }},
        {"length cut short", "0000",
         [](MEMORY_DEVICE& d) {
             char* text = nullptr;
             return d.read_dynamic_text(text, 0);
         }},
        {"buffer text whose tail is missing", "0000000a 6162636465",
         [](MEMORY_DEVICE& d) {
             // Room for three letters, which do arrive. The read still fails because the skipped
             // tail should bring the total to ten and only five letters are there.
             char buffer[4];
             return d.read_dynamic_text(buffer, sizeof buffer, 0);
         }},
        {"buffer text cut inside the kept part", "0000000a 61",
         [](MEMORY_DEVICE& d) {
             // Up to seven letters would fit but one arrives. The buffer must still be terminated
             // after what was read.
             char buffer[8];
             const bool ok = d.read_dynamic_text(buffer, sizeof buffer, 0);
             EXPECT_STREQ(buffer, "a");
             return ok;
         }},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device(hex_bytes(c.hex));
        EXPECT_FALSE(c.read(device)) << c.why;
        EXPECT_EQ(device.error, 1) << c.why;
    }
}

TEST(DataDevice, ClaimedLengthDoesNotDriveAllocation)
{
    // Just under the cap: the reader may only ask for what arrives.
    MEMORY_DEVICE near_cap(hex_bytes("03ffffff") + "only ten b");
    char* text = nullptr;
    // The length claims 67108863 bytes and ten follow.
    EXPECT_FALSE(near_cap.read_dynamic_text(text, 0));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(near_cap.error, 1);
    // Requests stay at 64 KiB or less, so memory use follows the data received and not the length
    // claimed.
    EXPECT_LE(near_cap.largest_request, 64 * 1024);

    // Above the cap: refused before any byte of the text is read.
    for (const char* length : {"04000001", "7fffffff"})
    {
        MEMORY_DEVICE huge(hex_bytes(length) + "abc");
        char buffer[8];
        EXPECT_FALSE(huge.read_dynamic_text(text, 0)) << length;
        EXPECT_EQ(huge.error, 1);
        // Start over at the length, so that the buffer form is held to the same cap.
        huge.set_pos(0, 0);
        EXPECT_FALSE(huge.read_dynamic_text(buffer, sizeof buffer, 0)) << length;
        EXPECT_EQ(huge.error, 1);
        // Only the four length bytes have been consumed.
        EXPECT_EQ(huge.get_pos(), 4);
    }
}

TEST(DataDevice, LargeTextArrivesWhole)
{
    // Well beyond the 64 KiB request limit, so the text has to be put together from several
    // pieces.
    std::string big(300000, 'q');
    // One odd letter away from the ends; in a text of equal letters, pieces that were swapped or
    // repeated would go unnoticed.
    big[123456] = 'x';
    MEMORY_DEVICE device;
    EXPECT_TRUE(device.write_dynamic_text(big.c_str()));
    device.set_pos(0, 0);
    char* text = nullptr;
    EXPECT_TRUE(device.read_dynamic_text(text, 0));
    std::unique_ptr<char[]> owned(text);
    EXPECT_EQ(std::string(text), big);
}

TEST(DataDevice, ErrorFollowsTheLastOperation)
{
    MEMORY_DEVICE device(hex_bytes("0102"));
    int32_t wide = 0;
    int16_t narrow = 0;
    // Two bytes cannot fill an int32.
    EXPECT_FALSE(device >> wide);
    EXPECT_EQ(device.error, 1);
    device.set_pos(0, 0);
    EXPECT_TRUE(device >> narrow);
    // A later success resets the flag, so a caller that wants to rely on it has to look after
    // every operation, not once at the end.
    EXPECT_EQ(device.error, 0);
    EXPECT_EQ(narrow, 0x0102);
}

TEST(DataDevice, ShortWriteIsAnError)
{
    MEMORY_DEVICE device;
    // The first value takes four of the six bytes, leaving two for the second, which needs four.
    device.write_limit = 6;
    EXPECT_TRUE(device << int32_t{1});
    EXPECT_FALSE(device << int32_t{2});
    EXPECT_EQ(device.error, 1);
    MEMORY_DEVICE text_device;
    text_device.write_limit = 6;
    // Needs 4 + 5 = 9 bytes: the length fits and the text does not.
    EXPECT_FALSE(text_device.write_dynamic_text("hello"));
    EXPECT_EQ(text_device.error, 1);
}

namespace
{
    // One log for all three hooks, so their order relative to each other can be checked as well.
    std::vector<std::string> hook_calls;

    // Changes the text in place; subtracting 32 turns an ASCII lowercase letter into its capital.
    // The log takes the copy, which still has the unchanged text.
    void upper_first(char* text, char* copy)
    {
        hook_calls.push_back(std::string("read:") + copy);
        text[0] = static_cast<char>(text[0] - 32);
    }

    void written(const char* text)
    {
        // Appending a null pointer to a std::string is undefined, hence the substitute.
        hook_calls.push_back(std::string("written:") + (text ? text : "(null)"));
    }

    class SUFFIX_TRANSLATOR : public TEXT_TRANSLATOR
    {
    public:
        void translate(char* text, char* copy) override
        {
            hook_calls.push_back(std::string("translate:") + copy);
            // Touches a different letter than upper_first, so the result shows that both hooks
            // ran.
            text[1] = '!';
        }
    };
}

TEST(DataDevice, TextHooksSeeEachTextUnlessRaw)
{
    hook_calls.clear();
    // Declared before the device that points to it, so it is destroyed after it.
    SUFFIX_TRANSLATOR translator;
    MEMORY_DEVICE device;
    device.text_read_callback = upper_first;
    device.text_written_callback = written;
    device.text_translator = &translator;
    device.write_dynamic_text("abc");
    device.write_dynamic_text("xyz");
    device.write_dynamic_text("raw");
    device.set_pos(0, 0);
    char* first = nullptr;
    char second[8];
    char* third = nullptr;
    EXPECT_TRUE(device.read_dynamic_text(first, 0));
    EXPECT_TRUE(device.read_dynamic_text(second, sizeof second, 0));
    // The 1 asks for a raw read, which bypasses the read callback and the translator.
    EXPECT_TRUE(device.read_dynamic_text(third, 1));
    std::unique_ptr<char[]> owned_first(first), owned_third(third);
    EXPECT_STREQ(first, "A!c");
    EXPECT_STREQ(second, "X!z");
    EXPECT_STREQ(third, "raw");
    // "translate:Abc" has the capital already: the translator runs after the read callback and its
    // copy is taken in between. Writing "raw" was still reported, as the raw flag belongs to the
    // read.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"written:abc", "written:xyz", "written:raw", "read:abc",
                                                    "translate:Abc", "read:xyz", "translate:Xyz"}));
}

TEST(DataDevice, CoreStringsRoundTripAndFailWithoutChange)
{
    for (BYTEORDER_TYPE order : {BYTEORDER_LITTLE, BYTEORDER_BIG})
    {
        MEMORY_DEVICE device({}, order);
        HXCORE::STRING wide;
        // Five units, because the last character lies above U+FFFF and takes a surrogate pair.
        wide.set(u"x\u20ACy\U0001F600");
        HXCORE::STRING empty;
        EXPECT_TRUE(device << wide);
        EXPECT_TRUE(device << empty);
        device.set_pos(0, 0);
        HXCORE::STRING read;
        // Old content that a successful read has to replace, and not append to.
        read.set("old");
        EXPECT_TRUE(device >> read);
        EXPECT_EQ(read.get_length(), 5);
        EXPECT_EQ(read.compare(wide), 0);
        // The empty string must clear what the read before it left behind.
        EXPECT_TRUE(device >> read);
        EXPECT_EQ(read.get_length(), 0);
    }

    struct CASE
    {
        const char* why;
        const char* hex;
        bool ok;
        // Expected content after the read: a failure keeps "old", whereas a count of -1 counts as
        // a successful read of an empty string.
        const char16_t* after;
    } cases[] = {
        {"units cut short", "00000003 0041 00", false, u"old"},
        {"count cut short", "000000", false, u"old"},
        {"count above the cap", "7fffffff 0041", false, u"old"},
        {"negative count: empty", "ffffffff", true, u""},
    };
    for (const CASE& c : cases)
    {
        MEMORY_DEVICE device(hex_bytes(c.hex), BYTEORDER_BIG);
        HXCORE::STRING read;
        read.set("old");
        EXPECT_EQ(device >> read, c.ok) << c.why;
        EXPECT_EQ(device.error, c.ok ? 0 : 1) << c.why;
        EXPECT_EQ(read.compare(c.after), 0) << c.why;
        // The count 7fffffff must not turn into a request of that size.
        EXPECT_LE(device.largest_request, 64 * 1024) << c.why;
    }

    MEMORY_DEVICE full;
    // The string needs 4 + 3 * 2 = 10 bytes, so writing stops in the middle of the second unit.
    full.write_limit = 7;
    EXPECT_FALSE(full << HXCORE::STRING().set(u"abc"));
    EXPECT_EQ(full.error, 1);
}
