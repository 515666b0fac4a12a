// TARN_STRING: the platform library's growable 8-bit string. Its text is a
// zero-terminated heap block that never shrinks below min_size bytes
// (except by clear). On a device it is a 32-bit length and the bytes.
// Used by one thread at a time.
#pragma once

#include "tarn_libs/platform/code/data_device.h"

#include <cstdint>

class TARN_STRING : public DATA_DEVICE_CLIENT
{
public:
    static int32_t default_min_str_sz;  // 50

    TARN_STRING();
    TARN_STRING(const char* text);
    TARN_STRING(const TARN_STRING& other);
    TARN_STRING(TARN_STRING&& other) noexcept;
    virtual ~TARN_STRING();

    void clear();
    // capacity becomes at least max(size, min_size); false when memory fails.
    bool reallocate_string(int32_t size);

    TARN_STRING& operator=(const TARN_STRING& other);
    TARN_STRING& operator=(TARN_STRING&& other) noexcept;
    // Copies text; null clears, and so does a failed allocation.
    TARN_STRING& operator=(const char* text);
    TARN_STRING& operator=(int16_t number);
    TARN_STRING& operator=(int32_t number);
    // Appends; null changes nothing, and a failed allocation neither.
    TARN_STRING& operator+=(const char* text);
    TARN_STRING& operator+=(int32_t number);
    TARN_STRING& operator+=(uint16_t number);
    TARN_STRING& operator+=(int16_t number);

    // Position from the beginning of the first needle at or after start;
    // -1 when absent, for an empty needle or a start outside the text.
    int32_t find(const TARN_STRING& needle, int32_t start, uint8_t case_sensitive) const;
    // Replaces the first from at or after start by to (null: nothing).
    bool replace(const TARN_STRING& from, const TARN_STRING& to, int32_t start);
    // Before the character at position; the length itself appends.
    void insert(const TARN_STRING& other, int32_t position);
    // Characters first to last inclusive.
    bool remove(int32_t first, int32_t last);
    // A new string of the characters first to last inclusive (last -1: to
    // the end); empty when the range is not inside the text.
    TARN_STRING get(int32_t first, int32_t last) const;
    void trim_start_whitespace();
    void trim_end_whitespace();
    // Compares with Latin-1 accents folded to their base letters: <0, 0, >0.
    int compare_7bit(const TARN_STRING& other, uint8_t case_sensitive) const;

    void copy_into_clipboard() const;
    bool copy_from_clipboard();

    bool get_from_data_device(DATA_DEVICE const& device) override;
    bool put_to_data_device(DATA_DEVICE& device) const override;

    int32_t get_length() const;

    char* text = nullptr;
    int32_t capacity = 0;
    int32_t min_size;

private:
    bool take(char* new_text, int32_t new_capacity);
    TARN_STRING& assign_number(const char* format, int32_t number);
    TARN_STRING& append_number(const char* format, int32_t number);
};
