// The connection record: reset, transfer samples and rates, held messages.
#include "tarn_libs/modules/code/network/network_manager_info.h"

#include "hxlibs/hxcore/generic/memory/memory.h"
#include "tarn_libs/modules/code/network/network_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <cmath>
#include <cstring>

// Keeps one connection's record: the constructor and destructor both go through clear, which frees
// what the record owns and resets it. Each transfer is logged as a size and a time in one of two
// rings, for sending and receiving, and a rate is worked out only when asked for, by walking a
// ring back from its newest sample. Sending and disconnecting are passed on to the manager.
NETWORK_MANAGER_INFO::NETWORK_MANAGER_INFO(NETWORK_MANAGER* manager) : manager(manager)
{
    clear();
}

NETWORK_MANAGER_INFO::~NETWORK_MANAGER_INFO()
{
    clear();
}

// Discards the held messages unsent; their reply callbacks are not called.
void NETWORK_MANAGER_INFO::delete_pending_messages()
{
    for (PENDING_MESSAGE* held = pending_head; held;)
    {
        PENDING_MESSAGE* next = held->next;
        delete held;
        held = next;
    }
    pending_head = pending_tail = nullptr;
    pending_since = 0;
}

void NETWORK_MANAGER_INFO::clear()
{
    delete socket;
    socket = nullptr;
    // The free call needs the old capacity, so the sizes are zeroed only afterwards.
    HXCORE::MEMORY_LIBC::free(receive_buffer, receive_capacity);
    receive_buffer = nullptr;
    receive_capacity = receive_length = receive_count = 0;
    std::memset(frame_header, 0, sizeof frame_header);
    dead = 0;
    // Starts at the present time, so that idle time is counted from the reset and not from clock
    // zero.
    last_activity = get_ms_count();
    last_ping = 0;
    ping_sent = 0;
    round_trip_ms = FIRST_ROUND_TRIP_MS;
    receive_index = send_index = 0;
    std::memset(receive_times, 0, sizeof receive_times);
    std::memset(receive_sizes, 0, sizeof receive_sizes);
    std::memset(send_times, 0, sizeof send_times);
    std::memset(send_sizes, 0, sizeof send_sizes);
    disconnect_reason = 0;
    disconnecting = 0;
    message_callback = nullptr;
    message_user = nullptr;
    peer_version = 0;
    handshake_done = 0;
    key_agreed = 0;
    stream_mode = 0;
    delete_pending_messages();
}

void NETWORK_MANAGER_INFO::record(uint32_t bytes, int32_t& index, uint32_t* sizes, uint32_t* times)
{
    if (bytes == 0)
        return;
    times[index] = get_ms_count();
    sizes[index] = bytes;
    // The index names the next slot to write; after 9999 it wraps to 0 and the oldest samples are
    // overwritten.
    index = index + 1 == RING_SIZE ? 0 : index + 1;
}

void NETWORK_MANAGER_INFO::record_sent_data(uint32_t bytes)
{
    record(bytes, send_index, send_sizes, send_times);
}

void NETWORK_MANAGER_INFO::record_received_data(uint32_t bytes)
{
    record(bytes, receive_index, receive_sizes, receive_times);
}

// Adds up the samples inside the window and divides by the time since the oldest of them, not by
// the full 5 s. For example, 100000 bytes whose oldest sample is 3000 ms old give 32.55, returned
// as 32.5.
double NETWORK_MANAGER_INFO::get_transfer_rate(int32_t index, const uint32_t* sizes, const uint32_t* times) const
{
    const uint32_t now = get_ms_count();
    if (index < 0 || index >= RING_SIZE)
        index = 0;
    // The sum is 64-bit: a fast loopback moves more than 2 GB in the window,
    // which a 32-bit sum would turn negative.
    int64_t sum = 0;
    uint32_t oldest = 0;
    bool any = false;
    int32_t slot = index;
    for (int32_t visited = 0; visited < RING_SIZE; ++visited)
    {
        slot = slot == 0 ? RING_SIZE - 1 : slot - 1;
        const uint32_t time = times[slot];
        // A time of 0 marks an unused slot. The unsigned subtraction stays right when the
        // millisecond clock wraps.
        if (time == 0 || now - time >= RATE_WINDOW_MS)
            break;
        sum += sizes[slot];
        oldest = time;
        any = true;
    }
    // With all samples taken in the current millisecond, the elapsed time would be a zero divisor.
    if (!any || oldest == now)
        return 0.0;
    const double elapsed = static_cast<int32_t>(now - oldest);
    const double rate = static_cast<double>(sum) * 1000.0 / (elapsed * 1024.0);
    return std::trunc(rate * 10.0) / 10.0;
}

double NETWORK_MANAGER_INFO::get_send_rate_kbps() const
{
    return get_transfer_rate(send_index, send_sizes, send_times);
}

double NETWORK_MANAGER_INFO::get_receive_rate_kbps() const
{
    return get_transfer_rate(receive_index, receive_sizes, receive_times);
}

bool NETWORK_MANAGER_INFO::send_message(NETWORK_MESSAGE& message)
{
    // Without a manager the result is false and the message is left untouched.
    return manager && manager->send(NETWORK_CONNECTION(this), message, nullptr, nullptr, 0);
}

void NETWORK_MANAGER_INFO::disconnect()
{
    if (manager)
        manager->disconnect(NETWORK_CONNECTION(this), 1);
}
