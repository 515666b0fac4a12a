// autopatch_run: runs the auto-patch engine headless against a patch server
// until the run is over (everything validated and installed, or an error),
// with downloads allowed. It tells a person what happens, as the engine
// tells it: each connection, each failed attempt the engine's own lines do
// not say, the add-ons to download, each one's progress by name, an error
// undone, the result in the launcher's words with the cause its log gives,
// and where the engine keeps its files. Every line passes the log's rule
// for control characters (host::mark_control_characters); the server's
// titles are ISO 8859-1 and printed in the terminal's character set, paths
// and causes as their bytes stand, as the disk and the log have them.
// Exit status: 0 when the run ended without error, the error code when it
// ended with one, 124 when it did not end in time, 2 for a bad command line
// (a --cluster that is not one plain folder name among them).
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/installation.h"
#include "autopatch/shared/tools/autopatch_runner.h"

#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include "tarn_libs/platform/code/tarn_application.h"

#include "host/console_text.h"
#include "host/log_file.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{
    // The per-installation folder (CLUSTER_ID) of this program: its add-ons
    // and downloads stay apart from the launcher's.
    std::string cluster_id = "autopatch_run";

    // A line for the person: on standard output, written at once, its
    // control characters as the log shows them.
    void say(const std::string& line)
    {
        write_to_console((line + "\n").c_str());
    }
    // The same rule on standard error.
    void say_error(const std::string& line)
    {
        std::fprintf(stderr, "%s\n", host::mark_control_characters(line).c_str());
    }

    void usage()
    {
        std::fprintf(stderr,
                     "usage: autopatch_run --host NAME --port N [--cluster ID] [--tick-ms N] [--timeout-s N] [--retry-ms N]\n"
                     "  --retry-ms: the longest wait between two connection attempts (default 4000)\n");
    }

    // What DISK_MANAGER says goes on the console as it is said, but for an
    // installation's folder that cannot be had: the run's start ends on
    // it, and the result's cause names it. Such a line is held, and said
    // before the result only where the cause does not say it.
    struct HELD_FOLDER_LINES
    {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    HELD_FOLDER_LINES& held_folder_lines()
    {
        static HELD_FOLDER_LINES held;
        return held;
    }

    void tell_disk_line(const char* line)
    {
        const std::string text = line;
        for (const OWN_FOLDER root : {OWN_FOLDER::ADD_ONS, OWN_FOLDER::TEMPORARY})
            if (text.rfind(DISK_MANAGER::own_folder_purpose(root) + " cannot be had: ", 0) == 0)
            {
                HELD_FOLDER_LINES& held = held_folder_lines();
                std::lock_guard<std::mutex> hold(held.lock);
                held.lines.push_back(text);
                return;
            }
        write_to_console(("DISK_MANAGER: " + text + "\n").c_str());
    }

    void say_held_folder_lines(const std::string& cause)
    {
        std::vector<std::string> lines;
        {
            HELD_FOLDER_LINES& held = held_folder_lines();
            std::lock_guard<std::mutex> hold(held.lock);
            lines.swap(held.lines);
        }
        for (const std::string& line : lines)
            if (cause.find(line) == std::string::npos)
                write_to_console(("DISK_MANAGER: " + line + "\n").c_str());
    }

    bool number_argument(const char* text, unsigned long max, unsigned long& value)
    {
        char* end = nullptr;
        value = std::strtoul(text, &end, 10);
        return end && *end == 0 && end != text && value <= max;
    }

    const char* status_words(int32_t status)
    {
        switch (status)
        {
        case AUTOPATCH_STATUS_CONNECTING:
            return "connecting";
        case AUTOPATCH_STATUS_CONNECTED:
            return "connected";
        case AUTOPATCH_STATUS_VALIDATION_SENT:
            return "waiting for the server's list of add-ons";
        case AUTOPATCH_STATUS_VALIDATED:
            return "checking the list of add-ons";
        case AUTOPATCH_STATUS_DOWNLOADING:
            return "downloading";
        case AUTOPATCH_STATUS_COMPLETE:
            return "complete";
        default:
            return "starting";
        }
    }

    const char* type_words(const ADD_ON& record)
    {
        switch (record.type)
        {
        case ADD_ON::ADD_ON_TYPE_APPLICATION:
            return "game client";
        case ADD_ON::ADD_ON_TYPE_SKIN:
            return "skin";
        default:
            return "add-on";
        }
    }

    // "Title (path)", or the path alone when the record has no other title.
    // The title is the server's ISO 8859-1; the path names a folder, and is
    // shown as its bytes are, as the causes show it.
    std::string name_of(const ADD_ON& record)
    {
        if (record.title[0] == 0 || std::strcmp(record.title, record.path) == 0)
            return record.path;
        return host::latin1_for_console(record.title) + " (" + record.path + ")";
    }

    // The required record at index, described; empty when there is none.
    // The list is read under its lock; it does not change once validated.
    std::string required_name(uint16_t index, bool with_details)
    {
        ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        if (!manager)
            return "";
        std::string name;
        MUTEX_GUARD available(manager->available_lock);
        if (index < manager->available_add_ons.count)
        {
            const ADD_ON& record = *static_cast<const ADD_ON*>(manager->available_add_ons[index]);
            name = name_of(record);
            if (with_details)
            {
                char details[96];
                std::snprintf(details, sizeof details, ", %s, version %u", type_words(record),
                              unsigned(record.version));
                name += details;
                if (record.get_child_count() > 0)
                    name += ", with " + std::to_string(record.get_child_count()) + " components";
            }
        }
        return name;
    }

    // Whether the archive being fetched belongs to the required record at
    // index (between two archives it is still the last one), and which
    // component it is when it is not the record itself.
    bool fetching_for(AUTOPATCH_SYSTEM& system, uint16_t index, std::string& component)
    {
        ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance();
        if (!manager)
            return false;
        bool belongs = false;
        MUTEX_GUARD available(manager->available_lock);
        const ADD_ON* node = system.get_progress().current_add_on;
        if (node && index < manager->available_add_ons.count)
        {
            const ADD_ON* record = static_cast<const ADD_ON*>(manager->available_add_ons[index]);
            belongs = node->get_top_level_parent() == record;
            component = belongs && node != record ? std::string(node->path) : "";
        }
        return belongs;
    }

    std::string folder_path(FOLDER_ID id)
    {
        DISK_MANAGER folder;
        return folder.goto_path(id) ? folder.location : "(not available)";
    }

    // The log's words as a sentence of the driver's.
    std::string sentence(std::string words)
    {
        if (!words.empty() && words[0] >= 'a' && words[0] <= 'z')
            words[0] = static_cast<char>(words[0] - 'a' + 'A');
        return words + ".";
    }

    std::string position(uint16_t index, uint16_t count)
    {
        char text[32];
        std::snprintf(text, sizeof text, "[%u/%u] ", unsigned(index) + 1, unsigned(count));
        return text;
    }

    // Said as the engine tells it, on its worker, so that each line stands
    // where it happened among the engine's own. The list of add-ons is
    // said here once; the watcher says each one's progress after it.
    std::atomic<bool> list_said{false};

    void tell_event(const AUTOPATCH_EVENT& event, void*)
    {
        const unsigned most = AUTOPATCH_SYSTEM::MAX_CONNECT_ATTEMPTS;
        char line[96];
        switch (event.kind)
        {
        case AUTOPATCH_EVENT::KIND::CONNECTED:
            std::snprintf(line, sizeof line, "Connected (attempt %u of %u).", unsigned(event.attempt.number), most);
            say(line);
            break;
        case AUTOPATCH_EVENT::KIND::VALIDATION_SENT:
            say("Asked the server which add-ons this installation needs.");
            break;
        case AUTOPATCH_EVENT::KIND::VALIDATED:
        {
            const AUTOPATCH_SYSTEM* system = AUTOPATCH_SYSTEM::get_instance();
            const uint16_t count = system ? system->get_progress().download_count : 0;
            if (count == 0)
                say("Nothing to download: every add-on is up to date.");
            else
            {
                say(std::to_string(count) + (count == 1 ? " add-on to download:" : " add-ons to download:"));
                for (uint16_t i = 0; i < count; ++i)
                    say("  " + std::to_string(i + 1) + ". " + required_name(i, true));
            }
            list_said.store(true);
            break;
        }
        case AUTOPATCH_EVENT::KIND::ATTEMPT_FAILED:
            // The engine's lines said this one (a refused answer, a
            // connection that ended before the list came), with the count.
            if (event.attempt.said)
                break;
            // "No connection" only where none was made: an attempt also
            // ends when a connection ends, or what the server sent on it is
            // refused, and the line then says that.
            if (event.attempt.connected)
            {
                std::snprintf(line, sizeof line, "Attempt %u of %u failed: ", unsigned(event.attempt.number), most);
                say(line + event.attempt.cause + ".");
            }
            else
            {
                std::snprintf(line, sizeof line, "No connection to the patch server (attempt %u of %u).",
                              unsigned(event.attempt.number), most);
                say(line);
            }
            break;
        case AUTOPATCH_EVENT::KIND::ERROR_UNDONE:
            // The error was said as it came (its attempt); so is its end.
            say(sentence(event.words));
            break;
        }
    }
}

