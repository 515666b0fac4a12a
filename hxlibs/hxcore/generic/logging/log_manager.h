// The hub of channel logging. It keeps the channels and handlers, a lock
// and a queue of messages, and routes each message: processed at once on
// the application thread, queued from other threads until the queue is next
// processed, or printed straight to standard output when it is not running,
// has no handler, or is busy.
#pragma once

#include "hxlibs/hxcore/generic/logging/log_channel.h"
#include "hxlibs/hxcore/generic/logging/log_handler.h"
#include "hxlibs/hxcore/generic/logging/log_message.h"
#include "hxlibs/hxcore/generic/patterns/initialisable.h"
#include "hxlibs/hxcore/generic/threads/atomic_queue.h"
#include "hxlibs/hxcore/generic/threads/sync.h"
#include "hxlibs/hxcore/generic/timing/timing.h"

#include <atomic>
#include <cstdint>

namespace HXCORE
{
    class LOG_MANAGER : public INITIALISABLE_CLASS<LOG_MANAGER>
    {
    public:
        // Creates the lock and queue, starts the timing service and the
        // clock, marks the listed channels installed and announces them to
        // the listed handlers.
        static RESULT do_initialisation();
        // Processes the queue, releases what a handler's stop left in it,
        // removes and deletes the handlers, empties the channel list and
        // ends the timing service. Runs after the other threads have ended.
        static void do_shutdown();

        static void install_channel(LOG_CHANNEL* channel);
        // Takes the channel out of the list (its destructor calls this).
        static void remove_channel(LOG_CHANNEL* channel);
        // The manager owns the handler from here on.
        static void install_handler(LOG_HANDLER* handler);
        static void initialise_handler(LOG_HANDLER* handler);
        static void remove_handlers();
        static void update_handlers();

        // The manager's lock is re-entrant; in_lock() tells whether any
        // thread holds it.
        static void lock();
        static void unlock();
        static bool in_lock();

        // Routes a message; the manager owns it from here on.
        static uint32_t log(LOG_MESSAGE* message);
        // Processes the queued messages on the calling thread, until none is
        // left or a handler's result has LOG_RESULT_STOP; returns the result
        // of the last one processed. 0 when the manager is not running.
        static uint32_t process_queue();
        static uint32_t process_message(LOG_MESSAGE* message);
        static void process_message_no_handlers(LOG_MESSAGE* message);
        // A sender's wait for its queued message; returns the handlers'
        // result.
        static uint32_t wait_until_message_is_processed(LOG_MESSAGE* message);
        static void internal_assert(bool condition);

        // The clock value when the manager started; false while stopped.
        static bool get_start_ticks(SYSTEM_TICKS& ticks);

        static LOG_CHANNEL* get_channels() { return channels; }
        static LOG_HANDLER* get_handlers() { return handlers.load(std::memory_order_acquire); }
        static size_t get_queued_count();

    private:
        static void internal_error();
        static void announce_channels(LOG_HANDLER* handler);
        // Marks the message processed, lets a waiting sender take its
        // result, then frees the message.
        static void release_message(LOG_MESSAGE* message, uint32_t result);

        // Pointers are atomic: other threads read them (to find the lock,
        // the queue and the start time) while they exist.
        static inline std::atomic<SYSTEM_TICKS*> timer{nullptr};
        static inline std::atomic<SYNC_MUTEX*> mutex{nullptr};
        static inline std::atomic<ATOMIC_QUEUE<LOG_MESSAGE*>*> queue{nullptr};
        static inline uint32_t next_handler_id = 0;
        // How deep the lock is held; read without the lock to send a
        // message that meets a busy manager straight to standard output.
        static inline std::atomic<int32_t> reentry_flag{0};
        static inline std::atomic<LOG_HANDLER*> handlers{nullptr};
        // Built by the static channels before main; changed under the lock
        // while the manager runs.
        static inline LOG_CHANNEL* channels = nullptr;
    };
}
