// Routing of log messages: direct printing, the queue, and the hand-over
// between a waiting sender and the thread that processes its message.
#include "hxlibs/hxcore/generic/logging/log_manager.h"

#include "hxlibs/hxcore/generic/debugging/debugger.h"
#include "hxlibs/hxcore/generic/threads/thread.h"

#include <condition_variable>
#include <mutex>
#include <string>

namespace HXCORE
{
    namespace
    {
        // A sender off the application thread waits for "processed"; the
        // processing thread then waits for the sender to clear "waiting"
        // before it frees the message. One lock and condition for every
        // message: they outlive any message (never destroyed), so the last
        // notify never touches freed memory.
        struct HANDOVER
        {
            // release_message and wait_until_message_is_processed test and change the hand-over
            // fields under this lock, so a notify cannot slip in between a test and the sleep that
            // follows it.
            std::mutex lock;
            std::condition_variable changed;
        };

        HANDOVER& handover()
        {
            // Built by the first caller; the language makes this safe when two threads arrive at
            // once.
            static HANDOVER* const shared = new HANDOVER;
            return *shared;
        }

        // Holds the manager's re-entrant lock for a scope (nothing while
        // the manager has no lock).
        class MANAGER_LOCK
        {
        public:
            // Lock and unlock each look the mutex up again, so the pointer must not change while a
            // scope is open.
            MANAGER_LOCK() { LOG_MANAGER::lock(); }
            ~MANAGER_LOCK() { LOG_MANAGER::unlock(); }
            MANAGER_LOCK(const MANAGER_LOCK&) = delete;
            MANAGER_LOCK& operator=(const MANAGER_LOCK&) = delete;
        };
    }

    void LOG_MANAGER::internal_error()
    {
        DEBUGGER::print("internal log manager error");
        DEBUGGER::pause();
    }

    // A failed check prints and pauses but does not return early, so the caller carries on if the
    // pause comes back.
    void LOG_MANAGER::internal_assert(bool condition)
    {
        if (!condition)
            internal_error();
    }

    void LOG_MANAGER::lock()
    {
        SYNC_MUTEX* region = mutex.load(std::memory_order_acquire);
        if (!region)
            return;
        region->lock();
        // Raised only once the mutex is held, so the holder alone changes the count: 1 for a
        // single hold, 2 for a nested one.
        reentry_flag.fetch_add(1, std::memory_order_acq_rel);
    }

    void LOG_MANAGER::unlock()
    {
        SYNC_MUTEX* region = mutex.load(std::memory_order_acquire);
        if (!region)
            return;
        // Lowered before the mutex is let go; afterwards the count belongs to whichever thread
        // takes the lock next.
        reentry_flag.fetch_sub(1, std::memory_order_acq_rel);
        region->unlock();
    }

    bool LOG_MANAGER::in_lock()
    {
        // The answer is also true when the calling thread itself is the holder, and it may be out
        // of date as soon as it is returned.
        return reentry_flag.load(std::memory_order_acquire) > 0;
    }

    // Callers hold the lock, so no channel joins or leaves during the walk. The handler hears
    // installed() before its first channel.
    void LOG_MANAGER::announce_channels(LOG_HANDLER* handler)
    {
        handler->installed();
        for (LOG_CHANNEL* channel = channels; channel; channel = channel->next)
            handler->initialise_channel(*channel);
    }

    RESULT LOG_MANAGER::do_initialisation()
    {
        // The mutex has to exist before the next line, because a MANAGER_LOCK without one does
        // nothing.
        mutex.store(new SYNC_MUTEX, std::memory_order_release);
        MANAGER_LOCK held;
        queue.store(new ATOMIC_QUEUE<LOG_MESSAGE*>, std::memory_order_release);
        TIMING::initialise();
        SYSTEM_TICKS* start = new SYSTEM_TICKS;
        SYSTEM_TICKS::get_current_value(*start);
        // Published only after the value is filled in, since get_start_ticks reads it without the
        // lock.
        timer.store(start, std::memory_order_release);
        // Channels that joined before the manager ran were only linked into the list, so they are
        // marked here. One already marked would mean a second installation.
        for (LOG_CHANNEL* channel = channels; channel; channel = channel->next)
        {
            internal_assert(!(channel->flags & LOG_FLAG_INSTALLED));
            channel->installed();
        }
        for (LOG_HANDLER* handler = handlers.load(std::memory_order_acquire); handler; handler = handler->next)
        {
            // A nested hold, which takes the count from 1 to 2; the mutex has to be re-entrant for
            // this.
            MANAGER_LOCK announcing;
            announce_channels(handler);
        }
        return RESULT(0);
    }

