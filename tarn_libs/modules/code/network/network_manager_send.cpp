// The network manager's outgoing half and housekeeping: send and the send
// queue, the send pass, the periodic pass with pings, pongs and the idle
// limit, dropping connections, the dead list and destruction.
#include "tarn_libs/modules/code/network/network_manager.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/network/network_wire.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstring>

using HXCORE::MEMORY_LIBC;

// Turns outgoing messages into framed requests on a linked queue, writes them to the sockets and
// retires connections that fail or fall silent. send packs, encrypts and queues under send_lock;
// monitor_send takes the whole queue, writes without the lock and puts back what is left. monitor
// does the periodic work, and its pings go through send like other messages. A dropped connection
// passes through disconnect_socket, which notifies the user and moves it from connections to
// dead_connections, where process_dead_sockets removes it after a delay.
NETWORK_MANAGER::SEND_REQUEST::SEND_REQUEST(NETWORK_CONNECTION connection, const NETWORK_MESSAGE& message)
    : connection(std::move(connection))
{
    // The length in the header counts the message alone, while size also covers the header, since
    // both go out as one block.
    const uint32_t length = static_cast<uint32_t>(message.get_length());
    NETWORK_WIRE::put_frame_header(frame_header, length);
    size = length + FRAME_HEADER_SIZE;
    // The request holds its own copy of the bytes, so the caller may clear the message as soon as
    // send returns, as send_ping does.
    data = static_cast<uint8_t*>(MEMORY_LIBC::allocate(size));
    std::memcpy(data, frame_header, FRAME_HEADER_SIZE);
    if (length > 0)
        std::memcpy(data + FRAME_HEADER_SIZE, message.get_buffer(), length);
}

NETWORK_MANAGER::SEND_REQUEST::~SEND_REQUEST()
{
    // The free is given the allocated size, so size must stay as constructed; progress is kept in
    // sent instead.
    MEMORY_LIBC::free(data, size);
}

// Works on whichever list the caller passes, the shared queue or the one monitor_send has
// detached. It takes no lock itself.
void NETWORK_MANAGER::delete_send_request(SEND_REQUEST*& request, SEND_REQUEST*& head, SEND_REQUEST*& tail,
                                          int32_t& count)
{
    if (!request)
        return;
    if (request->prev)
        request->prev->next = request->next;
    else
        head = request->next;
    if (request->next)
        request->next->prev = request->prev;
    else
        tail = request->prev;
    delete request;
    request = nullptr;
    --count;
}

// Connections go first, while the manager is still whole, because dropping them runs user
// callbacks. Requests left unsent are freed without being written.
NETWORK_MANAGER::~NETWORK_MANAGER()
{
    disconnect_all(0);
    // Forced, so that the removed callback comes now instead of after PURGE_DELAY_MS.
    process_dead_sockets(1);
    connections.clear();
    dead_connections.clear();
    while (send_head)
    {
        SEND_REQUEST* request = send_head;
        delete_send_request(request, send_head, send_tail, send_count);
    }
    send_count = 0;
    for (HX_SOCKET::TCPIP_SOCKET* socket : listening_sockets)
        delete socket;
    listening_sockets.clear();
}

