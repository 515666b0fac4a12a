// The network manager's key-exchange handshake (30100 from the accepting
// side, 30110 in answer) and the messages held until it completes. The
// agreed key only obscures traffic; it authenticates nobody.
//
// 30100: [u16 id][u32 version][u32 prime][u32 base][4 x u32 public key]
// 30110: [u16 id][u32 version][4 x u32 public key]
// Both in the byte order of the message; the answer in the request's.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "tarn_libs/modules/code/network/network_wire.h"
#include "tarn_libs/platform/code/diffie_hellman_key_exchanger.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/random.h"

namespace
{
    constexpr int32_t KEY_WORDS = 4;
    constexpr int32_t PRIVATE_KEY_LIMIT = 1000;
    // Body bytes of each message: the id, the version, then its words.
    constexpr int32_t REQUEST_BODY = 2 + 4 + 4 + 4 + 4 * KEY_WORDS;
    constexpr int32_t RESPONSE_BODY = 2 + 4 + 4 * KEY_WORDS;

    using DH = DIFFIE_HELLMAN_KEY_EXCHANGER;

    // The u16 id when it is `id`; otherwise the cursor goes back to the
    // start of the body (when the id could be read at all).
    bool take_id(NETWORK_MESSAGE& message, uint16_t wanted)
    {
        uint16_t id = 0;
        if (!(message >> id))
            return false;
        if (id != wanted)
        {
            message.set_pos(0, 0);
            return false;
        }
        return true;
    }

    bool read_words(NETWORK_MESSAGE& message, int32_t* words, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!(message >> words[i]))
                return false;
        return true;
    }

    bool write_words(NETWORK_MESSAGE& message, const int32_t* words, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (!(message << words[i]))
                return false;
        return true;
    }
}

void NETWORK_MANAGER::generate_private_key(NETWORK_CONNECTION connection)
{
    for (int32_t& word : connection->private_key)
        word = get_random_number(PRIVATE_KEY_LIMIT);
}

void NETWORK_MANAGER::send_protocol_request(NETWORK_CONNECTION connection)
{
    NETWORK_MESSAGE message;
    message << HANDSHAKE_REQUEST_ID;
    message << PROTOCOL_VERSION;
    generate_private_key(connection);
    int32_t prime = 0, base = 0;
    DH::get_prime_base(prime, base);
    connection->prime = prime;
    int32_t public_key[KEY_WORDS] = {};
    DH::get_public_key(public_key, connection->private_key, prime, base, KEY_WORDS);
    message << prime;
    message << base;
    write_words(message, public_key, KEY_WORDS);
    send(connection, message, nullptr, nullptr, 1);
    message.clear();
}

bool NETWORK_MANAGER::handle_protocol_request(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message)
{
    if (!take_id(message, HANDSHAKE_REQUEST_ID))
        return false;
    // The fields are read before the trailer is removed: a request too
    // short for them would be completed out of its trailer. It is taken
    // and ignored, as is one whose prime would break the arithmetic.
    uint32_t version = 0;
    int32_t prime = 0, base = 0;
    int32_t peer_public[KEY_WORDS] = {};
    if (NETWORK_WIRE::system_body_length(message) < REQUEST_BODY || !(message >> version) || !(message >> prime) ||
        !(message >> base) || !read_words(message, peer_public, KEY_WORDS) || prime < 2)
        return true;

    NETWORK_MANAGER_INFO& info = *connection;
    info.peer_version = version;
    info.prime = prime;
    generate_private_key(connection);
    DH::get_shared_key(info.shared_key, info.private_key, peer_public, prime, KEY_WORDS);
    info.key_agreed = 1;

    // The answer reuses the message, keeping its byte order.
    int32_t public_key[KEY_WORDS] = {};
    DH::get_public_key(public_key, info.private_key, prime, base, KEY_WORDS);
    message.clear();
    message << HANDSHAKE_RESPONSE_ID;
    message << PROTOCOL_VERSION;
    write_words(message, public_key, KEY_WORDS);
    send(connection, message, nullptr, nullptr, 1);

    info.handshake_done = 1;
    flush_pending_messages(connection);
    return true;
}

bool NETWORK_MANAGER::handle_protocol_response(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message)
{
    if (!take_id(message, HANDSHAKE_RESPONSE_ID))
        return false;
    NETWORK_MANAGER_INFO& info = *connection;
    uint32_t version = 0;
    int32_t peer_public[KEY_WORDS] = {};
    // Short, or an answer to a request this side never sent (no prime):
    // taken and ignored.
    if (NETWORK_WIRE::system_body_length(message) < RESPONSE_BODY || !(message >> version) ||
        !read_words(message, peer_public, KEY_WORDS) || info.prime < 2)
        return true;

    info.peer_version = version;
    DH::get_shared_key(info.shared_key, info.private_key, peer_public, info.prime, KEY_WORDS);
    info.key_agreed = 1;
    info.handshake_done = 1;
    flush_pending_messages(connection);
    return true;
}

void NETWORK_MANAGER::hold_message(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message,
                                   NETWORK_MESSAGE_CALLBACK reply_callback, void* reply_user)
{
    NETWORK_MANAGER_INFO& info = *connection;
    PENDING_MESSAGE* held = new PENDING_MESSAGE;
    held->move_from(message);  // takes no `encrypted`: held messages leave in clear
    held->reply_callback = reply_callback;
    held->reply_user = reply_user;
    held->prev = info.pending_tail;
    if (info.pending_tail)
        info.pending_tail->next = held;
    else
    {
        info.pending_head = held;
        info.pending_since = get_ms_count();
    }
    info.pending_tail = held;
}

void NETWORK_MANAGER::flush_pending_messages(NETWORK_CONNECTION connection)
{
    NETWORK_MANAGER_INFO& info = *connection;
    if (!info.handshake_done)
    {
        info.handshake_done = 1;
        info.peer_version = 0;
    }
    // Detached first: a send below cannot hold again (the handshake counts
    // as done), but the list must not be walked while it could change.
    PENDING_MESSAGE* held = info.pending_head;
    info.pending_head = info.pending_tail = nullptr;
    info.pending_since = 0;
    while (held)
    {
        PENDING_MESSAGE* next = held->next;
        send(connection, *held, held->reply_callback, held->reply_user, 0);
        held->clear();
        delete held;
        held = next;
    }
}