    void LOG_MANAGER::do_shutdown()
    {
        // Nobody may be inside the manager now, because its mutex is deleted further down.
        internal_assert(reentry_flag.load(std::memory_order_acquire) == 0);
        process_queue();
        // A handler's stop can leave messages queued. Nobody would process
        // them now, and a sender waiting for one would wait for ever.
        if (ATOMIC_QUEUE<LOG_MESSAGE*>* pending = queue.load(std::memory_order_acquire))
        {
            LOG_MESSAGE* message = nullptr;
            // These messages reach no handler, so a waiting sender gets 0 as its result.
            while (pending->pop(message, ATOMIC_QUEUE_BASE::DONT_WAIT))
                release_message(message, 0);
        }
        // Has to come before the channel list is emptied: each handler cleans up its data by
        // walking that list.
        remove_handlers();
        {
            // This scope closes before the mutex is deleted, as its end unlocks through that
            // mutex. A channel destroyed later finds the list empty and skips the handlers, which
            // have already cleaned up for it.
            MANAGER_LOCK held;
            channels = nullptr;
        }
        delete queue.exchange(nullptr, std::memory_order_acq_rel);
        delete mutex.exchange(nullptr, std::memory_order_acq_rel);
        delete timer.exchange(nullptr, std::memory_order_acq_rel);
        TIMING::shutdown();
    }

    void LOG_MANAGER::install_channel(LOG_CHANNEL* channel)
    {
        MANAGER_LOCK held;
        // New channels go to the front, so walks meet the newest first. Before the manager runs
        // this linking is all that happens; do_initialisation does the rest.
        channel->next = channels;
        channels = channel;
        if (is_initialised())
        {
            internal_assert(!(channel->flags & LOG_FLAG_INSTALLED));
            channel->installed();
            for (LOG_HANDLER* handler = handlers.load(std::memory_order_acquire); handler; handler = handler->next)
                handler->initialise_channel(*channel);
        }
    }

    void LOG_MANAGER::remove_channel(LOG_CHANNEL* channel)
    {
        MANAGER_LOCK held;
        // The walk keeps the address of the pointer that leads to each channel, so the first
        // channel needs no special case. With C, B, A listed, removing B writes A into C's next. A
        // channel that is not listed changes nothing.
        for (LOG_CHANNEL** link = &channels; *link; link = &(*link)->next)
        {
            if (*link != channel)
                continue;
            *link = channel->next;
            channel->next = nullptr;
            if (is_initialised())
            {
                for (LOG_HANDLER* handler = handlers.load(std::memory_order_acquire); handler;
                     handler = handler->next)
                    handler->cleanup_channel(*channel);
                channel->removed();
            }
            break;
        }
    }

    void LOG_MANAGER::install_handler(LOG_HANDLER* handler)
    {
        MANAGER_LOCK held;
        // The id must be set before the channels are announced, because handlers use it as their
        // slot number. Ids start at 0 and remove_handlers does not reset the counter, so a later
        // handler does not inherit an old slot.
        handler->id = next_handler_id++;
        handler->next = handlers.load(std::memory_order_acquire);
        // Stored after next is set, so whoever reads the new head can follow the whole list.
        handlers.store(handler, std::memory_order_release);
        if (is_initialised())
            announce_channels(handler);
    }

    void LOG_MANAGER::initialise_handler(LOG_HANDLER* handler)
    {
        MANAGER_LOCK held;
        announce_channels(handler);
    }

    void LOG_MANAGER::remove_handlers()
    {
        MANAGER_LOCK held;
        // The list is detached first, so from here on log() finds no handler and prints directly.
        LOG_HANDLER* handler = handlers.exchange(nullptr, std::memory_order_acq_rel);
        while (handler)
        {
            // Read before the handler is deleted, since the link is part of it.
            LOG_HANDLER* next = handler->next;
            for (LOG_CHANNEL* channel = channels; channel; channel = channel->next)
                handler->cleanup_channel(*channel);
            handler->removed();
            delete handler;
            handler = next;
        }
    }

    void LOG_MANAGER::update_handlers()
    {
        MANAGER_LOCK held;
        for (LOG_CHANNEL* channel = channels; channel; channel = channel->next)
        {
            channel->updated();
            for (LOG_HANDLER* handler = handlers.load(std::memory_order_acquire); handler; handler = handler->next)
                handler->update_channel(*channel);
        }
    }

    // Returns 0 for a message printed directly or queued without waiting. A handler that logs from
    // output() is printed too, because process_queue holds the lock meanwhile; this keeps output()
    // from being entered again.
    uint32_t LOG_MANAGER::log(LOG_MESSAGE* message)
    {
        // Read without the lock: a message that meets another thread inside
        // the manager is printed rather than queued.
        if (!is_initialised() || !handlers.load(std::memory_order_acquire) ||
            reentry_flag.load(std::memory_order_acquire) > 0)
        {
            process_message_no_handlers(message);
            return 0;
        }
        bool wait = false;
        uint32_t result = 0;
        {
            MANAGER_LOCK held;
            const bool on_application = THREAD::is_application();
            // The application thread never waits, as it processes the queue itself just below. One
            // bit of the mask is enough: with flags 0x4 and mask 0x16 the AND is 0x4, so the
            // sender waits.
            wait = !on_application && !message->is_flag_clear(LOG_WAIT_MASK);
            if (wait)
                message->waiting.store(1, std::memory_order_release);
            // The waiting mark has to be set before this push; release_message reads it to decide
            // whether it may free the message at once.
            queue.load(std::memory_order_acquire)->push(message);
            // From here on the message may be gone unless this sender waits.
            if (on_application && reentry_flag.load(std::memory_order_acquire) == 1)
                result = process_queue();
        }
        // Done after the scope above has let the manager's lock go, because process_queue needs
        // that lock to reach the message.
        if (wait)
            result = wait_until_message_is_processed(message);
        return result;
    }

