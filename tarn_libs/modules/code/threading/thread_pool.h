// The process-wide thread pool: requests run on one detached worker thread
// per queue, queues named by two signed 32-bit keys, in submission order.
// Lock order: the pool's queues_lock before a queue's lock, before
// conditions_lock; do_work runs with no pool lock held.
#pragma once

#include "host/tasks.h"
#include "hxlibs/hxcore/generic/threads/sync.h"
#include "tarn_libs/modules/code/threading/mutex.h"

#include <atomic>
#include <cstdint>
#include <vector>

class THREAD_POOL;
class THREAD_QUEUE;

// A unit of work. Once submitted it belongs to the pool, which deletes it
// after do_work or unrun when it is discarded or its queue ends.
class THREAD_REQUEST
{
public:
    THREAD_REQUEST() = default;
    virtual ~THREAD_REQUEST() = default;
    THREAD_REQUEST(const THREAD_REQUEST&) = delete;
    THREAD_REQUEST& operator=(const THREAD_REQUEST&) = delete;

    virtual void do_work(void* thread_data) = 0;
    // Asked, with the queue locked, when newer is submitted to this queue:
    // true deletes a pending request unrun, or calls cancel() on a running
    // one (on the submitting thread, while do_work goes on).
    virtual bool can_discard(THREAD_REQUEST& newer);
    virtual void cancel();

    // For do_work on the worker thread: whether the queue is ending (a
    // long do_work must return then), waiting for a wake, and the busy limit
    // that update reports.
    bool is_exiting_thread() const;
    void sleep();
    void set_delayed_time(uint32_t ms);

    THREAD_QUEUE* queue = nullptr;
    THREAD_REQUEST* next = nullptr;
    uint32_t delay_ms = 0;     // 0: none
    uint32_t submit_time = 0;  // get_ms_count at submission
};

class CALLBACK_REQUEST : public THREAD_REQUEST
{
public:
    using FUNCTION = void (*)(CALLBACK_REQUEST& request, void* thread_data);

    CALLBACK_REQUEST(FUNCTION function, void* user_data_1, void* user_data_2)
        : function(function), user_data_1(user_data_1), user_data_2(user_data_2)
    {
    }

    void do_work(void* thread_data) override;

    FUNCTION function;
    void* user_data_1;
    void* user_data_2;
};

// One queue and its worker; owned and freed by the worker thread.
class THREAD_QUEUE
{
public:
    static constexpr uint32_t DEFAULT_DELAYED_TIME = 900000;

    THREAD_QUEUE(THREAD_POOL* pool, int32_t key1, int32_t key2);
    ~THREAD_QUEUE();

    // Waits once for a signal unless the queue is ending.
    void sleep();

    THREAD_POOL* pool;
    // The fields below are guarded by lock; the keys are written only with
    // queues_lock held as well, so a search under queues_lock may read them.
    int32_t key1;
    int32_t key2;
    THREAD_REQUEST* head = nullptr;
    THREAD_REQUEST* tail = nullptr;
    THREAD_REQUEST* running = nullptr;
    uint32_t last_submit_time = 0;
    uint32_t busy_since = 0;  // 0 while the worker waits
    uint32_t delayed_time = DEFAULT_DELAYED_TIME;
    bool exiting = false;
    host::CONDITION condition;
    unsigned long thread_id = 0;  // the system's number, for reports
    int32_t thread_index = 0;
    MUTEX lock;
};

// An event that exit_threads sets, so that its waiters do not hold the end
// of the threads up. Needs a running pool.
class THREAD_CONDITION : public HXCORE::SYNC_EVENT
{
public:
    THREAD_CONDITION();
    ~THREAD_CONDITION() override;
};

class THREAD_POOL
{
public:
    using START_CALLBACK = void* (*)(int32_t thread_index, void* user_data);
    using END_CALLBACK = void (*)(int32_t thread_index, void* user_data, void* thread_data);

    static constexpr uint32_t RETIRE_AFTER_MS = 60000;
    // Rounds of exit_threads' wait that yield before it sleeps.
    static constexpr uint32_t EXIT_YIELD_ROUNDS = 1000;

    // The pool, or null when one already runs (its settings stay).
    static THREAD_POOL* startup(int32_t stack_size, START_CALLBACK start_callback, END_CALLBACK end_callback,
                                void* user_data);
    static void shutdown();
    static THREAD_POOL* get_instance() { return instance.load(std::memory_order_acquire); }

    static void submit_request(THREAD_REQUEST* request, int32_t key1, int32_t key2);
    static void wake(int32_t key1, int32_t key2);
    static bool get_thread_busy(int32_t key1, int32_t key2);
    // Live workers; -1 without a pool.
    static int32_t get_number_of_threads();
    static void set_thread_data(void* data);
    static void* get_thread_data();
    static unsigned long get_thread_id();
    // Housekeeping of one queue per call: retires a queue idle for more
    // than a minute (true), or reports a worker busy for its delayed_time
    // once (false, with its id).
    static bool update(unsigned long& busy_thread_id);
    // Ends every queue and waits until every worker has ended; pending
    // requests are deleted unrun.
    static void exit_threads();

    void add_condition(THREAD_CONDITION* condition);
    void remove_condition(THREAD_CONDITION* condition);

private:
    friend class THREAD_QUEUE;
    THREAD_POOL(int32_t stack_size, START_CALLBACK start_callback, END_CALLBACK end_callback, void* user_data);
    ~THREAD_POOL();

    // Index of the queue with these keys, or where it would go.
    size_t find_queue(int32_t key1, int32_t key2, bool& found) const;
    THREAD_QUEUE* get_queue(int32_t key1, int32_t key2) const;
    void start_worker(THREAD_QUEUE* queue);
    static void worker_entry(void* queue);
    void run_worker(THREAD_QUEUE* queue);

    static std::atomic<THREAD_POOL*> instance;

    int32_t stack_size;
    START_CALLBACK start_callback;
    END_CALLBACK end_callback;
    void* user_data;
    std::vector<THREAD_QUEUE*> queues;  // by key1, then key2, as signed numbers
    int32_t thread_count = 0;
    int32_t update_index = 0;
    host::TASK_SLOT thread_data_key;
    MUTEX queues_lock;
    std::vector<THREAD_CONDITION*> conditions;
    MUTEX conditions_lock;
};

// Hooks of the application frameworks; nothing to do on this platform.
void THREADING_ATTACH();
void THREADING_DETACH();