// True means queued or held, not yet written. The message itself is changed on the way: header,
// then encryption, then trailer, in that order, so the trailer stays readable. The length is
// checked last and thus includes the trailer.
bool NETWORK_MANAGER::send(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message,
                           NETWORK_MESSAGE_CALLBACK reply_callback, void* reply_user, uint8_t handshake_message)
{
    if (!connection || !connection->socket || !connection->socket->is_open())
        return false;
    // Handshake messages pass at once, since holding them until the handshake is done would keep
    // it from ever finishing.
    if (!no_protocol && !handshake_message && !connection->handshake_done)
    {
        hold_message(connection, message, reply_callback, reply_user);
        return true;
    }

    // Tokens go into the header in place of the raw callback and user pointers; a null gives token
    // 0.
    message.pack_header(reply_tokens.callback_token(reply_callback), reply_tokens.user_token(reply_user), 0, 0);
    const uint32_t peer_version = connection->peer_version;
    const bool encrypt = message.encrypted && connection->handshake_done && peer_version > 0;
    // The trailer's flag must say what the body is: a body left plain
    // (empty, or no key) is never marked encrypted.
    if (!encrypt || !message.encrypt_message(connection->shared_key))
        message.encrypted = 0;
    message.append_trailer(handshake_message ? 0 : static_cast<int32_t>(peer_version));

    // The peer refuses a frame of this length and drops the connection:
    // better to refuse it here, where the caller can see it.
    if (static_cast<uint32_t>(message.get_length()) > MAX_FRAME_LENGTH || message.error)
        return false;

    // Built before the lock is taken, so that copying a long message does not hold up other
    // senders.
    SEND_REQUEST* request = new SEND_REQUEST(connection, message);
    MUTEX_GUARD guard(send_lock);
    request->prev = send_tail;
    if (send_tail)
        send_tail->next = request;
    else
        send_head = request;
    send_tail = request;
    ++send_count;
    return true;
}

// Requests that a running monitor_send has detached are not counted until it puts them back.
bool NETWORK_MANAGER::is_send_waiting() const
{
    MUTEX_GUARD guard(send_lock);
    return send_count > 0;
}

// Returns true when a frame was left partly written, which tells the caller that a socket could
// not take everything. Frames held back for stream mode alone do not count.
bool NETWORK_MANAGER::monitor_send()
{
    SEND_REQUEST* head;
    SEND_REQUEST* tail;
    int32_t count;
    {
        MUTEX_GUARD guard(send_lock);
        head = send_head;
        tail = send_tail;
        count = send_count;
        // With the queue detached, a callback run during this pass can call send, and its frame
        // joins a fresh queue without touching the list being walked.
        send_head = send_tail = nullptr;
        send_count = 0;
    }

    if (backlog_callback && count > BACKLOG_LIMIT)
        backlog_callback(*this, count, backlog_user);

    bool partial = false;
    // Connections whose frame was left partly written: their later frames
    // wait, so that frames of one connection never overtake one another.
    HXCORE::DYNAMIC_ARRAY<NETWORK_MANAGER_INFO*> blocked;
    for (SEND_REQUEST* request = head; request;)
    {
        // Saved first, because delete_send_request frees the request and nulls the pointer.
        SEND_REQUEST* next = request->next;
        NETWORK_MANAGER_INFO* connection = request->connection.get();
        // A dead connection's frames can never go, in stream mode or not:
        // kept, they would wait in the queue for as long as the manager lives.
        if (!connection->dead &&
            (connection->stream_mode || std::find(blocked.begin(), blocked.end(), connection) != blocked.end()))
        {
            request = next;
            continue;
        }
        if (!connection->dead)
        {
            // Resumes where the last pass stopped: a frame of 1000 bytes with 400 sent offers the
            // 600 bytes from offset 400. A result of 0 is a partial write, not an error; a missing
            // socket counts as one.
            const int32_t written =
                connection->socket ? connection->socket->send(request->data + request->sent,
                                                              static_cast<int32_t>(request->size - request->sent))
                                   : -1;
            // Falls through to the deletion below, so the failed frame is not retried.
            if (written < 0)
                disconnect_socket(request->connection);
            else
            {
                request->sent += static_cast<uint32_t>(written);
                connection->record_sent_data(static_cast<uint32_t>(written));
                if (request->sent < request->size)
                {
                    blocked.append(connection);
                    partial = true;
                    request = next;
                    continue;
                }
            }
        }
        // Written whole, or its connection is gone.
        delete_send_request(request, head, tail, count);
        request = next;
    }

    // What is left goes in front of frames queued during the pass, keeping the older ones first.
    // With 2 left over and 3 newly queued, send_count becomes 5. A non-null head means tail is
    // valid too, as delete_send_request keeps both in step.
    if (head)
    {
        MUTEX_GUARD guard(send_lock);
        tail->next = send_head;
        if (send_head)
            send_head->prev = tail;
        else
            send_tail = tail;
        send_head = head;
        send_count += count;
    }
    return partial;
}

