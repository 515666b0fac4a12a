// The thread pool over the host's detached threads, locks and conditions.
#include "tarn_libs/modules/code/threading/thread_pool.h"

#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs submitted requests on worker threads, one for each key pair, started when a request for
// that pair first comes in. submit_request links a request into its queue and signals; run_worker
// takes it off, runs it unlocked, deletes it and waits for more. Ending is cooperative: update or
// exit_threads flags a queue and drops it from the list, then its worker frees it and lowers
// thread_count, which exit_threads waits on. The list and the count are guarded by queues_lock,
// the requests by their queue's own lock.
std::atomic<THREAD_POOL*> THREAD_POOL::instance{nullptr};

namespace
{
    void delete_requests(THREAD_REQUEST*& head, THREAD_REQUEST*& tail)
    {
        while (head)
        {
            THREAD_REQUEST* request = head;
            head = request->next;
            delete request;
        }
        tail = nullptr;
    }

    // Strict order by first key, then second: (1, 9) comes before (2, 0), and (2, 0) before (2,
    // 3). Equal pairs give false both ways, as the binary search needs.
    bool key_less(int32_t a1, int32_t a2, int32_t b1, int32_t b2)
    {
        return a1 != b1 ? a1 < b1 : a2 < b2;
    }
}

bool THREAD_REQUEST::can_discard(THREAD_REQUEST&)
{
    return false;
}

void THREAD_REQUEST::cancel() {}

bool THREAD_REQUEST::is_exiting_thread() const
{
    if (!queue)
        return false;
    MUTEX_GUARD guard(queue->lock);
    return queue->exiting;
}

void THREAD_REQUEST::sleep()
{
    if (queue)
        queue->sleep();
}

// The limit is kept in the queue, not the request: it stays in force for later requests there
// until set again. 0 turns update's busy report off.
void THREAD_REQUEST::set_delayed_time(uint32_t ms)
{
    if (!queue)
        return;
    MUTEX_GUARD guard(queue->lock);
    queue->delayed_time = ms;
}

void CALLBACK_REQUEST::do_work(void* thread_data)
{
    if (function)
        function(*this, thread_data);
}

THREAD_QUEUE::THREAD_QUEUE(THREAD_POOL* pool, int32_t key1, int32_t key2)
    : pool(pool), key1(key1), key2(key2)
{
}

THREAD_QUEUE::~THREAD_QUEUE()
{
    delete_requests(head, tail);
}

void THREAD_QUEUE::sleep()
{
    MUTEX_GUARD guard(lock);
    // exiting is tested under the lock that guards its setting, so the signal of an ending queue
    // cannot fall between the test and the wait. With busy_since at 0, update does not report a
    // sleeping worker; the time starts afresh on waking.
    if (!exiting)
    {
        busy_since = 0;
        condition.wait(lock.native());
        busy_since = get_ms_count();
    }
}

THREAD_CONDITION::THREAD_CONDITION()
{
    if (THREAD_POOL* pool = THREAD_POOL::get_instance())
        pool->add_condition(this);
}

THREAD_CONDITION::~THREAD_CONDITION()
{
    // Taken off the list, or exit_threads would later call set on a destroyed object.
    if (THREAD_POOL* pool = THREAD_POOL::get_instance())
        pool->remove_condition(this);
}

THREAD_POOL::THREAD_POOL(int32_t stack_size, START_CALLBACK start_callback, END_CALLBACK end_callback,
                         void* user_data)
    : stack_size(stack_size), start_callback(start_callback), end_callback(end_callback), user_data(user_data)
{
    queues.reserve(10);
    conditions.reserve(10);
}

THREAD_POOL::~THREAD_POOL()
{
    for (THREAD_QUEUE* queue : queues)
        delete queue;
}

