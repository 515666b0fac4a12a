// Fixtures for the logging tests: a handler that records what the log
// manager does with it, and a running manager for the length of a test.
#pragma once

#include "hxlibs/hxcore/generic/logging/log_manager.h"
#include "hxlibs/hxcore/generic/threads/thread.h"
#include "host/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hxcore_tests
{
    // Every handler event of a test, in order ("installed 0", "output 0
    // default: text", "cleanup 1 assert", "deleted 1", ...), shared by all
    // recording handlers so that the order across handlers shows.
    class EVENT_LOG
    {
    public:
        void add(const std::string& event)
        {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(event);
        }
        std::vector<std::string> take()
        {
            std::lock_guard<std::mutex> guard(lock);
            return std::exchange(events, {});
        }
        size_t count(const std::string& prefix)
        {
            std::lock_guard<std::mutex> guard(lock);
            size_t found = 0;
            for (const std::string& event : events)
                found += event.rfind(prefix, 0) == 0;
            return found;
        }

    private:
        std::mutex lock;
        std::vector<std::string> events;
    };

    inline EVENT_LOG& events()
    {
        static EVENT_LOG shared;
        return shared;
    }

    // The values of a message as one 8-bit text.
    inline std::string message_text(const HXCORE::LOG_MESSAGE& message)
    {
        std::string text;
        for (const HXCORE::LOGGABLE* value = message.get_loggables(); value; value = value->next)
            if (const char* rendering = value->get_as_c8())
                text += rendering;
        return text;
    }

    class RECORDING_HANDLER : public HXCORE::LOG_HANDLER
    {
    public:
        // result(message) is what output() answers; 0 when not given.
        explicit RECORDING_HANDLER(std::function<uint32_t(const HXCORE::LOG_MESSAGE&)> result = {})
            : result(std::move(result))
        {
        }
        ~RECORDING_HANDLER() override { events().add("deleted " + name()); }

        void installed() override { events().add("installed " + name()); }
        void removed() override { events().add("removed " + name()); }
        void initialise_channel(HXCORE::LOG_CHANNEL& channel) override
        {
            events().add("initialise " + name() + " " + channel.get_name());
        }
        void cleanup_channel(HXCORE::LOG_CHANNEL& channel) override
        {
            events().add("cleanup " + name() + " " + channel.get_name());
        }
        uint32_t output(const HXCORE::LOG_MESSAGE& message) override
        {
            events().add("output " + name() + " " + message.get_channel_name() + ": " + message_text(message));
            last_flags = message.get_flags();
            last_on_thread = host::current_task();
            return result ? result(message) : 0;
        }

        std::string name() const { return std::to_string(get_id()); }

        std::atomic<uint32_t> last_flags{0};
        std::atomic<host::TASK_ID> last_on_thread{0};

    private:
        std::function<uint32_t(const HXCORE::LOG_MESSAGE&)> result;
    };

    // Thread services and log manager running; both ended after the test.
    class RUNNING_LOG_MANAGER : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(HXCORE::THREAD::initialise().get_value(), 0);
            ASSERT_EQ(HXCORE::LOG_MANAGER::initialise().get_value(), 0);
            events().take();
        }
        void TearDown() override
        {
            HXCORE::LOG_MANAGER::shutdown();
            HXCORE::THREAD::shutdown();
            events().take();
        }
    };

    // Builds a chain of 8-bit texts and logs it.
    inline uint32_t log_text(HXCORE::LOG_CHANNEL& channel, const char* text, uint32_t flags = 0)
    {
        HXCORE::LOGGABLE head;
        head << text;
        return channel.log(head, flags, __FILE__, __LINE__, __DATE__, __func__);
    }
}
