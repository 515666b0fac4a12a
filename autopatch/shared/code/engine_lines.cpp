// The engine's lines for the person, and those held until a start knows
// what it installs.
#include "autopatch/shared/code/engine_lines.h"

#include "tarn_libs/modules/code/frameworks/base/base_application_framework.h"
#include "tarn_libs/platform/code/platform.h"

#include "host/files.h"
#include "host/log_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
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
            // Guards the four fields below. The functions here let it go before they write a line
            // out, so slow console output does not hold up other threads.
            std::mutex lock;
            // Nothing is taken out of this set: a line that settled() drops unsaid still counts as
            // told, and tell_left() will not bring it up again.
            std::set<std::string> told;  // the lines said or held
            bool holding = false;
            // Path and line: held until the start knows what it installs,
            // then those an install takes until it has said its own.
            std::vector<std::pair<std::string, std::string>> held;
            // Filled by release(); an entry leaves it unsaid through settled(), or said through
            // hand_back().
            std::vector<std::pair<std::string, std::string>> waiting;
        };
        HELD_LINES& lines()
        {
            // Built at the first call and shared by the whole process; the language makes that
            // first build safe when several threads arrive together.
            static HELD_LINES held;
            return held;
        }

        // Callers pass a local list they filled under the lock and call this after releasing it.
        void say(const std::vector<std::pair<std::string, std::string>>& list)
        {
            for (const auto& [path, line] : list)
                tell(line);
        }
    }

    // Neither looks at nor adds to the told set, so a line passed here twice is written twice;
    // tell_left() is the way in for lines that must come once.
    void tell(const std::string& line)
    {
        write_to_console(("AUTOPATCH_SYSTEM: " + line + "\n").c_str());
        // The line goes in as an argument, not as the format, so a percent sign in a path is
        // printed as it stands.
        BASE_APPLICATION_FRAMEWORK::output_trace("%s", line.c_str());
    }

    std::string room_words(uint64_t bytes)
    {
        std::string words = std::to_string(bytes) + " bytes";
        if (bytes < 1024)
            return words;
        const char* const units[] = {"KB", "MB", "GB", "TB"};
        // Dividing once up front makes the first unit KB: 1536 bytes give 1.5 and "1536 bytes (1.5
        // KB)".
        double size = static_cast<double>(bytes) / 1024.0;
        size_t unit = 0;
        // Where one decimal would print 1024.0, the next unit reads 1.0.
        while (size >= 1023.95 && unit + 1 < std::size(units))
        {
            // For 1048575 bytes the size is about 1023.999 KB, over the limit, so it is divided
            // again and reads "1.0 MB". At TB the loop stops whatever the size, as there is no
            // larger unit in the table.
            size /= 1024.0;
            ++unit;
        }
        char scaled[48];
        std::snprintf(scaled, sizeof scaled, " (%.1f %s)", size, units[unit]);
        return words + scaled;
    }

    namespace
    {
        // Why the install's own entry cannot be renamed away.
        std::string held_words(int32_t error)
        {
            // Errors come as negative errno values. These two get words of their own because the
            // system's general text would not tell the person what holds the entry.
            return error == -EPERM   ? std::string("it is immutable or append-only")
                   : error == -EBUSY ? std::string("a file system is mounted on it")
                                     : host::error_text(error);
        }
    }

    // The first three cases word their line and return inside the switch. The other kinds leave it
    // and share the wording below, built from purpose (what the name is for) and what (what stood
    // there).
    std::string cleared_line(const install_names::CLEARED& cleared, const std::string& about)
    {
        using install_names::DONE;
        using install_names::NAME;
        using install_names::WHOSE;
        const std::string& path = cleared.path;
        const std::string error = cleared.error != 0 ? host::error_text(cleared.error) : std::string();
        // Put together for every call, but used just where the outcome is LEFTOVER, the one in
        // which cleared.to holds a leftover name.
        const std::string set_aside = "; set aside as " + cleared.to + ", which each start tries again to delete";
        switch (cleared.name)
        {
        // clear() gives this kind no further name to move to, so a failed deletion ends as LEFT,
        // with no set-aside wording needed.
        case NAME::LEFTOVER:
        {
            const std::string what = "what was left of " + about + " when it could not be deleted whole (" +
                                     cleared.what + ")";
            return cleared.done == DONE::DELETED ? host::deleted_words(path, what)
                   : cleared.done == DONE::LEFT
                       ? path + ", " + what + ", still cannot be deleted: " + error + "; the next start tries again"
                       : std::string();
        }
        case NAME::VERSION:
        {
            const std::string failed = path + " could not be deleted whole (" + about + "): " + error;
            return cleared.done == DONE::DELETED    ? host::deleted_words(path, about)
                   : cleared.done == DONE::LEFTOVER ? failed + set_aside
                   : cleared.done == DONE::LEFT     ? failed
                                                    : std::string();
        }
        case NAME::DOWNLOADS_ENTRY:
        {
            // A link and a file go by their names, a folder as one.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            // For "/d/x.tar.gz" the name is "x.tar.gz" and this is "/d".
            const std::string where = path.substr(0, path.find_last_of('/'));
            const std::string what = cleared.folder ? "the folder " + name : name;
            const std::string not_deleted = what + " could not be deleted from the downloads folder " + where +
                                            (about.empty() ? "" : " (" + about + ")") + ": " + error;
            return cleared.done == DONE::DELETED
                       ? host::deleted_words(what + " from the downloads folder " + where, about)
                   : cleared.done == DONE::LEFTOVER ? not_deleted + set_aside
                   : cleared.done == DONE::LEFT     ? not_deleted + "; the next start tries again"
                                                    : std::string();
        }
        case NAME::SCRATCH:
        case NAME::OWN_FOLDER:
        case NAME::DOWNLOAD:
        case NAME::RECORD_STAGING:
        case NAME::RECORD:
            break;
        }
        const std::string purpose = cleared.name == NAME::OWN_FOLDER       ? "the folder of " + about
                                    : cleared.name == NAME::RECORD_STAGING ? std::string("the record file's staging copy")
                                    : cleared.name == NAME::RECORD         ? std::string("the record file")
                                                                           : about;
        // What stood there, and for a person's folder why the install
        // cannot tell it for its own.
        std::string what = cleared.what;
        // A link or a plain file has another whose value and gets no addition. An emptied-out
        // scratch folder gets none either: nothing was kept, so the reason does not matter.
        if (cleared.whose == WHOSE::PERSONS && cleared.name == NAME::OWN_FOLDER)
            what += " that the install did not put there";
        else if (cleared.whose == WHOSE::PERSONS && cleared.name == NAME::SCRATCH && !cleared.empty)
            what += " (" + cleared.why + ")";
        switch (cleared.done)
        {
        case DONE::NOTHING:
        case DONE::KEPT:
        case DONE::LEFT:
            return std::string();
        case DONE::DELETED:
            // The download's own file goes without a word.
            if (cleared.name == NAME::DOWNLOAD && cleared.whose == WHOSE::INSTALLS)
                return std::string();
            return host::deleted_words(path, host::stood_where_words(what, purpose));
        case DONE::MOVED_ASIDE:
            return host::moved_aside_words(path, cleared.to, host::stood_where_words(what, purpose));
        case DONE::LEFTOVER:
            return host::in_the_way_words(path + " is " + cleared.what, purpose, cleared.error) + set_aside;
        // Nothing could be done at the name. The wording below depends on whose entry it is, so
        // the order of the tests matters: the last return takes what the earlier ones leave.
        case DONE::REFUSED:
            break;
        }
        // Here the entry is the install's own folder, which the swap has to rename, so the line
        // speaks of the update rather than of something in the way.
        if (cleared.name == NAME::OWN_FOLDER && cleared.whose == WHOSE::INSTALLS)
            return "the installed folder " + path + " of " + about + " cannot be set aside for its update: " +
                   held_words(cleared.error);
        if (cleared.name == NAME::RECORD && cleared.whose == WHOSE::INSTALLS)
            return "the add-ons record " + path + " cannot be replaced: " + held_words(cleared.error);
        // Uses the words look() made, which already name the path and the reason, so neither is
        // added again.
        if (cleared.name == NAME::OWN_FOLDER && cleared.whose == WHOSE::PERSONS)
            return host::in_the_way_words(cleared.standing, purpose, cleared.error, host::NOT_DONE::SET_ASIDE);
        const bool persons = cleared.name == NAME::SCRATCH && cleared.whose != WHOSE::INSTALLS;
        return host::in_the_way_words(path + " is " + what, purpose, cleared.error,
                                      persons ? host::NOT_DONE::SET_ASIDE : host::NOT_DONE::CLEARED);
    }

    bool settle(const install_names::CLEARED& cleared, const std::string& about, std::string* cause)
    {
        // Whatever comes of it, this is the line of the name: one the
        // start-up held for it goes.
        settled(cleared.path);
        const std::string line = cleared_line(cleared, about);
        // With nothing to say, cause is left untouched; a caller cannot count on it being filled
        // whenever false comes back.
        if (line.empty())
            return cleared.had();
        if (cleared.had())
            tell(line);
        else if (cause)
            *cause = line;
        else
            // Held like a line of what the start leaves, and said once: an
            // install that meets the same name stops on it, its cause
            // saying it.
            tell_left(cleared.path, line);
        return cleared.had();
    }

    void tell_left_as_it_is(const install_names::STANDING& standing, const std::string& path,
                            const std::string& not_what)
    {
        tell_left(path, standing.words + ": it is " + not_what + ", and is left as it is");
    }

    void tell_put_back(const std::string& from, const std::string& to)
    {
        tell("put " + from + " back as " + to + ": the install that set it aside was cut short");
    }

    void tell_left(const std::string& path, const std::string& line)
    {
        HELD_LINES& all = lines();
        {
            std::lock_guard<std::mutex> hold(all.lock);
            // Recorded before the holding test and under the same lock, so of two threads with the
            // same line one goes on and the other returns. The line's text is compared, not the
            // path: two different lines about one path both pass.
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

    // Paths are compared as plain strings, so taken must spell each one just as tell_left() was
    // given it.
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
            // The loop moved the strings out of these entries, so what remains is empty shells
            // that must not be said later.
            all.held.clear();
        }
        say(said);
    }

    // Searches both lists, because a name may be cleared before release() has sorted the lines or
    // after it. A path with no line held changes nothing.
    void settled(const std::string& path)
    {
        HELD_LINES& all = lines();
        std::lock_guard<std::mutex> hold(all.lock);
        std::erase_if(all.waiting, [&](const auto& entry) { return entry.first == path; });
        std::erase_if(all.held, [&](const auto& entry) { return entry.first == path; });
    }

    // Works whether or not release() ran: lines not yet sorted come first, then those waiting for
    // an install. A second call finds both lists empty and says nothing.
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
