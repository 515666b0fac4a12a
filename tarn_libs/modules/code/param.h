// PARAMETER: a small typed value (char, short, long, float, double, text or
// pointer) with a lower and an upper limit, converted on demand and kept
// within its limits. The scrollbar and the grid keep their scroll position in
// one. Main thread only, like the rest of the window manager.
#pragma once

#include <cstdint>

class PARAMETER
{
public:
    enum TYPE : uint32_t
    {
        TYPE_CHAR = 0,
        TYPE_SHORT = 1,
        TYPE_LONG = 2,
        TYPE_FLOAT = 3,
        TYPE_DOUBLE = 4,
        TYPE_TEXT = 5,     // owns value.text (array new); the limits are not used
        TYPE_POINTER = 6,  // never dereferenced here
    };

    // Eight bytes on every host; `l` is the original's 32-bit long. The
    // pointer comes first so that `{}` clears all eight bytes.
    union VALUE_TYPE
    {
        void* pointer;
        char* text;
        char c;
        int16_t s;
        int32_t l;
        float f;
        double d;
    };
    static_assert(sizeof(VALUE_TYPE) == 8);

    uint32_t type = TYPE_LONG;
    VALUE_TYPE value{};
    VALUE_TYPE minimum{};
    VALUE_TYPE maximum{};

    // A long parameter of 0 within 0 .. 0; users set the type and the three
    // fields themselves.
    PARAMETER() = default;
    // A text parameter holding a copy of text (empty for null).
    explicit PARAMETER(const char* text);
    ~PARAMETER();
    // A text parameter owns its text: a copy would free it twice.
    PARAMETER(const PARAMETER&) = delete;
    PARAMETER& operator=(const PARAMETER&) = delete;

    // Conversions out of one of the three fields, by the parameter's type.
    // Texts that do not start with a number read as 0; floats are truncated
    // toward zero and saturate (NaN gives 0). An address as a long keeps its
    // low 32 bits.
    int32_t get_long(const VALUE_TYPE& field) const;
    double get_double(const VALUE_TYPE& field) const;
    // For a text, the address it spells ("%p"): a number, never to be
    // dereferenced.
    void* get_ptr(const VALUE_TYPE& field) const;
    // At most size - 1 characters and a terminator; nothing for size < 1 or
    // an unknown type.
    void get_str(const VALUE_TYPE& field, char* out, int32_t size) const;
    // The length of the value's text for a text parameter, else 0.
    int32_t get_str_length() const;

    // Conversions into one of the three fields, then value is clamped. A text
    // that cannot be read as the type's number leaves the field as it was.
    void set(VALUE_TYPE& field, int32_t number);
    void set(VALUE_TYPE& field, double number);
    void set(VALUE_TYPE& field, void* pointer);
    void set(VALUE_TYPE& field, const char* text);

    // value below minimum becomes minimum, then above maximum becomes
    // maximum (so maximum wins when the limits cross). Numbers only.
    void check_limits();

private:
    // Replaces a text field by a copy of text, freeing the old one.
    static void replace_text(VALUE_TYPE& field, const char* text);
};