THREAD_POOL* THREAD_POOL::startup(int32_t stack_size, START_CALLBACK start_callback, END_CALLBACK end_callback,
                                  void* user_data)
{
    THREAD_POOL* pool = new THREAD_POOL(stack_size, start_callback, end_callback, user_data);
    THREAD_POOL* none = nullptr;
    // Of several threads starting at once, one swaps null for its pool; the others find instance
    // set, delete their own pool, which has no workers yet, and return null.
    if (!instance.compare_exchange_strong(none, pool, std::memory_order_acq_rel))
    {
        delete pool;
        return nullptr;
    }
    return pool;
}

void THREAD_POOL::shutdown()
{
    if (!get_instance())
        return;
    // instance stays set until the workers have ended, because their calls, such as
    // get_thread_data, look the pool up through it.
    exit_threads();
    THREAD_POOL* pool = instance.exchange(nullptr, std::memory_order_acq_rel);
    delete pool;
}

size_t THREAD_POOL::find_queue(int32_t key1, int32_t key2, bool& found) const
{
    // The keys come in through the capture, so the searched value is a dummy nullptr. With queues
    // (1, 5), (2, 0) and (2, 7), a search for (2, 3) gives index 2 and found false; inserting
    // there keeps the order.
    const auto at = std::lower_bound(queues.begin(), queues.end(), nullptr,
                                     [&](const THREAD_QUEUE* queue, std::nullptr_t) {
                                         return key_less(queue->key1, queue->key2, key1, key2);
                                     });
    found = at != queues.end() && (*at)->key1 == key1 && (*at)->key2 == key2;
    return static_cast<size_t>(at - queues.begin());
}

THREAD_QUEUE* THREAD_POOL::get_queue(int32_t key1, int32_t key2) const
{
    bool found = false;
    const size_t index = find_queue(key1, key2, found);
    return found ? queues[index] : nullptr;
}

void THREAD_POOL::start_worker(THREAD_QUEUE* queue)
{
    // Counted here, under queues_lock, rather than when the thread first
    // runs: otherwise exit_threads could see no threads and return while
    // this one is about to touch the pool.
    queue->thread_index = thread_count;
    // A size below the platform's minimum is refused and the default kept:
    // the launcher asks for 1024 bytes and needs the default stack.
    const int status =
        host::start_detached_task(worker_entry, queue, stack_size > 0 ? static_cast<size_t>(stack_size) : 0);
    if (status == 0)
        ++thread_count;
    else
        std::fprintf(stderr, "THREAD_POOL::submit_request() - unable to create thread (%s)\n", std::strerror(-status));
}

void THREAD_POOL::submit_request(THREAD_REQUEST* request, int32_t key1, int32_t key2)
{
    THREAD_POOL* pool = get_instance();
    if (!pool || !request)
        return;
    request->submit_time = get_ms_count();
    // Held to the end of the function, so that neither update nor an ending worker can retire or
    // free the queue between the search and the signal.
    MUTEX_GUARD pool_guard(pool->queues_lock);

    bool found = false;
    const size_t index = pool->find_queue(key1, key2, found);
    THREAD_QUEUE* queue;
    if (found)
        queue = pool->queues[index];
    else
    {
        queue = new THREAD_QUEUE(pool, key1, key2);
        pool->queues.insert(pool->queues.begin() + static_cast<ptrdiff_t>(index), queue);
        pool->start_worker(queue);
    }

    MUTEX_GUARD queue_guard(queue->lock);
    THREAD_REQUEST* previous = nullptr;
    // previous trails the scan so that a discarded request can be unlinked. With A and B pending
    // and B discarded, A's next becomes null and tail moves back to A; with both discarded, head
    // and tail are null and the append below sets head.
    for (THREAD_REQUEST* pending = queue->head; pending;)
    {
        THREAD_REQUEST* following = pending->next;
        if (pending->can_discard(*request))
        {
            (previous ? previous->next : queue->head) = following;
            if (queue->tail == pending)
                queue->tail = previous;
            delete pending;
        }
        else
            previous = pending;
        pending = following;
    }
    // The worker clears running and deletes the request only with this lock held, so the pointer
    // stays valid during both calls.
    if (queue->running && queue->running->can_discard(*request))
        queue->running->cancel();

    request->next = nullptr;
    request->queue = queue;
    (queue->tail ? queue->tail->next : queue->head) = request;
    queue->tail = request;
    queue->last_submit_time = get_ms_count();
    queue_guard.unlock();
    queue->condition.signal();
}

