// HXCORE::SYMBOL: an interned text. All symbols of the same characters
// (whatever their width) share one entry of a process-wide hash table of
// 15393 buckets, so they compare by identity and see one shared word of
// user data. Entries own their text and live until the table goes.
// Interning is thread-safe.
#pragma once

#include "hxlibs/hxcore/generic/containers/hash_table.h"
#include "hxlibs/hxcore/generic/patterns/singleton.h"
#include "hxlibs/hxcore/generic/strings/string.h"

#include <mutex>

namespace HXCORE
{
    // What users hang on a symbol; the table neither reads nor frees it.
    class SYMBOL_USER_DATA;
    class LOGGABLE;

    class BASE_SYMBOL_MANAGER
    {
    public:
        static constexpr uint32_t BUCKET_COUNT = 15393;
        using TABLE = HASH_TABLE<STRING, SYMBOL_USER_DATA*, BUCKET_COUNT>;
        using ENTRY = TABLE::ENTRY;

        // The table, with the entry of EMPTY_STRING in it.
        BASE_SYMBOL_MANAGER();
        BASE_SYMBOL_MANAGER(const BASE_SYMBOL_MANAGER&) = delete;
        BASE_SYMBOL_MANAGER& operator=(const BASE_SYMBOL_MANAGER&) = delete;

        // The entry of text, made when absent (keeping an existing entry's
        // data). A new entry owns its text: 8-bit text is copied into a
        // buffer rather than referred to.
        ENTRY* add_entry(const STRING& text);
        ENTRY* get_empty_entry() const { return empty_entry; }
        const TABLE& get_table() const { return table; }

    private:
        TABLE table;
        ENTRY* empty_entry;
        std::mutex lock;
    };

    class SYMBOL_MANAGER : public BASE_SYMBOL_MANAGER, public AUTOMATIC_SINGLETON<SYMBOL_MANAGER>
    {
    };

    class SYMBOL
    {
    public:
        // The empty symbol.
        SYMBOL();
        // Interns the text (a null manager: the process-wide one). A null
        // text gives the empty symbol.
        explicit SYMBOL(const char* text, BASE_SYMBOL_MANAGER* manager = nullptr);
        explicit SYMBOL(const char16_t* text, BASE_SYMBOL_MANAGER* manager = nullptr);
        explicit SYMBOL(const STRING& text, BASE_SYMBOL_MANAGER* manager = nullptr);

        operator const STRING&() const { return entry->key; }
        const STRING& get_string() const { return entry->key; }

        // Shared by every symbol of the same text.
        SYMBOL_USER_DATA* get_user_data() const;
        void set_user_data(SYMBOL_USER_DATA* data);

        bool is_empty() const { return entry->key.is_empty(); }

        friend bool operator==(const SYMBOL& a, const SYMBOL& b) { return a.entry == b.entry; }
        // Case-sensitive order of the texts.
        friend bool operator<(const SYMBOL& a, const SYMBOL& b)
        {
            return a.entry != b.entry && a.entry->key.compare(b.entry->key, CASE_SENSITIVE) < 0;
        }

    private:
        BASE_SYMBOL_MANAGER::ENTRY* entry;
    };

    // Appends the symbol's text to a log message.
    LOGGABLE& operator<<(LOGGABLE& node, const SYMBOL& symbol);
}
