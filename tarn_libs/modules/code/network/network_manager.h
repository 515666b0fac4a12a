// NETWORK_MANAGER: the patch client's TCP message transport. It connects and
// accepts, cuts each byte stream into frames of one NETWORK_MESSAGE, handles
// its own system messages (ping, pong, key-exchange handshake), checks and
// strips trailers, decrypts, and delivers messages to callbacks; it queues
// outgoing frames, keeps connections alive, and purges dropped ones.
//
// Frame: [u8 order][u32 length][message]; order 1 means a big-endian length
// (this side always writes 1), any other value little-endian; the length
// (header, body and trailer) is 18 to 0x9FFFFF.
//
// Threads: one thread drives the manager (connect, listen, monitor,
// monitor_send, disconnect, stream transfers, and every send that may meet
// an outstanding handshake). Other threads may call send once no handshake
// can be outstanding (no_protocol set, or the handshake done),
// is_send_waiting, get_number_of_connections and get_connection.
// Lock order: connections_lock before dead_lock; no other manager lock is
// taken while one is held. removed_callback runs under dead_lock and must
// not drop or purge connections; every other callback runs with no manager
// lock held.
#pragma once

#include "hxlibs/hxcore/generic/containers/dynamic_array.h"
#include "tarn_libs/modules/code/network/network_manager_info.h"
#include "tarn_libs/modules/code/network/reply_tokens.h"
#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/platform/code/network_message.h"
#include "tarn_libs/platform/code/tcpip.h"

#include <atomic>
#include <cstdint>

using NETWORK_USER_CALLBACK = void (*)(NETWORK_MANAGER& manager, NETWORK_CONNECTION connection, void* user,
                                       uint8_t value);
using NETWORK_BACKLOG_CALLBACK = void (*)(NETWORK_MANAGER& manager, int32_t queued, void* user);
using NETWORK_PING_CALLBACK = void (*)(NETWORK_MANAGER& manager, NETWORK_CONNECTION connection, uint8_t ping_sent,
                                       uint8_t timed_out, uint32_t round_trip_ms, double peer_receive_kbps,
                                       double peer_send_kbps, void* user);
using NETWORK_CONNECT_FAILED_CALLBACK = void (*)(NETWORK_MANAGER& manager, const char* host, uint16_t port,
                                                 int8_t error, void* user);

class NETWORK_MANAGER
{
public:
    using CONNECTION_LIST = HXCORE::DYNAMIC_ARRAY<NETWORK_CONNECTION>;

    static constexpr uint32_t FRAME_HEADER_SIZE = 5;
    static constexpr uint32_t MIN_FRAME_LENGTH = 18;
    static constexpr uint32_t MAX_FRAME_LENGTH = 0x9FFFFF;
    // A receive buffer starts at this size and grows by it when less than
    // RECEIVE_SLACK bytes are free.
    static constexpr uint32_t RECEIVE_STEP = 10240;
    static constexpr uint32_t RECEIVE_SLACK = 1024;
    // What one receive step reads at most from one connection while bytes
    // keep arriving, and how long the step goes on reading (the defaults of
    // receive_step_byte_limit and receive_step_time_limit_ms).
    static constexpr uint32_t STEP_BYTE_LIMIT = 4 * 1048576;
    static constexpr uint32_t STEP_TIME_LIMIT_MS = 5;

    static constexpr int32_t BACKLOG_LIMIT = 2000;
    static constexpr uint32_t PING_INTERVAL_MS = 30000;
    static constexpr uint32_t IDLE_LIMIT_MS = 150000;
    static constexpr uint32_t PURGE_DELAY_MS = 120000;
    static constexpr uint32_t HANDSHAKE_GIVE_UP_MS = 5000;

    static constexpr uint16_t PING_ID = 30000;
    static constexpr uint16_t PONG_ID = 30010;
    static constexpr uint16_t HANDSHAKE_REQUEST_ID = 30100;
    static constexpr uint16_t HANDSHAKE_RESPONSE_ID = 30110;
    static constexpr uint32_t PROTOCOL_VERSION = 1;

    // One frame waiting to be written.
    struct SEND_REQUEST
    {
        SEND_REQUEST(NETWORK_CONNECTION connection, const NETWORK_MESSAGE& message);
        ~SEND_REQUEST();
        SEND_REQUEST(const SEND_REQUEST&) = delete;
        SEND_REQUEST& operator=(const SEND_REQUEST&) = delete;

