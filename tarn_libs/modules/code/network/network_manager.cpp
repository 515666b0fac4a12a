// The network manager's connections and incoming frames: connecting,
// listening and accepting, the receive step with frame reassembly, the
// processing and delivery of complete messages, and stream mode.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/network/network_wire.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdio>

using HXCORE::MEMORY_LIBC;
using HX_SOCKET::TCPIP_SOCKET;

NETWORK_MANAGER::NETWORK_MANAGER(uint8_t stop_message_function_calls, uint8_t no_protocol)
    : stop_message_function_calls(stop_message_function_calls), no_protocol(no_protocol)
{
}

NETWORK_CONNECTION NETWORK_MANAGER::connect(const char* host, uint16_t port, NETWORK_MESSAGE_CALLBACK message_callback,
                                            void* user)
{
    NETWORK_CONNECTION connection(new NETWORK_MANAGER_INFO(this));
    connection->socket = new TCPIP_SOCKET;
    connection->socket->cancel_flag = connect_cancel;
    const int32_t result = connection->socket->connect(host, port, connect_timeout);
    if (result != TCPIP_SOCKET::OK)
    {
        if (connect_failed_callback)
            connect_failed_callback(*this, host, port, static_cast<int8_t>(result), connect_failed_user);
        call_user_callback(connect_callback, NETWORK_CONNECTION(), callback_user, 1);
        return NETWORK_CONNECTION();
    }
    connection->message_callback = message_callback;
    connection->message_user = user;
    process_connect(connection);
    call_user_callback(connect_callback, connection, callback_user, 1);
    return connection;
}

bool NETWORK_MANAGER::listen(uint16_t port, NETWORK_MESSAGE_CALLBACK default_message_callback,
                             void* default_message_user, NETWORK_USER_CALLBACK connect_callback,
                             NETWORK_USER_CALLBACK disconnect_callback, NETWORK_USER_CALLBACK removed_callback,
                             void* callback_user)
{
    this->default_message_callback = default_message_callback;
    this->default_message_user = default_message_user;
    this->connect_callback = connect_callback;
    this->disconnect_callback = disconnect_callback;
    this->removed_callback = removed_callback;
    this->callback_user = callback_user;

    TCPIP_SOCKET* socket = new TCPIP_SOCKET;
    if (socket->listen(port) != TCPIP_SOCKET::OK)
    {
        delete socket;
        return false;
    }
    listening_sockets.append(socket);
    return true;
}

uint16_t NETWORK_MANAGER::get_listening_port(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= listening_sockets.size())
        return 0;
    return listening_sockets[static_cast<size_t>(index)]->get_local_port();
}

NETWORK_CONNECTION NETWORK_MANAGER::get_connection(int index) const
{
    MUTEX_GUARD guard(connections_lock);
    if (index < 0 || static_cast<size_t>(index) >= connections.size())
        return NETWORK_CONNECTION();
    return connections[static_cast<size_t>(index)];
}

int NETWORK_MANAGER::get_number_of_connections() const
{
    MUTEX_GUARD guard(connections_lock);
    return static_cast<int>(connections.size());
}

void NETWORK_MANAGER::process_connect(NETWORK_CONNECTION connection)
{
    MUTEX_GUARD guard(connections_lock);
    connections.append(connection);
}

uint8_t NETWORK_MANAGER::ip_matches(uint32_t a, uint32_t b, uint8_t bits)
{
    if (bits >= 32)
        return 1;
    return (a >> bits) == (b >> bits);
}

void NETWORK_MANAGER::call_message_callback(NETWORK_MESSAGE_CALLBACK& callback, NETWORK_CONNECTION connection,
                                            NETWORK_MESSAGE& message, void* user)
{
    if (callback)
        callback(*this, connection, message, user);
}