    uint32_t LOG_MANAGER::process_queue()
    {
        // Stopped: there is no lock and nothing queued.
        if (!mutex.load(std::memory_order_acquire))
            return 0;
        MANAGER_LOCK held;
        ATOMIC_QUEUE<LOG_MESSAGE*>* pending = queue.load(std::memory_order_acquire);
        uint32_t result = 0;
        LOG_MESSAGE* message = nullptr;
        // Stop is tested before the pop, so no message is taken out and then dropped. The result
        // is replaced each time, not ORed: 0x4 followed by 0 returns 0.
        while (!(result & LOG_RESULT_STOP) && pending->pop(message, ATOMIC_QUEUE_BASE::DONT_WAIT))
            result = process_message(message);
        return result;
    }

    uint32_t LOG_MANAGER::process_message(LOG_MESSAGE* message)
    {
        uint32_t result = 0;
        // A stop from one handler does not keep the message from the others: 0x4 from one and
        // 0x800 from another give 0x804.
        for (LOG_HANDLER* handler = handlers.load(std::memory_order_acquire); handler; handler = handler->next)
            result |= handler->output(*message);
        release_message(message, result);
        return result;
    }

    void LOG_MANAGER::release_message(LOG_MESSAGE* message, uint32_t result)
    {
        HANDOVER& shared = handover();
        {
            std::unique_lock<std::mutex> guard(shared.lock);
            // Written before processed is set, because the sender reads it as soon as it sees that
            // mark.
            message->result = result;
            message->processed.store(1, std::memory_order_release);
            shared.changed.notify_all();
            // Passes at once when nobody waits. Otherwise it gives up the hand-over lock while
            // asleep, so the sender can get in. process_queue still holds the manager's lock here,
            // so the sender must not need that lock to finish.
            shared.changed.wait(guard, [message] { return message->waiting.load(std::memory_order_acquire) == 0; });
        }
        delete message;
    }

    uint32_t LOG_MANAGER::wait_until_message_is_processed(LOG_MESSAGE* message)
    {
        HANDOVER& shared = handover();
        std::unique_lock<std::mutex> guard(shared.lock);
        // Returns at once if the message was processed before the sender got here; it still
        // exists, because waiting is still 1.
        shared.changed.wait(guard, [message] { return message->processed.load(std::memory_order_acquire) != 0; });
        // Copied out before waiting is cleared, after which the message may be freed.
        const uint32_t result = message->result;
        message->waiting.store(0, std::memory_order_release);
        // Under the lock: the processing thread frees the message only after
        // this sender lets go of it.
        shared.changed.notify_all();
        return result;
    }

    void LOG_MANAGER::process_message_no_handlers(LOG_MESSAGE* message)
    {
        const uint32_t flags = message->flags;
        // One print, so that lines from several threads do not mix.
        std::string text;
        if ((flags & (LOG_FLAG_SHOW_CHANNEL | LOG_FLAG_VERBOSE)) && message->channel && message->channel->name)
        {
            text += message->channel->name;
            text += ": ";
        }
        // Values are joined without separators, and one with no 8-bit rendering is skipped.
        // Channel "net" with the values "port " and 80 prints as "net: port 80".
        for (const LOGGABLE* value = message->loggables; value; value = value->next)
            if (const char* rendering = value->get_as_c8())
                text += rendering;
        if (flags & LOG_FLAG_CALL_STACK)
        {
            text += "\nstack:";
            const CALL_STACK& stack = message->call_stack;
            for (int32_t i = 0; i < stack.get_routine_count(); ++i)
            {
                text += "\n\t";
                text += stack.get_routine_name(i).get_buffer().as_c8();
            }
        }
        text += "\n";
        DEBUGGER::print(text.c_str());
        message->processed.store(1, std::memory_order_release);
        // Pauses on the sender's own thread, after the text is out.
        if (flags & LOG_PAUSE_MASK)
            DEBUGGER::pause();
        // No hand-over is needed: log() comes here before it marks a message as waiting.
        delete message;
    }

    // Leaves ticks untouched when it returns false.
    bool LOG_MANAGER::get_start_ticks(SYSTEM_TICKS& ticks)
    {
        const SYSTEM_TICKS* start = timer.load(std::memory_order_acquire);
        if (!start)
            return false;
        ticks = *start;
        return true;
    }

    size_t LOG_MANAGER::get_queued_count()
    {
        // Reads 0 while there is no queue, before the start and after shutdown.
        const ATOMIC_QUEUE<LOG_MESSAGE*>* pending = queue.load(std::memory_order_acquire);
        return pending ? pending->get_count() : 0;
    }
}
