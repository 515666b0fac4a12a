// Reply tokens: index + 1 into a table of the values handed out.
#include "tarn_libs/modules/code/network/reply_tokens.h"

// Maps callbacks and user pointers to small numbers and back. Entries are appended and not
// removed, so a token stays valid as long as the object lives. One lock guards both tables.
template <class T>
uint32_t NETWORK_REPLY_TOKENS::token_of(std::vector<T>& table, T value)
{
    if (!value)
        return 0;
    // Held over search and append, so two threads cannot add the same value twice.
    MUTEX_GUARD guard(lock);
    uint32_t token = 0;
    for (size_t i = 0; i < table.size() && !token; ++i)
        if (table[i] == value)
            token = static_cast<uint32_t>(i + 1);
    if (!token)
    {
        table.push_back(value);
        token = static_cast<uint32_t>(table.size());
    }
    return token;
}

template <class T>
bool NETWORK_REPLY_TOKENS::find(const std::vector<T>& table, uint32_t token, T& value)
{
    if (token == 0)
    {
        value = nullptr;
        return true;
    }
    MUTEX_GUARD guard(lock);
    // With three entries, tokens 1 to 3 are found and 4 fails, leaving value untouched.
    if (token > table.size())
        return false;
    value = table[token - 1];
    return true;
}

uint32_t NETWORK_REPLY_TOKENS::callback_token(NETWORK_MESSAGE_CALLBACK callback)
{
    return token_of(callbacks, callback);
}

uint32_t NETWORK_REPLY_TOKENS::user_token(void* user)
{
    return token_of(users, user);
}

bool NETWORK_REPLY_TOKENS::find_callback(uint32_t token, NETWORK_MESSAGE_CALLBACK& callback)
{
    return find(callbacks, token, callback);
}

bool NETWORK_REPLY_TOKENS::find_user(uint32_t token, void*& user)
{
    return find(users, token, user);
}