void NETWORK_MANAGER::call_user_callback(NETWORK_USER_CALLBACK& callback, NETWORK_CONNECTION connection, void* user,
                                         uint8_t value)
{
    if (callback)
        callback(*this, connection, user, value);
}

void NETWORK_MANAGER::accept_connections(bool& accepted)
{
    // By index: a connect callback may call listen.
    for (size_t i = 0; i < listening_sockets.size(); ++i)
    {
        TCPIP_SOCKET* socket = listening_sockets[i]->accept();
        if (!socket)
            continue;
        accepted = true;
        NETWORK_CONNECTION connection(new NETWORK_MANAGER_INFO(this));
        connection->socket = socket;
        connection->message_callback = default_message_callback;
        connection->message_user = default_message_user;
        process_connect(connection);
        if (!no_protocol)
            send_protocol_request(connection);
        else
        {
            connection->handshake_done = 1;
            connection->peer_version = 0;
        }
        call_user_callback(connect_callback, connection, callback_user, 0);
    }
}

bool NETWORK_MANAGER::monitor_receive()
{
    bool received = false;
    CONNECTION_LIST drop;
    // A snapshot, so that callbacks that drop or add connections during the
    // step neither skip one nor read past the end; the references also keep
    // each record alive while its message is processed.
    const CONNECTION_LIST snapshot = connections;
    const uint32_t start = get_ms_count();
    for (const NETWORK_CONNECTION& connection : snapshot)
    {
        if (connection->stream_mode || connection->dead)
            continue;
        receive_step(connection, drop, received, start);
    }
    process_disconnects(drop);
    return received;
}

void NETWORK_MANAGER::receive_step(const NETWORK_CONNECTION& connection, CONNECTION_LIST& drop, bool& received,
                                   uint32_t step_start)
{
    // One receive call per step would cap a connection at about 10 KB a
    // pass (0.5 MB/s at the launcher's tick). The step keeps reading while
    // each call fills all it asked for (a short read means the socket is
    // drained), within a budget of bytes per connection and of time per
    // step, so that a pass stays short. Frames are still taken one at a
    // time and in order; a callback that switches the connection to stream
    // mode or drops it ends the reading at once, leaving what follows to
    // its new owner.
    uint32_t taken = 0;
    while (true)
    {
        const size_t dropped = drop.size();
        uint32_t got = 0;
        const bool full = receive_call(connection, drop, received, got);
        taken += got;
        if (!full || drop.size() != dropped || connection->stream_mode || connection->dead)
            return;
        if (taken >= receive_step_byte_limit || get_ms_count() - step_start >= receive_step_time_limit_ms)
            return;
    }
}

