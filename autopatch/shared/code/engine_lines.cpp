// The engine's lines for the person, and those held until a start knows
// what it installs.
#include "autopatch/shared/code/engine_lines.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/platform.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine_lines
{
    namespace
    {
        // Said once in a process, however many looks meet the same thing
        // (the start's clean-up, the launcher's look for the newest client).
        struct HELD_LINES
        {
            std::mutex lock;
            std::set<std::string> told;  // the lines said or held
            bool holding = false;
            // Path and line: held until the start knows what it installs,
            // then those an install takes until it has said its own.
            std::vector<std::pair<std::string, std::string>> held;
            std::vector<std::pair<std::string, std::string>> waiting;
        };
        HELD_LINES& lines()
        {
            static HELD_LINES held;
            return held;
        }

        void say(const std::vector<std::pair<std::string, std::string>>& list)
        {
            for (const auto& [path, line] : list)
                tell(line);
        }
    }

    void tell(const std::string& line)
    {
        write_to_console(("AUTOPATCH_SYSTEM: " + line + "\n").c_str());
        BASE_APPLICATION_FRAMEWORK::output_trace("%s", line.c_str());
    }

    void tell_left(const std::string& path, const std::string& line)
    {
        HELD_LINES& all = lines();
        {
            std::lock_guard<std::mutex> hold(all.lock);
            if (!all.told.insert(line).second)
                return;
            if (all.holding)
            {
                all.held.emplace_back(path, line);
                return;
            }
        }
        tell(line);
    }

    void hold()
    {
        HELD_LINES& all = lines();
        std::lock_guard<std::mutex> hold(all.lock);
        all.holding = true;
    }

    void release(const std::vector<std::string>& taken)
    {
        HELD_LINES& all = lines();
        std::vector<std::pair<std::string, std::string>> said;
        {
            std::lock_guard<std::mutex> hold(all.lock);
            all.holding = false;
            for (auto& entry : all.held)
                (std::find(taken.begin(), taken.end(), entry.first) != taken.end() ? all.waiting : said)
                    .push_back(std::move(entry));
            all.held.clear();
        }
        say(said);
    }

    void settled(const std::string& path)
    {
        HELD_LINES& all = lines();
        std::lock_guard<std::mutex> hold(all.lock);
        std::erase_if(all.waiting, [&](const auto& entry) { return entry.first == path; });
        std::erase_if(all.held, [&](const auto& entry) { return entry.first == path; });
    }

    void hand_back()
    {
        HELD_LINES& all = lines();
        std::vector<std::pair<std::string, std::string>> said;
        {
            std::lock_guard<std::mutex> hold(all.lock);
            all.holding = false;
            said.swap(all.held);
            said.insert(said.end(), std::make_move_iterator(all.waiting.begin()),
                        std::make_move_iterator(all.waiting.end()));
            all.waiting.clear();
        }
        say(said);
    }
}