        NETWORK_CONNECTION connection;
        uint8_t* data = nullptr;  // frame header, then the message
        uint32_t size = 0;
        uint32_t sent = 0;
        uint8_t frame_header[FRAME_HEADER_SIZE] = {};
        SEND_REQUEST* next = nullptr;  // newer
        SEND_REQUEST* prev = nullptr;  // older
    };

    // stop_message_function_calls: refuse (and drop the connection of) any
    // message that carries an echoed reply callback. no_protocol: never
    // open a handshake nor hold messages for one.
    NETWORK_MANAGER(uint8_t stop_message_function_calls, uint8_t no_protocol);
    // Drops every connection (disconnect callbacks, reason 0), purges them
    // (removed callbacks), and discards unsent frames.
    ~NETWORK_MANAGER();
    NETWORK_MANAGER(const NETWORK_MANAGER&) = delete;
    NETWORK_MANAGER& operator=(const NETWORK_MANAGER&) = delete;

    // Blocks for the name look-up and up to connect_timeout seconds. An
    // empty reference on failure, after connect_failed_callback and
    // connect_callback with the empty reference.
    NETWORK_CONNECTION connect(const char* host, uint16_t port, NETWORK_MESSAGE_CALLBACK message_callback,
                               void* user);
    // Stores the six values, then listens on the port (0: any free port).
    bool listen(uint16_t port, NETWORK_MESSAGE_CALLBACK default_message_callback, void* default_message_user,
                NETWORK_USER_CALLBACK connect_callback, NETWORK_USER_CALLBACK disconnect_callback,
                NETWORK_USER_CALLBACK removed_callback, void* callback_user);
    // The local port of a listening socket, in the order listen opened
    // them; 0 for another index.
    uint16_t get_listening_port(int index) const;

    NETWORK_CONNECTION get_connection(int index) const;
    int get_number_of_connections() const;
    void process_connect(NETWORK_CONNECTION connection);

    // True when a and b agree after both are shifted right by bits.
    static uint8_t ip_matches(uint32_t a, uint32_t b, uint8_t bits);

    // Queues the message as one frame, or holds it while the connection's
    // handshake is outstanding. False for an empty or unconnected
    // connection, and for a message too long for a frame. The message keeps
    // its packed (possibly encrypted) form with the trailer.
    bool send(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message, NETWORK_MESSAGE_CALLBACK reply_callback,
              void* reply_user, uint8_t handshake_message);

    // One pass: accept, purge the dead, receive (per connection while bytes
    // are ready, within the step's byte and time budgets; frames in
    // order), then per connection the handshake give-up, the idle limit
    // and the ping. True when a connection was accepted or bytes arrived.
    bool monitor();
    // Writes queued frames, one attempt per frame. True when a frame was
    // left partly written.
    bool monitor_send();
    bool monitor_receive();

    void send_ping(NETWORK_CONNECTION connection);
    void send_pong(NETWORK_CONNECTION connection);

    void disconnect(NETWORK_CONNECTION connection, uint8_t reason);
    void disconnect_all(uint8_t reason);
    void disconnect_socket(NETWORK_CONNECTION connection);
    void process_disconnects(CONNECTION_LIST& list);
    void add_socket_to_dead_queue(NETWORK_CONNECTION connection);
    void process_dead_sockets(uint8_t force);

    bool is_send_waiting() const;

    // Raw bytes on a connection in stream mode. False (received or sent
    // untouched) when the connection is not in stream mode or has no
    // connected socket; a lost connection is dropped and gives false.
    bool receive_stream_data(NETWORK_CONNECTION connection, uint8_t* buffer, uint32_t max, uint32_t& received);
    bool send_stream_data(NETWORK_CONNECTION connection, const uint8_t* buffer, uint32_t max, uint32_t& sent);
    // Waits at most timeout_ms until the connection's socket has bytes (or
    // its end) to read, instead of sleeping a fixed time: true when it has.
    // False at once for an empty or closed connection.
    bool wait_for_data(const NETWORK_CONNECTION& connection, uint32_t timeout_ms);