void THREAD_POOL::worker_entry(void* queue)
{
    THREAD_QUEUE* own = static_cast<THREAD_QUEUE*>(queue);
    own->pool->run_worker(own);
}

void THREAD_POOL::run_worker(THREAD_QUEUE* queue)
{
    void* thread_data = start_callback ? start_callback(queue->thread_index, user_data) : nullptr;

    {
        MUTEX_GUARD queue_guard(queue->lock);
        queue->thread_id = host::system_thread_id();
        while (!queue->exiting)
        {
            if (THREAD_REQUEST* request = queue->head)
            {
                // The request leaves the list but stays in running while it executes, so
                // get_thread_busy still counts it and a newer one can cancel it.
                queue->head = request->next;
                if (!queue->head)
                    queue->tail = nullptr;
                queue->running = request;
                queue_guard.unlock();

                if (request->delay_ms != 0)
                {
                    // The signed difference works across the clock's wrap and makes a passed
                    // deadline negative: submitted at 1000 with a delay of 500, a request taken at
                    // 1200 sleeps 300 ms, at 1600 not at all. Requests behind it in the queue are
                    // held up as well.
                    const int32_t wait =
                        static_cast<int32_t>(request->submit_time + request->delay_ms - get_ms_count());
                    if (wait > 0)
                        tarn_sleep(static_cast<uint32_t>(wait));
                }
                request->do_work(thread_data);

                queue_guard.lock();
                queue->running = nullptr;
                delete request;
            }
            // exiting may have been set, and its signal sent, while do_work ran unlocked; a wait
            // begun now would miss it.
            if (queue->exiting)
                break;
            // A single wait is enough, since the outer loop looks at head again after each wake,
            // whatever caused it.
            if (!queue->head)
            {
                queue->busy_since = 0;
                queue->condition.wait(queue->lock.native());
            }
            queue->busy_since = get_ms_count();
        }
    }

    // Runs before thread_count falls, so exit_threads, and with it shutdown, still waits for this
    // callback.
    if (end_callback)
        end_callback(queue->thread_index, user_data, thread_data);

    // Whoever flags this queue holds queues_lock until after the signal, so taking it here puts
    // the delete off until they are done with the queue's condition.
    MUTEX_GUARD pool_guard(queues_lock);
    delete queue;  // its pending requests go unrun
    --thread_count;
}

void THREAD_POOL::wake(int32_t key1, int32_t key2)
{
    THREAD_POOL* pool = get_instance();
    if (!pool)
        return;
    MUTEX_GUARD guard(pool->queues_lock);
    if (THREAD_QUEUE* queue = pool->get_queue(key1, key2))
        queue->condition.signal();
}

bool THREAD_POOL::get_thread_busy(int32_t key1, int32_t key2)
{
    THREAD_POOL* pool = get_instance();
    if (!pool)
        return false;
    MUTEX_GUARD guard(pool->queues_lock);
    THREAD_QUEUE* queue = pool->get_queue(key1, key2);
    if (!queue)
        return false;
    MUTEX_GUARD queue_guard(queue->lock);
    return queue->running || queue->head;
}

int32_t THREAD_POOL::get_number_of_threads()
{
    THREAD_POOL* pool = get_instance();
    if (!pool)
        return -1;
    MUTEX_GUARD guard(pool->queues_lock);
    return pool->thread_count;
}

void THREAD_POOL::set_thread_data(void* data)
{
    if (THREAD_POOL* pool = get_instance())
        pool->thread_data_key.set(data);
}

void* THREAD_POOL::get_thread_data()
{
    THREAD_POOL* pool = get_instance();
    return pool ? pool->thread_data_key.get() : nullptr;
}