// Returns whether accepting or receiving found work; pings and drops do not count. Pings are
// merely queued here and need a later monitor_send to go out.
bool NETWORK_MANAGER::monitor()
{
    bool active = false;
    accept_connections(active);
    process_dead_sockets(0);
    if (monitor_receive())
        active = true;

    // Ages are unsigned differences, so they survive the clock's wrap: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    const uint32_t now = get_ms_count();
    CONNECTION_LIST drop;
    // Callbacks in the loop may change connections, so a copy is walked, and idle connections are
    // gathered in drop and disconnected afterwards.
    const CONNECTION_LIST snapshot = connections;
    for (const NETWORK_CONNECTION& connection : snapshot)
    {
        NETWORK_MANAGER_INFO& info = *connection;
        if (info.stream_mode || info.dead)
            continue;
        // Messages held for a handshake that takes too long are flushed instead of waiting on.
        if (!no_protocol && info.pending_head && now - info.pending_since > HANDSHAKE_GIVE_UP_MS)
            flush_pending_messages(connection);
        // Tested before the ping, so a connection past the limit is reported as timed out, with
        // its last known round trip, and gets no further ping.
        if (now - info.last_activity > IDLE_LIMIT_MS)
        {
            call_ping_callback(connection, 0, 1, info.round_trip_ms, 0.0, 0.0);
            drop.append(connection);
        }
        // A connection that never pinged pings now, whatever the clock
        // reads: a last_ping of 0 is not far back near the clock's start.
        else if (!info.ping_sent || now - info.last_ping > PING_INTERVAL_MS)
            send_ping(connection);
    }
    process_disconnects(drop);
    return active;
}

// The flags tell three events apart: 1, 0 for a ping sent, 0, 1 for a timeout and 0, 0 for a pong
// received.
void NETWORK_MANAGER::call_ping_callback(const NETWORK_CONNECTION& connection, uint8_t ping_sent, uint8_t timed_out,
                                         uint32_t round_trip_ms, double peer_receive_kbps, double peer_send_kbps)
{
    if (ping_callback)
        ping_callback(*this, connection, ping_sent, timed_out, round_trip_ms, peer_receive_kbps, peer_send_kbps,
                      ping_user);
}

void NETWORK_MANAGER::send_ping(NETWORK_CONNECTION connection)
{
    if (!connection)
        return;
    NETWORK_MESSAGE message;
    message << PING_ID;
    // Stamped before sending and whatever send returns, so a failed ping is not repeated on each
    // pass but waits for the interval. handle_pong measures the round trip from this stamp.
    connection->last_ping = get_ms_count();
    connection->ping_sent = 1;
    call_ping_callback(connection, 1, 0, 0, 0.0, 0.0);
    send(connection, message, nullptr, nullptr, 0);
    message.clear();
}

void NETWORK_MANAGER::send_pong(NETWORK_CONNECTION connection)
{
    if (!connection)
        return;
    NETWORK_MESSAGE message;
    // The body is the 2-byte id and two 8-byte rates, 18 bytes, in the order handle_pong reads
    // them.
    message << PONG_ID;
    NETWORK_WIRE::write_f64(message, connection->get_receive_rate_kbps());
    NETWORK_WIRE::write_f64(message, connection->get_send_rate_kbps());
    send(connection, message, nullptr, nullptr, 0);
    message.clear();
}

