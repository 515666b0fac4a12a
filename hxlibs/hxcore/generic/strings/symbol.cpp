// Interned symbols and their table.
#include "hxlibs/hxcore/generic/strings/symbol.h"

#include "hxlibs/hxcore/generic/logging/loggable.h"

#include <atomic>

namespace HXCORE
{
    namespace
    {
        BASE_SYMBOL_MANAGER* manager_or_default(BASE_SYMBOL_MANAGER* manager)
        {
            return manager ? manager : SYMBOL_MANAGER::get_instance();
        }
    }

    BASE_SYMBOL_MANAGER::BASE_SYMBOL_MANAGER() : empty_entry(table.add(EMPTY_STRING, nullptr, UPDATE_MODE_KEEP)) {}

    BASE_SYMBOL_MANAGER::ENTRY* BASE_SYMBOL_MANAGER::add_entry(const STRING& text)
    {
        std::lock_guard<std::mutex> guard(lock);
        int32_t bucket;
        uint32_t hash;
        if (ENTRY* existing = table.find_entry(text, bucket, hash))
            return existing;
        // Referenced 8-bit text could be a caller's buffer that goes away
        // before the table does: a new entry keeps its own copy.
        if (text.is_8bit())
        {
            STRING owned;
            owned.set(text.get_8bit(), -1, COPY_MODE_COPY);
            return table.add(owned, nullptr, UPDATE_MODE_KEEP);
        }
        return table.add(text, nullptr, UPDATE_MODE_KEEP);
    }

    SYMBOL::SYMBOL() : entry(SYMBOL_MANAGER::get_instance()->get_empty_entry()) {}

    SYMBOL::SYMBOL(const char* text, BASE_SYMBOL_MANAGER* manager)
    {
        manager = manager_or_default(manager);
        STRING key;
        key.set(text, -1, COPY_MODE_REFERENCE);  // only for the look-up
        entry = manager->add_entry(key);
    }

    SYMBOL::SYMBOL(const char16_t* text, BASE_SYMBOL_MANAGER* manager)
    {
        manager = manager_or_default(manager);
        STRING key;
        key.set(text);
        entry = manager->add_entry(key);
    }

    SYMBOL::SYMBOL(const STRING& text, BASE_SYMBOL_MANAGER* manager)
        : entry(manager_or_default(manager)->add_entry(text))
    {
    }

    // The data word may be read and written from any thread.
    SYMBOL_USER_DATA* SYMBOL::get_user_data() const
    {
        return std::atomic_ref<SYMBOL_USER_DATA*>(entry->data).load(std::memory_order_acquire);
    }

    void SYMBOL::set_user_data(SYMBOL_USER_DATA* data)
    {
        std::atomic_ref<SYMBOL_USER_DATA*>(entry->data).store(data, std::memory_order_release);
    }

    LOGGABLE& operator<<(LOGGABLE& node, const SYMBOL& symbol) { return node << symbol.get_string(); }
}