bool NETWORK_MANAGER::receive_call(const NETWORK_CONNECTION& connection, CONNECTION_LIST& drop, bool& received,
                                   uint32_t& got_bytes)
{
    NETWORK_MANAGER_INFO& info = *connection;
    TCPIP_SOCKET* socket = info.socket;
    if (!socket || !socket->is_open())
    {
        drop.append(connection);
        return false;
    }
    // Counts what one receive call brought; false when the call is over
    // (nothing came, or the connection failed and goes).
    const auto take = [&](int32_t got) {
        if (got < 0)
            drop.append(connection);
        if (got <= 0)
            return false;
        received = true;
        got_bytes = static_cast<uint32_t>(got);
        info.last_activity = get_ms_count();
        info.receive_count += static_cast<uint32_t>(got);
        return true;
    };

    if (info.receive_length < FRAME_HEADER_SIZE)
    {
        const int32_t asked = static_cast<int32_t>(FRAME_HEADER_SIZE - info.receive_count);
        const int32_t got = socket->receive(info.frame_header + info.receive_count, asked);
        if (!take(got))
            return false;
        if (info.receive_count < FRAME_HEADER_SIZE)
        {
            info.record_received_data(static_cast<uint32_t>(got));
            return false;
        }
        const uint32_t length = NETWORK_WIRE::frame_length(info.frame_header);
        if (length < MIN_FRAME_LENGTH || length > MAX_FRAME_LENGTH)
        {
            char line[160];
            std::snprintf(line, sizeof line,
                          "NETWORK_MANAGER: a frame of %u bytes was refused (%u to %u allowed); the connection is "
                          "dropped\n",
                          unsigned(length), unsigned(MIN_FRAME_LENGTH), unsigned(MAX_FRAME_LENGTH));
            write_to_console(line);
            drop.append(connection);
            return false;
        }
        info.record_received_data(static_cast<uint32_t>(got));
        info.receive_length = length;
        info.receive_capacity = std::min(length, RECEIVE_STEP);
        info.receive_buffer = static_cast<uint8_t*>(MEMORY_LIBC::allocate(info.receive_capacity));
        info.receive_count = 0;
        return got == asked;
    }

    if (info.receive_capacity < info.receive_length && info.receive_capacity - info.receive_count < RECEIVE_SLACK)
    {
        const uint32_t grown = std::min(info.receive_capacity + RECEIVE_STEP, info.receive_length);
        info.receive_buffer = static_cast<uint8_t*>(MEMORY_LIBC::reallocate(info.receive_buffer, grown));
        info.receive_capacity = grown;
    }
    const int32_t asked = static_cast<int32_t>(info.receive_capacity - info.receive_count);
    const int32_t got = socket->receive(info.receive_buffer + info.receive_count, asked);
    if (!take(got))
        return false;
    if (info.receive_count < info.receive_length)
    {
        info.record_received_data(static_cast<uint32_t>(got));
        return got == asked;
    }

    // Complete: the message adopts the buffer and the record starts on the
    // next frame header.
    NETWORK_MESSAGE message;
    message.set_buffer(info.receive_buffer, static_cast<int32_t>(info.receive_length));
    message.set_pos(0, 0);
    info.receive_buffer = nullptr;
    info.receive_capacity = info.receive_length = info.receive_count = 0;

    const OUTCOME outcome = process_message(connection, message);
    if (outcome == OUTCOME::DELIVERED)
        info.record_received_data(static_cast<uint32_t>(got));
    else if (outcome == OUTCOME::REFUSED)
    {
        drop.append(connection);
        return false;
    }
    return got == asked;
}

NETWORK_MANAGER::OUTCOME NETWORK_MANAGER::process_message(const NETWORK_CONNECTION& connection,
                                                          NETWORK_MESSAGE& message)
{
    uint32_t reply_callback = 0, reply_user = 0, echoed_callback = 0, echoed_user = 0;
    message.unpack_header(reply_callback, reply_user, echoed_callback, echoed_user);
    // An answer built in this message carries the sender's reply tokens back.
    message.pack_header(0, 0, reply_callback, reply_user);
    message.encrypted = 0;

    // An encrypted body begins with ciphertext, which can look like any id:
    // only plain bodies are taken for system messages.
    if (!message.trailer_marks_encrypted())
    {
        if (handle_protocol_request(connection, message) || handle_protocol_response(connection, message))
            return OUTCOME::SYSTEM;
        if (is_ping_message(message))
        {
            send_pong(connection);
            return OUTCOME::SYSTEM;
        }
        if (is_pong_message(message))
        {
            handle_pong(connection, message);
            return OUTCOME::SYSTEM;
        }
    }

    // A message that fails its trailer check is damaged or forged: it is
    // not delivered, and the connection goes (a reconnect starts clean).
    const int32_t trailer = message.remove_trailer();
    if (const char* warning = NETWORK_MESSAGE::validation_warning(trailer))
    {
        write_to_console(warning);
        return OUTCOME::REFUSED;
    }
    if (message.encrypted)
    {
        // Without an agreed key the body cannot be read; a failed
        // decryption would hand ciphertext on as if it were the message.
        if (!connection->key_agreed || !message.decrypt_message(connection->shared_key))
            return OUTCOME::REFUSED;
        message.set_pos(0, 0);
    }
    return deliver(connection, message, echoed_callback, echoed_user);
}

