// NETWORK_MANAGER_INFO: the state of one connection of a network manager
// (socket, frame reassembly, activity and ping times, transfer-rate rings,
// key-exchange words, messages held until the handshake), shared by counted
// references. PENDING_MESSAGE: a message held in such a record.
#pragma once

#include "hxlibs/hxcore/generic/patterns/reference_counted.h"
#include "tarn_libs/platform/code/network_message.h"
#include "tarn_libs/platform/code/tcpip.h"

#include <atomic>
#include <cstdint>

class NETWORK_MANAGER;
class NETWORK_MANAGER_INFO;

using NETWORK_CONNECTION = HXCORE::REFERENCE_COUNTER<NETWORK_MANAGER_INFO>;
using NETWORK_MESSAGE_CALLBACK = void (*)(NETWORK_MANAGER& manager, NETWORK_CONNECTION connection,
                                          NETWORK_MESSAGE& message, void* user);

class PENDING_MESSAGE : public NETWORK_MESSAGE
{
public:
    NETWORK_MESSAGE_CALLBACK reply_callback = nullptr;
    void* reply_user = nullptr;
    PENDING_MESSAGE* next = nullptr;
    PENDING_MESSAGE* prev = nullptr;
};

class NETWORK_MANAGER_INFO : public HXCORE::REFERENCE_COUNTED<NETWORK_MANAGER_INFO>
{
public:
    static constexpr int32_t RING_SIZE = 10000;
    // Samples older than this do not count towards a rate.
    static constexpr uint32_t RATE_WINDOW_MS = 5000;
    static constexpr uint32_t FIRST_ROUND_TRIP_MS = 100;

    explicit NETWORK_MANAGER_INFO(NETWORK_MANAGER* manager);
    ~NETWORK_MANAGER_INFO();
    NETWORK_MANAGER_INFO(const NETWORK_MANAGER_INFO&) = delete;
    NETWORK_MANAGER_INFO& operator=(const NETWORK_MANAGER_INFO&) = delete;

    // Deletes the socket, the receive buffer and the held messages and puts
    // every field back to its starting value, except the key-exchange words
    // (a handshake sets them before they are used).
    void clear();

    void record_sent_data(uint32_t bytes);
    void record_received_data(uint32_t bytes);
    // kB/s over the last 5 s, truncated to one decimal.
    double get_send_rate_kbps() const;
    double get_receive_rate_kbps() const;
    double get_transfer_rate(int32_t index, const uint32_t* sizes, const uint32_t* times) const;

    // Through the owning manager: an ordinary send without reply routing,
    // and a disconnect with reason 1.
    bool send_message(NETWORK_MESSAGE& message);
    void disconnect();

    HX_SOCKET::TCPIP_SOCKET* socket = nullptr;
    NETWORK_MANAGER* manager;
    // Set by the driving thread when the connection is dropped; other
    // threads may look at it.
    std::atomic<uint8_t> dead{0};

    uint8_t* receive_buffer = nullptr;
    uint32_t receive_capacity = 0;
    uint32_t receive_length = 0;  // of the frame being assembled; 0 while its header is read
    uint32_t receive_count = 0;   // bytes of the frame header, or of the message, so far
    uint8_t frame_header[5] = {};

    uint32_t last_activity = 0;  // when bytes last arrived; once dead, the time of death
    uint32_t last_ping = 0;
    // Whether a ping was ever sent: a last_ping of 0 is a real time when
    // the clock is near its start or has just wrapped.
    uint8_t ping_sent = 0;
    uint32_t round_trip_ms = FIRST_ROUND_TRIP_MS;

    int32_t receive_index = 0;
    int32_t send_index = 0;
    uint32_t receive_times[RING_SIZE];
    uint32_t receive_sizes[RING_SIZE];
    uint32_t send_times[RING_SIZE];
    uint32_t send_sizes[RING_SIZE];

    uint8_t disconnect_reason = 0;
    // Set while the disconnect callback runs, so that a callback that drops
    // the same connection again does not recurse.
    uint8_t disconnecting = 0;
    NETWORK_MESSAGE_CALLBACK message_callback = nullptr;
    void* message_user = nullptr;

    // Read by send, which other threads may call once no handshake is
    // outstanding.
    std::atomic<uint32_t> peer_version{0};
    std::atomic<uint8_t> handshake_done{0};
    // A shared key was computed from a complete handshake message: without
    // one an encrypted body cannot be read.
    uint8_t key_agreed = 0;
    int32_t private_key[4] = {};
    int32_t shared_key[4] = {};
    int32_t prime = 0;

    uint8_t stream_mode = 0;

    uint32_t pending_since = 0;
    PENDING_MESSAGE* pending_head = nullptr;
    PENDING_MESSAGE* pending_tail = nullptr;

private:
    static void record(uint32_t bytes, int32_t& index, uint32_t* sizes, uint32_t* times);
    void delete_pending_messages();
};