// The program hooks whose answers differ from the platform's defaults.
const char* TARN_APPLICATION::get_application_name()
{
    return "Quendale";
}
const char* TARN_APPLICATION::get_unique_data_folder()
{
    return cluster_id.empty() ? nullptr : cluster_id.c_str();
}
const char* TARN_APPLICATION::get_instance_title()
{
    return "autopatch_run";
}

int main(int argc, char** argv)
{
    std::string host;
    unsigned long port = 0;
    unsigned long tick_ms = 15;
    unsigned long timeout_s = 3600;
    unsigned long retry_ms = AUTOPATCH_SYSTEM::CONNECT_RETRY_LONGEST_MS;
    // Options come in pairs: a name, then its value.
    for (int i = 1; i < argc; i += 2)
    {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool good = value != nullptr;
        if (good && option == "--host")
            host = value;
        else if (good && option == "--port")
            good = number_argument(value, 65535, port);
        else if (good && option == "--cluster")
        {
            // It names a folder of the per-user folders: one plain name, as
            // the launcher and the starter take it, or none; anything else
            // would put the lock and the downloads beside this program.
            cluster_id = value;
            good = cluster_id.empty() || DISK_MANAGER::is_plain_name(value);
            if (!good)
                say_error("autopatch_run: --cluster \"" + cluster_id + "\" is not a plain file name");
        }
        else if (good && option == "--tick-ms")
            good = number_argument(value, 10000, tick_ms);
        else if (good && option == "--timeout-s")
            good = number_argument(value, 86400, timeout_s);
        else if (good && option == "--retry-ms")
            good = number_argument(value, 600000, retry_ms);
        else
            good = false;
        if (!good)
        {
            usage();
            return 2;
        }
    }
    if (host.empty() || port == 0)
    {
        usage();
        return 2;
    }

    AUTOPATCH_SYSTEM::set_connect_retry_longest(static_cast<uint32_t>(retry_ms));
    DISK_MANAGER::set_refusal_teller(tell_disk_line);

    // One engine per installation, the launcher's included: a second one
    // ends before it has touched the first one's files.
    std::string lock_problem, lock_cleared;
    const INSTALLATION::CLAIM claim = INSTALLATION::claim(lock_problem, lock_cleared);
    if (!lock_cleared.empty())
        say("INSTALLATION: " + lock_cleared);
    switch (claim)
    {
    case INSTALLATION::CLAIM::TAKEN:
        break;
    case INSTALLATION::CLAIM::HELD_ELSEWHERE:
        say_error(INSTALLATION::ALREADY_RUNNING_TEXT);
        return 0;
    case INSTALLATION::CLAIM::NO_LOCK:
        say_error("autopatch_run: going on without the installation's lock: " + lock_problem);
        break;
    }

    int exit_status = 0;
    {
        say("Connecting to " + host + ":" + std::to_string(port) + "...");
        AUTOPATCH_RUNNER runner(host.c_str(), static_cast<uint16_t>(port), static_cast<uint32_t>(tick_ms), true,
                                tell_event, nullptr);
        AUTOPATCH_SYSTEM& system = *runner.system;

        // The progress is looked at, not told: each add-on installed is said
        // once, in order, even when a look missed the index that passed it.
        uint16_t said_index = 0;
        int16_t said_progress = -1;
        uint32_t said_at = 0;

        const bool over = runner.wait(static_cast<uint32_t>(timeout_s * 1000), 50, [&](const AUTOPATCH_RUNNER::SNAPSHOT& seen) {
            if (!list_said.load())
                return;
            const uint32_t now = get_ms_count();
            for (; said_index < seen.download_index && said_index < seen.download_count; ++said_index)
            {
                say(position(said_index, seen.download_count) + required_name(said_index, false) + ": installed.");
                said_progress = -1;
            }
            std::string component;
            if (seen.download_index < seen.download_count && seen.status >= AUTOPATCH_STATUS_DOWNLOADING &&
                seen.download_progress != said_progress && (said_progress < 0 || now - said_at >= 500) &&
                fetching_for(system, seen.download_index, component))
            {
                std::string line = position(seen.download_index, seen.download_count) +
                                   required_name(seen.download_index, false);
                if (!component.empty())
                    line += ", component " + component;
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, ": %d%% at %.1f kB/s", int(seen.download_progress), seen.download_rate);
                say(line + numbers);
                said_progress = seen.download_progress;
                said_at = now;
            }
        });
        const AUTOPATCH_RUNNER::SNAPSHOT seen = runner.snapshot();
        if (!over)
        {
            say_held_folder_lines(std::string());
            say("Gave up after " + std::to_string(timeout_s) + " s while " + status_words(seen.status) +
                "; the run had not ended.");
            exit_status = 124;
        }
        else
        {
            // The code and the cause the launcher's page and log give, read
            // together: the cause is the one of that code, in the log's
            // letters (a path as the disk has it).
            const AUTOPATCH_STOP stop = system.get_stop();
            say_held_folder_lines(stop.cause);
            say(std::string("Result: ") + AUTOPATCH_SYSTEM::get_error_str(stop.code));
            if (stop.code != AUTOPATCH_ERROR_NONE)
            {
                say("Cause: " + stop.cause);
                say(std::string("Help on this error: ") + AUTOPATCH_SYSTEM::get_error_url(stop.code));
            }
            exit_status = stop.code;
        }
        say("Add-ons folder: " + folder_path(FOLDER_ADD_ONS));
        // Archives cut short stay there with their identity files, and the next
        // start resumes them when the server still offers the same ones.
        say("Downloads folder (a download cut short resumes from here at the next start): " +
            folder_path(FOLDER_TEMPORARY) + "/downloads");
        say("The engine's own messages, when it has any, are the lines above that start with "
            "AUTOPATCH_SYSTEM, NETWORK_MANAGER or DISK_MANAGER.");
    }
    return exit_status;
}