void NETWORK_MANAGER::handle_pong(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message)
{
    // The pong is read before its trailer is removed: values that would
    // come out of the trailer count as missing.
    const int32_t body = NETWORK_WIRE::system_body_length(message);
    double rates[2] = {0.0, 0.0};
    uint16_t id = 0;
    message >> id;
    // Rate i needs 2 + 8 * (i + 1) body bytes. A body of 10 yields the first rate, while the
    // second would need 18 and stays 0.0.
    for (int i = 0; i < 2; ++i)
        if (body >= 2 + 8 * (i + 1) && !NETWORK_WIRE::read_f64(message, rates[i]))
            rates[i] = 0.0;
    NETWORK_MANAGER_INFO& info = *connection;
    // Without a ping sent, last_ping holds no send time, so the default round trip is reported.
    info.round_trip_ms =
        info.ping_sent ? get_ms_count() - info.last_ping : NETWORK_MANAGER_INFO::FIRST_ROUND_TRIP_MS;
    call_ping_callback(connection, 0, 0, info.round_trip_ms, rates[0], rates[1]);
}

void NETWORK_MANAGER::disconnect(NETWORK_CONNECTION connection, uint8_t reason)
{
    if (!connection)
        return;
    connection->disconnect_reason = reason;
    CONNECTION_LIST list;
    list.append(connection);
    process_disconnects(list);
}

void NETWORK_MANAGER::disconnect_all(uint8_t reason)
{
    // A copy, because disconnect_socket erases from connections while this list is being walked.
    CONNECTION_LIST list = connections;
    for (NETWORK_CONNECTION& connection : list)
        connection->disconnect_reason = reason;
    process_disconnects(list);
}

void NETWORK_MANAGER::process_disconnects(CONNECTION_LIST& list)
{
    for (NETWORK_CONNECTION& connection : list)
        disconnect_socket(connection);
}

// Does nothing for a connection that is null, dead or already being disconnected, so callers need
// not check.
void NETWORK_MANAGER::disconnect_socket(NETWORK_CONNECTION connection)
{
    if (!connection || connection->dead || connection->disconnecting)
        return;
    // If the callback disconnects the same connection again, this flag ends the nested call and
    // the user is not notified twice.
    connection->disconnecting = 1;
    call_user_callback(disconnect_callback, connection, callback_user, connection->disconnect_reason);
    connection->disconnecting = 0;

    // Taken after the callback, so that user code does not run under connections_lock.
    MUTEX_GUARD guard(connections_lock);
    for (size_t i = 0; i < connections.size(); ++i)
        if (connections[i] == connection)
        {
            connections.erase(i);
            // This takes dead_lock while connections_lock is held; code that needs both must keep
            // that order.
            add_socket_to_dead_queue(connection);
            return;
        }
}

void NETWORK_MANAGER::add_socket_to_dead_queue(NETWORK_CONNECTION connection)
{
    MUTEX_GUARD guard(dead_lock);
    // From here on last_activity is the time of death, from which process_dead_sockets counts the
    // purge delay.
    connection->last_activity = get_ms_count();
    connection->dead = 1;
    if (connection->socket)
        connection->socket->close();
    // One entry per connection, so the removed callback is not repeated for it.
    bool listed = false;
    for (const NETWORK_CONNECTION& entry : dead_connections)
        listed = listed || entry == connection;
    if (!listed)
        dead_connections.append(connection);
}

void NETWORK_MANAGER::process_dead_sockets(uint8_t force)
{
    const uint32_t now = get_ms_count();
    MUTEX_GUARD guard(dead_lock);
    for (size_t i = 0; i < dead_connections.size();)
    {
        // Earlier than now and more than the delay back, as a signed
        // difference so that the clock's wrap does not stall the purge.
        const int32_t age = static_cast<int32_t>(now - dead_connections[i]->last_activity);
        // An age of exactly PURGE_DELAY_MS still waits, as does a negative one.
        if (!force && age <= static_cast<int32_t>(PURGE_DELAY_MS))
        {
            ++i;
            continue;
        }
        // Copied out before the erase, which destroys the list's entry, so the callback still has
        // a connection to receive. The index stays, as the erase puts the next entry there.
        NETWORK_CONNECTION connection = dead_connections[i];
        dead_connections.erase(i);
        call_user_callback(removed_callback, connection, callback_user, 0);
    }
}