unsigned long THREAD_POOL::get_thread_id()
{
    return get_instance() ? host::system_thread_id() : 0;
}

bool THREAD_POOL::update(unsigned long& busy_thread_id)
{
    THREAD_POOL* pool = get_instance();
    if (!pool)
        return false;
    HXCORE::LOG_MANAGER::process_queue();
    MUTEX_GUARD guard(pool->queues_lock);

    bool result = true;
    if (pool->update_index >= 0 && pool->update_index < static_cast<int32_t>(pool->queues.size()))
    {
        THREAD_QUEUE* queue = pool->queues[static_cast<size_t>(pool->update_index)];
        const uint32_t now = get_ms_count();
        MUTEX_GUARD queue_guard(queue->lock);
        // Idle time runs from the last submission, and the unsigned subtraction holds across the
        // clock's wrap. A queue with a running or pending request is kept however old that
        // submission is.
        if (!queue->exiting && !queue->running && !queue->head &&
            now - queue->last_submit_time > RETIRE_AFTER_MS)
        {
            queue->key1 = -1;
            queue->key2 = -1;
            queue->exiting = true;
            queue_guard.unlock();
            queue->condition.signal();
            // Once off the list, the same keys get a new queue and worker at the next submission.
            // The index steps back because the following queue moves into this place: 2 becomes 1,
            // and the increment below makes it 2 again.
            pool->queues.erase(pool->queues.begin() + pool->update_index);
            --pool->update_index;
        }
        else if (queue->busy_since != 0 && queue->delayed_time != 0 && now - queue->busy_since >= queue->delayed_time)
        {
            queue->busy_since = 0;  // reported once per busy stretch
            busy_thread_id = queue->thread_id;
            result = false;
        }
    }

    ++pool->update_index;
    if (pool->update_index >= static_cast<int32_t>(pool->queues.size()))
        pool->update_index = 0;
    return result;
}

// Must not be called from a worker: that thread stays in thread_count until its do_work returns,
// so the wait would never end.
void THREAD_POOL::exit_threads()
{
    THREAD_POOL* pool = get_instance();
    if (!pool)
        return;
    MUTEX_GUARD guard(pool->queues_lock);
    {
        MUTEX_GUARD conditions_guard(pool->conditions_lock);
        for (THREAD_CONDITION* condition : pool->conditions)
            condition->set();
    }

    for (THREAD_QUEUE* queue : pool->queues)
    {
        {
            MUTEX_GUARD queue_guard(queue->lock);
            queue->key1 = -1;
            queue->key2 = -1;
            queue->exiting = true;
        }
        queue->condition.signal();
    }
    pool->queues.clear();
    pool->update_index = 0;

    // A worker that saw the exit flag ends within microseconds: the first
    // rounds only yield, since a millisecond's sleep was most of a quick
    // program's shut-down. A worker that takes longer is waited for in
    // sleeps, not a busy spin. The log queue is served in every round: a
    // worker may be waiting for its message to be written.
    for (uint32_t round = 0; pool->thread_count != 0; ++round)
    {
        // An ending worker needs queues_lock to free its queue and lower thread_count, so keeping
        // it here would make the wait endless.
        guard.unlock();
        HXCORE::LOG_MANAGER::process_queue();
        if (round < EXIT_YIELD_ROUNDS)
            host::yield_processor();
        else
            tarn_sleep(1);
        guard.lock();
    }
}

void THREAD_POOL::add_condition(THREAD_CONDITION* condition)
{
    MUTEX_GUARD guard(conditions_lock);
    conditions.push_back(condition);
}

void THREAD_POOL::remove_condition(THREAD_CONDITION* condition)
{
    MUTEX_GUARD guard(conditions_lock);
    // remove closes the gaps and erase cuts off the leftover end; a condition that was not
    // registered changes nothing.
    conditions.erase(std::remove(conditions.begin(), conditions.end(), condition), conditions.end());
}

void THREADING_ATTACH() {}

void THREADING_DETACH() {}
