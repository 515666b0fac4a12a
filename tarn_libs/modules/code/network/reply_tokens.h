// The 32-bit tokens that stand for reply callbacks and their user words in
// message headers. A peer echoes them back; only a token that this side
// handed out maps back to a callback, so a peer can never name a function
// or a pointer of its own choosing.
#pragma once

#include "tarn_libs/modules/code/network/network_manager_info.h"
#include "tarn_libs/modules/code/threading/mutex.h"

#include <cstdint>
#include <vector>

class NETWORK_REPLY_TOKENS
{
public:
    // The token of a callback or user word, handing out a new one on first
    // use; 0 for null. The same value always gets the same token, so the
    // tables grow only with the distinct values this side uses.
    uint32_t callback_token(NETWORK_MESSAGE_CALLBACK callback);
    uint32_t user_token(void* user);

    // False for a token that was never handed out. Token 0 finds null.
    bool find_callback(uint32_t token, NETWORK_MESSAGE_CALLBACK& callback);
    bool find_user(uint32_t token, void*& user);

private:
    template <class T>
    uint32_t token_of(std::vector<T>& table, T value);
    template <class T>
    bool find(const std::vector<T>& table, uint32_t token, T& value);

    MUTEX lock;  // send may run on other threads
    std::vector<NETWORK_MESSAGE_CALLBACK> callbacks;
    std::vector<void*> users;
};
