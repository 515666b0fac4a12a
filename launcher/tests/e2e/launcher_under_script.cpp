// The launcher program driven by a script of clicks and keys, for the
// whole-program scenarios: the same application object and hooks as the
// shipped launcher, on the desktop's events with the script's added.
//
//   launcher_under_script --script FILE [launcher arguments...]
//
// The script's form is in host/script_events.h. Conditions it can wait for:
//   page splash | page download | page error   the launcher's current page
//   error N           the error page is shown with error code N; what it
//                     says is printed ("script: error page N, attempts
//                     A, text: ..."), then its cause's box ("script: error
//                     page cause at X Y size W H[, smaller], text: ...",
//                     or "script: error page cause: none")
//   worker finished   the launcher's network worker has ended its work
//   window N          window N of the window manager is open
//   button N [at X Y] a shown button whose data is N (and that holds the
//                     point X, Y of its window); its rectangle is printed
//   label TEXT [at X Y]  the same for a button titled TEXT
//   dialog | no dialog  a dialog on a window's modal list, or none
//   title TEXT        window 0's title holds TEXT
//   checked N         the download page's "Launch the game when the
//                     download is complete" box is ticked (1) or not (0)
//   toggled N         that box has been toggled N times in all (counted
//                     from its first look-up, before any click)
//   focus NAME        window 0's keyboard focus is on the button titled
//                     NAME, "box" (the download page's check box) or
//                     "description" (a text box)
//   percent N         the download page's title shows at least N per cent
//   file PATH         the file PATH exists (a test that looks at the
//                     window from outside says so when it is done)
//   cause scrollbar   the error page's cause box shows its scrollbar (the
//                     grid makes it as it is first drawn); its rectangle
//                     and the rightmost column any of its lines' letters'
//                     ink may reach, in view or not, are printed ("script:
//                     cause scrollbar at X Y size W H, ink to X")
//   description top   the download page's description box is shown, its
//                     text does not fit and it shows its first line
// While it waits it also reports each change of window 0's title
// ("script: title ..."), of the download page's add-on panel ("script:
// panel PATH"), of the count of its box's toggles ("script: toggled N")
// of window 0's keyboard focus ("script: focus NAME"), and of the
// download page's description box ("script: description scroll P of M,
// first cell at X Y size W H, box at X Y size W H, selection | no
// selection, text TEXT", the text to its first line end) and the labels of
// the add-on panel ("script: add-on labels A | B").
// Texts are printed as their bytes stand. An alert that
// the desktop would show in a box is reported instead ("script: alert
// [TITLE] [MESSAGE]"): a script cannot close the box, which would hold the
// run. With HX_SCRIPT_DESKTOP_BOXES=1 the desktop's box is shown instead,
// for a test that looks at it (or ends it) from outside.
// Each step is reported on standard output ("script: ..."), so a test that
// times out shows where the run stood.
#include "launcher/code/download_page.h"
#include "launcher/code/error_page.h"
#include "launcher/code/launcher.h"

#include "autopatch/shared/code/add_on.h"
#include "autopatch/shared/code/add_on_panel.h"
#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/gui/text_box_word.h"

#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/controls/wm_check_box.h"
#include "tarn_libs/modules/code/winman/controls/wm_grid.h"
#include "tarn_libs/modules/code/winman/controls/wm_scrollbar.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/hxcore_support.h"
#include "tarn_libs/platform/code/keyboard.h"
#include "tarn_libs/platform/code/platform_main.h"