NETWORK_MANAGER::OUTCOME NETWORK_MANAGER::deliver(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message,
                                                  uint32_t echoed_callback, uint32_t echoed_user)
{
    NETWORK_MANAGER_INFO& info = *connection;
    if (echoed_callback == 0)
    {
        if (info.message_callback)
            call_message_callback(info.message_callback, connection, message, info.message_user);
        else
            call_message_callback(default_message_callback, connection, message, default_message_user);
        return OUTCOME::DELIVERED;
    }

    if (stop_message_function_calls)
    {
        int16_t id = 0;
        message >> id;
        char address[16] = {};
        TCPIP_SOCKET* socket = info.socket;
        const bool open = socket && socket->is_open();
        TCPIP_SOCKET::ip_to_str(open ? socket->get_address() : 0, address, sizeof address);
        char line[160];
        std::snprintf(line, sizeof line,
                      "ERROR: VIOLATION OF stop_message_function_calls : Message ID = %d IP = %s PORT = %d\n", id,
                      address, open ? socket->get_port() : 0);
        write_to_console(line);
        message.set_pos(0, 0);
        return OUTCOME::REFUSED;
    }

    // The token must be one that this side handed out when it sent the
    // request; anything else is a peer naming code of its choosing.
    NETWORK_MESSAGE_CALLBACK callback = nullptr;
    void* user = nullptr;
    if (!reply_tokens.find_callback(echoed_callback, callback) || !reply_tokens.find_user(echoed_user, user))
        return OUTCOME::REFUSED;
    call_message_callback(callback, connection, message, user);
    return OUTCOME::DELIVERED;
}

bool NETWORK_MANAGER::is_ping_message(NETWORK_MESSAGE& message)
{
    return NETWORK_WIRE::peek_id(message) == PING_ID;
}

bool NETWORK_MANAGER::is_pong_message(NETWORK_MESSAGE& message)
{
    return NETWORK_WIRE::peek_id(message) == PONG_ID;
}

bool NETWORK_MANAGER::receive_stream_data(NETWORK_CONNECTION connection, uint8_t* buffer, uint32_t max,
                                          uint32_t& received)
{
    if (!connection || !connection->stream_mode || !connection->socket || !connection->socket->is_open())
        return false;
    received = 0;
    const int32_t got =
        connection->socket->receive(buffer, static_cast<int32_t>(std::min<uint32_t>(max, INT32_MAX)));
    if (got < 0)
    {
        disconnect_socket(connection);
        return false;
    }
    if (got > 0)
        connection->last_activity = get_ms_count();
    connection->record_received_data(static_cast<uint32_t>(got));
    received = static_cast<uint32_t>(got);
    return true;
}

bool NETWORK_MANAGER::send_stream_data(NETWORK_CONNECTION connection, const uint8_t* buffer, uint32_t max,
                                       uint32_t& sent)
{
    if (!connection || !connection->stream_mode || !connection->socket || !connection->socket->is_open())
        return false;
    sent = 0;
    const int32_t put = connection->socket->send(buffer, static_cast<int32_t>(std::min<uint32_t>(max, INT32_MAX)));
    if (put < 0)
    {
        disconnect_socket(connection);
        return false;
    }
    if (put > 0)
        connection->last_activity = get_ms_count();
    connection->record_sent_data(static_cast<uint32_t>(put));
    sent = static_cast<uint32_t>(put);
    return true;
}

bool NETWORK_MANAGER::wait_for_data(const NETWORK_CONNECTION& connection, uint32_t timeout_ms)
{
    if (!connection || !connection->socket || !connection->socket->is_open())
        return false;
    return connection->socket->wait_readable(static_cast<int32_t>(std::min<uint32_t>(timeout_ms, INT32_MAX)));
}
