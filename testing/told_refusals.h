// The lines DISK_MANAGER tells through its refusal teller (what it refused
// to open, what it cleared from a name of the program's own), gathered
// while a TOLD_REFUSALS lives. Header-only; test code only.
#pragma once

#include "tarn_libs/platform/code/disk_manager.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hx_testing
{
    class TOLD_REFUSALS
    {
    public:
        TOLD_REFUSALS() { listen_again(); }
        ~TOLD_REFUSALS()
        {
            DISK_MANAGER::set_refusal_teller(nullptr);
            take();
        }
        TOLD_REFUSALS(const TOLD_REFUSALS&) = delete;
        TOLD_REFUSALS& operator=(const TOLD_REFUSALS&) = delete;

        // A teller set anew has been told nothing (each refusal is told
        // once per teller).
        void listen_again()
        {
            take();
            DISK_MANAGER::set_refusal_teller([](const char* line) {
                std::lock_guard<std::mutex> hold(lock());
                lines().emplace_back(line);
            });
        }

        // The lines told since the last take, in order.
        std::vector<std::string> take()
        {
            std::lock_guard<std::mutex> hold(lock());
            return std::exchange(lines(), {});
        }

    private:
        static std::mutex& lock()
        {
            static std::mutex value;
            return value;
        }
        static std::vector<std::string>& lines()
        {
            static std::vector<std::string> value;
            return value;
        }
    };
}