    // Key-exchange handshake.
    void generate_private_key(NETWORK_CONNECTION connection);
    void send_protocol_request(NETWORK_CONNECTION connection);
    // True when the message was a 30100 (30110) and was consumed: answered
    // or, when it is short or unusable, refused without effect.
    bool handle_protocol_request(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message);
    bool handle_protocol_response(NETWORK_CONNECTION connection, NETWORK_MESSAGE& message);
    void flush_pending_messages(NETWORK_CONNECTION connection);

    static bool is_ping_message(NETWORK_MESSAGE& message);
    static bool is_pong_message(NETWORK_MESSAGE& message);

    void call_message_callback(NETWORK_MESSAGE_CALLBACK& callback, NETWORK_CONNECTION connection,
                               NETWORK_MESSAGE& message, void* user);
    void call_user_callback(NETWORK_USER_CALLBACK& callback, NETWORK_CONNECTION connection, void* user,
                            uint8_t value);

    static void delete_send_request(SEND_REQUEST*& request, SEND_REQUEST*& head, SEND_REQUEST*& tail,
                                    int32_t& count);

    NETWORK_USER_CALLBACK connect_callback = nullptr;
    NETWORK_USER_CALLBACK disconnect_callback = nullptr;
    NETWORK_USER_CALLBACK removed_callback = nullptr;
    void* callback_user = nullptr;
    NETWORK_MESSAGE_CALLBACK default_message_callback = nullptr;
    void* default_message_user = nullptr;
    NETWORK_BACKLOG_CALLBACK backlog_callback = nullptr;
    void* backlog_user = nullptr;
    NETWORK_PING_CALLBACK ping_callback = nullptr;
    void* ping_user = nullptr;
    NETWORK_CONNECT_FAILED_CALLBACK connect_failed_callback = nullptr;
    void* connect_failed_user = nullptr;

    const uint8_t stop_message_function_calls;
    const uint8_t no_protocol;
    int32_t connect_timeout = 10;  // seconds
    // The receive step's budgets: a connection is read on while it has
    // bytes ready, until it gave this many in the step or the step has run
    // this long. Every connection gets at least one receive call a step.
    uint32_t receive_step_byte_limit = STEP_BYTE_LIMIT;
    uint32_t receive_step_time_limit_ms = STEP_TIME_LIMIT_MS;
    // When set, connect gives up its wait once the flag is non-zero.
    const std::atomic<uint8_t>* connect_cancel = nullptr;

private:
    // What became of one complete incoming message.
    enum class OUTCOME
    {
        SYSTEM,     // ping, pong or handshake: handled here
        DELIVERED,  // an ordinary message, handed to its callback (or to nobody)
        REFUSED     // not delivered; the connection is dropped
    };

    void accept_connections(bool& accepted);
    // Receive calls on the connection while bytes are ready, within the
    // step's budgets; complete frames are processed in order. A connection
    // that must go is appended to drop.
    void receive_step(const NETWORK_CONNECTION& connection, CONNECTION_LIST& drop, bool& received,
                      uint32_t step_start);
    // One receive call; a complete frame is processed. True when the call
    // got every byte it asked for (more may be waiting); got_bytes is what
    // it brought.
    bool receive_call(const NETWORK_CONNECTION& connection, CONNECTION_LIST& drop, bool& received,
                      uint32_t& got_bytes);
    OUTCOME process_message(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message);
    OUTCOME deliver(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message, uint32_t echoed_callback,
                    uint32_t echoed_user);
    void handle_pong(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message);
    void hold_message(const NETWORK_CONNECTION& connection, NETWORK_MESSAGE& message,
                      NETWORK_MESSAGE_CALLBACK reply_callback, void* reply_user);
    void call_ping_callback(const NETWORK_CONNECTION& connection, uint8_t ping_sent, uint8_t timed_out,
                            uint32_t round_trip_ms, double peer_receive_kbps, double peer_send_kbps);

    CONNECTION_LIST connections;
    HXCORE::DYNAMIC_ARRAY<HX_SOCKET::TCPIP_SOCKET*> listening_sockets;
    CONNECTION_LIST dead_connections;
    SEND_REQUEST* send_head = nullptr;
    SEND_REQUEST* send_tail = nullptr;
    int32_t send_count = 0;

    mutable MUTEX connections_lock;
    MUTEX dead_lock;
    mutable MUTEX send_lock;

    NETWORK_REPLY_TOKENS reply_tokens;
};