#include "host/alert_box.h"
#include "host/events.h"
#include "host/script_events.h"
#include "host/shell.h"
#include "host/video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // As the shipped program has it: the typed-character queue lives as
    // long as the program.
    KEYBOARD keyboard;

    void say(const std::string& text)
    {
        std::printf("script: %s\n", text.c_str());
        std::fflush(stdout);
    }

    // Depth first over an object and its children; visit answers true to
    // stop.
    template <typename VISIT>
    bool walk(WM_SCREEN_OBJECT* object, VISIT& visit)
    {
        if (!object)
            return false;
        if (visit(object))
            return true;
        WM_OBJECT_SNAPSHOT children(&object->children);
        for (int32_t i = 0; i < children.size(); ++i)
            if (walk(children.at(i), visit))
                return true;
        // A grid keeps its cells' objects in its rows, not as children.
        if (object->kind_flags & WM_SCREEN_OBJECT::KIND_GRID)
        {
            const WM_GRID* grid = static_cast<const WM_GRID*>(object);
            for (int16_t row = 0; row < grid->row_count; ++row)
                for (int16_t column = 0;
                     row < grid->row_count && column < grid->rows[static_cast<size_t>(row)]->cell_count; ++column)
                    if (walk(grid->get_object(column, row), visit))
                        return true;
        }
        return false;
    }

    // Every object of every window: the pages' areas and the modal lists.
    template <typename VISIT>
    bool walk_windows(VISIT& visit)
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        if (!manager)
            return false;
        for (char index = 0; index < WM_WINDOW_MANAGER::WINDOW_COUNT; ++index)
        {
            if (WM_PAGE_MANAGER* pages = manager->get_page_manager(index))
                for (int32_t area = 0; area < pages->area_count; ++area)
                    if (walk(pages->get_area_object(area), visit))
                        return true;
            if (PTRLLIST* modals = manager->get_modal_screen_objects(index))
            {
                WM_OBJECT_SNAPSHOT list(modals);
                for (int32_t i = 0; i < list.size(); ++i)
                    if (walk(list.at(i), visit))
                        return true;
            }
        }
        return false;
    }

    bool page_is(const std::string& name)
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher)
            return false;
        const uint8_t wanted = name == "splash"     ? LAUNCHER_PAGE_SPLASH
                               : name == "download" ? LAUNCHER_PAGE_DOWNLOAD
                               : name == "error"    ? LAUNCHER_PAGE_ERROR
                                                    : 0xFF;
        const bool shown = launcher->get_page() == wanted;
        if (shown && wanted == LAUNCHER_PAGE_ERROR && launcher->error_page_shown)
            say("error code " + std::to_string(launcher->shown_error_code));
        return shown && (wanted != LAUNCHER_PAGE_ERROR || launcher->error_page_shown);
    }

    // The first shown button that match accepts.
    template <typename MATCH>
    WM_BUTTON* find_button(MATCH match)
    {
        WM_BUTTON* found = nullptr;
        auto visit = [&](WM_SCREEN_OBJECT* object) {
            if ((object->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) && object->get_visible(1) &&
                match(*static_cast<WM_BUTTON*>(object)))
                found = static_cast<WM_BUTTON*>(object);
            return found != nullptr;
        };
        walk_windows(visit);
        return found;
    }

    // Says where a button is, once per change, so that a wait for a
    // misplaced point shows why it never ends.
    void report(const std::string& name, WM_BUTTON& button)
    {
        static std::string last;
        const std::string seen = name + " in window " + std::to_string(button.window) + " at " +
                                 std::to_string(button.get_x()) + " " + std::to_string(button.get_y()) + " size " +
                                 std::to_string(button.get_width()) + " " + std::to_string(button.get_height());
        if (seen != last)
            say(seen);
        last = seen;
    }

    bool holds_point(WM_BUTTON& button, int x, int y)
    {
        return x >= button.get_x() && x < button.get_x() + button.get_width() && y >= button.get_y() &&
               y < button.get_y() + button.get_height();
    }

    // "N" or "N at X Y": a button whose data word is N.
    bool button_shown(const std::string& text)
    {
        std::istringstream words(text);
        long data = 0;
        std::string at;
        int x = 0, y = 0;
        words >> data;
        const bool placed = static_cast<bool>(words >> at >> x >> y) && at == "at";
        WM_BUTTON* found = find_button([&](WM_BUTTON& button) {
            return button.handle_data1 == reinterpret_cast<void*>(static_cast<intptr_t>(data));
        });
        if (!found)
            return false;
        report("button " + std::to_string(data), *found);
        return !placed || holds_point(*found, x, y);
    }

    // "TEXT" or "TEXT at X Y": a button whose title is TEXT (a dialog's
    // buttons carry the dialog as their data word).
    bool label_shown(const std::string& text)
    {
        std::string title = text;
        int x = 0, y = 0;
        bool placed = false;
        const size_t at = text.rfind(" at ");
        if (at != std::string::npos && std::sscanf(text.c_str() + at, " at %d %d", &x, &y) == 2)
        {
            title = text.substr(0, at);
            placed = true;
        }
        WM_BUTTON* found = find_button([&](WM_BUTTON& button) {
            const char* own = button.get_title_text();
            return own && title == own;
        });
        if (!found)
            return false;
        report("label " + title, *found);
        return !placed || holds_point(*found, x, y);
    }

    // The error page with that code; the first time it holds, what the
    // page says and how many connections were tried are printed (line
    // breaks as "\\n").
    bool error_page_shows(long code)
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher || !launcher->error_page_shown || launcher->shown_error_code != code)
            return false;
        if (!launcher->error_page || !launcher->error_page->message_box || !launcher->error_page->ok_button)
            return false;
        std::string text = launcher->error_page->message_box->text ? launcher->error_page->message_box->text : "";
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.replace(at, 1, "\\n");
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        const int attempts = engine ? engine->get_progress().connect_attempts : -1;
        report("label Ok", *launcher->error_page->ok_button);
        say("error page " + std::to_string(code) + ", attempts " + std::to_string(attempts) + ", text: " + text);
        if (TEXT_BOX* cause = launcher->error_page->cause_box)
        {
            // As it reads; smaller where its letters are.
            const std::string shown = cause->text ? cause->text : "";
            const bool smaller = cause->base_font_x_delta < 0 && cause->base_font_y_delta < 0;
            say("error page cause at " + std::to_string(cause->get_x()) + " " + std::to_string(cause->get_y()) +
                " size " + std::to_string(cause->width) + " " + std::to_string(cause->height) +
                (smaller ? ", smaller" : "") + ", text: " + shown);
        }
        else
            say("error page cause: none");
        return true;
    }

    bool cause_scrollbar_shown()
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        TEXT_BOX* cause = launcher && launcher->error_page ? launcher->error_page->cause_box : nullptr;
        WM_SCROLLBAR* bar = cause && cause->grid ? cause->grid->scrollbar : nullptr;
        if (!bar || !bar->shown)
            return false;
        // Each word's place in its row beside the bar, and how far its
        // letters' ink reaches from there.
        WM_GRID& grid = *cause->grid;
        int reach = -1;
        for (int16_t r = 0; r < grid.row_count; ++r)
        {
            const WM_GRID_ROW& row = *grid.rows[static_cast<size_t>(r)];
            for (int16_t c = 0; c + 1 < row.cell_count; ++c)
                if (const auto* word = static_cast<const TEXT_BOX_WORD*>(row.cells[static_cast<size_t>(c)]);
                    word && word->reach.ink > 0)
                {
                    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                    grid.get_cell_coords(c, r, x1, y1, x2, y2);
                    reach = std::max(reach, x1 + word->reach.ink - 1);
                }
        }
        say("cause scrollbar at " + std::to_string(bar->get_x()) + " " + std::to_string(bar->get_y()) + " size " +
            std::to_string(bar->width) + " " + std::to_string(bar->height) + ", ink to " + std::to_string(reach));
        return true;
    }

    bool worker_finished()
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher)
            return false;
        const bool finished = launcher->is_worker_finished();
        return finished;
    }

    bool dialog_shown()
    {
        auto visit = [](WM_SCREEN_OBJECT* object) {
            return (object->kind_flags & WM_SCREEN_OBJECT::KIND_DIALOG) && object->get_visible(1);
        };
        return walk_windows(visit);
    }

    WM_CHECK_BOX* launch_box()
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher || launcher->get_page() != LAUNCHER_PAGE_DOWNLOAD || !launcher->download_page)
            return nullptr;
        return launcher->download_page->launch_check_box;
    }

    bool launch_box_is(long state)
    {
        const WM_CHECK_BOX* box = launch_box();
        return box && box->checked == state;
    }

    // The box's toggles, counted by a wrapper around its handle callback:
    // a wait cannot see them all, since ticks may follow one another
    // without one in between.
    long box_toggles = 0;
    WM_SCREEN_OBJECT::HANDLE_CALLBACK box_handler = nullptr;

    WM_MESG count_toggle(WM_SCREEN_OBJECT* sender, void* data1, void* data2)
    {
        ++box_toggles;
        return box_handler ? box_handler(sender, data1, data2) : 0;
    }

    void watch_launch_box()
    {
        WM_CHECK_BOX* box = launch_box();
        if (box && box->handle_callback != count_toggle)
        {
            box_handler = box->handle_callback;
            box->handle_callback = count_toggle;
        }
    }

    // What has window 0's keyboard focus: a button's title, "box" for the
    // download page's check box (whose box carries it), "description" for
    // a text box, else the object's kind; "" for none.
    std::string focus_name()
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        WM_SCREEN_OBJECT* focal = manager ? manager->get_focal_object(WM_WINDOW_MANAGER::MAIN_WINDOW) : nullptr;
        if (!focal)
            return "";
        const WM_CHECK_BOX* box = launch_box();
        if (box && (focal == box || focal == box->box || focal == box->label))
            return "box";
        if (focal->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON)
        {
            const char* title = static_cast<WM_BUTTON*>(focal)->get_title_text();
            return title ? title : "";
        }
        if (dynamic_cast<TEXT_BOX*>(focal))
            return "description";
        return "kind " + std::to_string(focal->kind_flags);
    }

    // The download page's description box, while it is shown.
    TEXT_BOX* description_box()
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher || launcher->get_page() != LAUNCHER_PAGE_DOWNLOAD || !launcher->download_page ||
            !launcher->download_page->add_on_panel)
            return nullptr;
        TEXT_BOX* found = nullptr;
        auto visit = [&](WM_SCREEN_OBJECT* object) {
            auto* box = dynamic_cast<TEXT_BOX*>(object);
            if (box && box->get_visible(1) && std::strcmp(box->style_prefix, "DIALOG_DESCRIPTION") == 0)
                found = box;
            return found != nullptr;
        };
        walk(launcher->download_page->add_on_panel, visit);
        return found;
    }

    // The box's scroll position, its first cell, its rectangle, whether it
    // holds a selection and its first line.
    std::string describe_description()
    {
        TEXT_BOX* box = description_box();
        if (!box || !box->grid || box->grid->row_count == 0)
            return "";
        std::string seen = "scroll " + std::to_string(box->get_scroll_position()) + " of " +
                           std::to_string(box->grid->scroll_position.maximum.l);
        if (WM_SCREEN_OBJECT* first = box->grid->get_object(0, 0))
            seen += ", first cell at " + std::to_string(first->get_x()) + " " + std::to_string(first->get_y()) +
                    " size " + std::to_string(first->get_width()) + " " + std::to_string(first->get_height());
        seen += ", box at " + std::to_string(box->get_x()) + " " + std::to_string(box->get_y()) + " size " +
                std::to_string(box->get_width()) + " " + std::to_string(box->get_height());
        seen += box->has_selection() ? ", selection" : ", no selection";
        const std::string text = box->text ? box->text : "";
        return seen + ", text " + text.substr(0, text.find('\n'));
    }

    // The texts of the add-on panel's labels, in order.
    std::string panel_labels()
    {
        LAUNCHER* launcher = LAUNCHER::instance.load();
        if (!launcher || launcher->get_page() != LAUNCHER_PAGE_DOWNLOAD || !launcher->download_page ||
            !launcher->download_page->add_on_panel)
            return "";
        std::string labels;
        auto visit = [&](WM_SCREEN_OBJECT* object) {
            auto* label = dynamic_cast<WM_SCRIPT*>(object);
            char text[256] = {};
            if (label && label->get_visible(1))
                label->text.get_str(label->text.value, text, sizeof text);
            if (text[0])
                labels += (labels.empty() ? "" : " | ") + std::string(text);
            return false;
        };
        walk(launcher->download_page->add_on_panel, visit);
        return labels;
    }

    bool title_holds(const std::string& text)
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        void* window = manager ? manager->get_window_handle(WM_WINDOW_MANAGER::MAIN_WINDOW) : nullptr;
        return window && std::string(host::window_title(window)).find(text) != std::string::npos;
    }

    // Reports every change of window 0's title and of the add-on the
    // download page's panel shows, as far as the waits see them (each
    // tick is preceded by one).
    void report_changes()
    {
        static std::string last_title = "\x01", last_panel = "\x01";
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        void* window = manager ? manager->get_window_handle(WM_WINDOW_MANAGER::MAIN_WINDOW) : nullptr;
        const std::string title = window ? host::window_title(window) : "";
        if (title != last_title)
            say("title " + title);
        last_title = title;
        LAUNCHER* launcher = LAUNCHER::instance.load();
        // The page object lives while it is the current page: the page
        // manager deletes it once the error page replaces it.
        const ADD_ON* shown = launcher && launcher->get_page() == LAUNCHER_PAGE_DOWNLOAD && launcher->download_page
                                  ? launcher->download_page->panel_add_on
                                  : nullptr;
        // The page keeps the pointer after the engine may have let its
        // records go: when the lock its worker changes them in is free,
        // the path is read only from a record the add-ons manager still
        // holds. A pass may hold that lock for a whole archive; waiting
        // would stall this thread's ticks and hide the title's changes,
        // and keeping the last answer would miss a panel shown only while
        // one archive arrives. So a busy lock means a download is running,
        // when the records on the available list stay put (the panel
        // itself reads them without the lock): the path is read as the
        // panel reads its record.
        std::string panel;
        if (shown)
        {
            if (MUTEX_GUARD lists(launcher->autopatch_lock, MUTEX_GUARD::TRY); lists)
            {
                if (ADD_ONS_MANAGER* manager = ADD_ONS_MANAGER::get_instance())
                    for (int32_t i = 0; i < manager->available_add_ons.count; ++i)
                        if (manager->available_add_ons[i] == shown)
                            panel = shown->path;
            }
            else
                panel = shown->path;
        }
        if (panel != last_panel)
            say("panel " + panel);
        last_panel = panel;
        watch_launch_box();
        static std::string last_focus = "\x01";
        const std::string focus = focus_name();
        if (focus != last_focus)
            say("focus " + focus);
        last_focus = focus;
        static std::string last_description, last_labels;
        const std::string description = describe_description();
        if (description != last_description && !description.empty())
            say("description " + description);
        last_description = description;
        const std::string labels = panel_labels();
        if (labels != last_labels && !labels.empty())
            say("add-on labels " + labels);
        last_labels = labels;
        static long last_toggles = 0;
        if (box_toggles != last_toggles)
            say("toggled " + std::to_string(box_toggles));
        last_toggles = box_toggles;
    }

    // The percentage the title of the download page shows; -1 without one.
    int title_percent()
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        void* window = manager ? manager->get_window_handle(WM_WINDOW_MANAGER::MAIN_WINDOW) : nullptr;
        const std::string title = window ? host::window_title(window) : "";
        const size_t sign = title.find('%');
        if (title.rfind("Downloading ", 0) != 0 || sign == std::string::npos)
            return -1;
        size_t start = sign;
        while (start > 0 && title[start - 1] >= '0' && title[start - 1] <= '9')
            --start;
        return start < sign ? std::atoi(title.c_str() + start) : -1;
    }

    bool holds(const std::string& condition)
    {
        report_changes();
        std::istringstream words(condition);
        std::string first, second;
        words >> first;
        std::getline(words >> std::ws, second);
        if (first == "page")
            return page_is(second);
        if (first == "button")
            return button_shown(second);
        if (first == "percent")
            return title_percent() >= std::atoi(second.c_str());
        if (first == "label")
            return label_shown(second);
        if (first == "error")
            return error_page_shows(std::atol(second.c_str()));
        if (first == "cause" && second == "scrollbar")
            return cause_scrollbar_shown();
        if (first == "worker" && second == "finished")
            return worker_finished();
        if (first == "window")
        {
            WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
            return manager && manager->get_window_handle(static_cast<char>(std::atoi(second.c_str()))) != nullptr;
        }
        if (first == "dialog" && second.empty())
            return dialog_shown();
        if (first == "no" && second == "dialog")
            return !dialog_shown();
        if (first == "title")
            return title_holds(second);
        if (first == "checked")
            return launch_box_is(std::atol(second.c_str()));
        if (first == "focus")
            return focus_name() == second;
        if (first == "toggled")
            return box_toggles == std::atol(second.c_str());
        if (first == "file")
            return access(second.c_str(), F_OK) == 0;
        if (first == "description" && second == "top")
        {
            TEXT_BOX* box = description_box();
            return box && box->get_scrolling() && box->get_scrolled_to_top();
        }
        say("unknown condition \"" + condition + "\"");
        std::exit(2);
    }

    void log_step(const host::SCRIPT_STEP& step, bool done)
    {
        std::string what;
        switch (step.kind)
        {
        case host::SCRIPT_STEP::KIND::AFTER: what = "after " + std::to_string(step.ms); break;
        case host::SCRIPT_STEP::KIND::UNTIL: what = "until " + step.text; break;
        case host::SCRIPT_STEP::KIND::NOTE: what = "note " + step.text; break;
        case host::SCRIPT_STEP::KIND::EVENT:
            what = "event " + std::to_string(static_cast<int>(step.event.kind)) + " at " +
                   std::to_string(step.event.x) + " " + std::to_string(step.event.y);
            break;
        }
        if (step.kind == host::SCRIPT_STEP::KIND::EVENT && !done)
            return;
        say("line " + std::to_string(step.line) + ": " + what + (done ? " done" : ""));
    }
}

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--script") != 0)
    {
        std::fprintf(stderr, "usage: %s --script FILE [launcher arguments...]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[2]);
    if (!file)
    {
        std::fprintf(stderr, "launcher_under_script: cannot read %s\n", argv[2]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::deque<host::SCRIPT_STEP> steps;
    std::string error;
    if (!host::parse_event_script(text.str(), steps, error))
    {
        std::fprintf(stderr, "launcher_under_script: %s: %s\n", argv[2], error.c_str());
        return 2;
    }

    // The launcher sees its own arguments only, with the program's name.
    std::vector<char*> args{argv[0]};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    // The longest wait between two connection attempts, where a test asks
    // for a shorter one than the shipped program's (a server that is not
    // there then fails in a moment instead of half a minute).
    if (const char* longest = std::getenv("HX_CONNECT_RETRY_LONGEST_MS"))
        AUTOPATCH_SYSTEM::set_connect_retry_longest(static_cast<uint32_t>(std::strtoul(longest, nullptr, 10)));

    host::use_desktop_alert_box();
    const char* desktop_boxes = std::getenv("HX_SCRIPT_DESKTOP_BOXES");
    if (!desktop_boxes || std::strcmp(desktop_boxes, "1") != 0)
        host::set_alert_box_for_tests([](const char* title, const char* message) {
            say(std::string("alert [") + title + "] [" + message + "]");
        });
    host::start_events();
    host::SCRIPT_EVENT_SOURCE events(host::desktop_events(), std::move(steps));
    events.set_condition(holds);
    events.set_log(log_step);
    events.set_window_of([](int32_t index) -> void* {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        return manager ? manager->get_window_handle(static_cast<char>(index)) : nullptr;
    });
    const CORE_RUNTIME_CALLS core{initialise_hxcore, startup_hxcore, shutdown_hxcore};
    const int status = run_platform_main(static_cast<int>(args.size()) - 1, args.data(), events, core);
    host::stop_desktop();
    say("ended with status " + std::to_string(status));
    return status;
}
