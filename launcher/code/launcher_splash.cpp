// The splash window and its status box, and the main window's set-up that
// the download and error pages share.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/platform_windows.h"

#include "host/tasks.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
    constexpr OPEN_GRAPHICS_SIZES MAIN_SIZE{800, 500};
    constexpr OPEN_GRAPHICS_SIZES SPLASH_SIZE{LAUNCHER::SPLASH_WIDTH, LAUNCHER::SPLASH_HEIGHT};

    // The width of a text of the status box in pixels.
    int16_t width_of(const char* text)
    {
        if (FONT_MANAGER* fonts = FONT_MANAGER::get_instance())
            return fonts->get_string_width(0, LAUNCHER::FONT_SIZE, LAUNCHER::FONT_SIZE, text,
                                           static_cast<int32_t>(std::strlen(text)), 0);
        return static_cast<int16_t>(std::strlen(text));
    }

    // Where a value of the status box starts: it ends at the box's right
    // edge.
    int16_t value_x(const char* text)
    {
        return static_cast<int16_t>(LAUNCHER::VALUE_END - width_of(text));
    }

    // Where the status box's texts are drawn, and how many columns right of
    // the box the values' ink has reached so far.
    struct BOX_PEN
    {
        IMAGE& buffer;
        int16_t ink_right = 0;
    };

    // One text of the status box: a label at the box's left, or a value
    // ending at its right edge. A value's advance ends flush at that edge;
    // the ink of a slanted last letter reaches past it, and is drawn whole
    // up to the window's edge. The box is the clip otherwise.
    void draw_row(BOX_PEN& pen, int row, const char* text, bool value, COLOUR colour)
    {
        const int16_t x = value ? value_x(text) : LAUNCHER::BOX_LEFT;
        const int16_t y = static_cast<int16_t>(LAUNCHER::BOX_TOP + LAUNCHER::ROW_HEIGHT * row);
        LAUNCHER_SEAMS::current().status_text(row, text, x, colour);
        FONT_MANAGER* fonts = FONT_MANAGER::get_instance();
        const int reach =
            value && fonts ? std::min<int>(fonts->get_ink_overhang(0, LAUNCHER::FONT_SIZE, LAUNCHER::FONT_SIZE, text,
                                                                   -1, 0).right,
                                           LAUNCHER::INK_RIGHT_LIMIT - LAUNCHER::BOX_RIGHT)
                           : 0;
        IMAGE& buffer = pen.buffer;
        if (reach > 0)
            buffer.set_active_area(LAUNCHER::BOX_LEFT, LAUNCHER::BOX_TOP,
                                   static_cast<int16_t>(LAUNCHER::BOX_RIGHT + reach), LAUNCHER::BOX_BOTTOM);
        buffer.draw_text(x, y, colour, COLOUR_INVISIBLE, COLOUR_INVISIBLE, 0, LAUNCHER::FONT_SIZE,
                         LAUNCHER::FONT_SIZE, "%s", text);
        if (reach > 0)
        {
            buffer.set_active_area(LAUNCHER::BOX_LEFT, LAUNCHER::BOX_TOP, LAUNCHER::BOX_RIGHT, LAUNCHER::BOX_BOTTOM);
            pen.ink_right = static_cast<int16_t>(std::max<int>(pen.ink_right, reach));
        }
    }

    const char* label_of(const ADD_ON& add_on)
    {
        return add_on.type == ADD_ON::ADD_ON_TYPE_APPLICATION ? "Application" : add_on.title;
    }

    // A label whole when it is at most room pixels wide; else cut, without
    // the blanks at the cut, and ended with "...", within room.
    std::string fitted_label(const char* text, int room)
    {
        std::string label(text);
        if (width_of(label.c_str()) <= room)
            return label;
        const int mark = width_of("...");
        while (!label.empty() && width_of(label.c_str()) + mark > room)
            label.pop_back();
        while (!label.empty() && label.back() == ' ')
            label.pop_back();
        return label + "...";
    }

    // One add-on's row: its label at the left and its version at the
    // right, or when_zero for version 0 where that is given. Titles come
    // from the patch server, up to 63 characters: the label ends a space's
    // width before the version, cut where it would run on into it.
    void draw_add_on(BOX_PEN& pen, int row, const ADD_ON& add_on, const char* when_zero)
    {
        const COLOUR black = COLOUR_BLACK;
        char version[16];
        std::snprintf(version, sizeof version, "%u", static_cast<unsigned>(add_on.version));
        const char* value = add_on.version == 0 && when_zero ? when_zero : version;
        const int room = value_x(value) - width_of(" ") - LAUNCHER::BOX_LEFT;
        draw_row(pen, row, fitted_label(label_of(add_on), room).c_str(), false, black);
        draw_row(pen, row, value, true, black);
    }

    // The installed top-level add-ons from row 1, or "None installed"; the
    // row after the one left empty below them. The caller holds the lock
    // the worker changes the lists under.
    int draw_installed(BOX_PEN& pen, const ADD_ONS_MANAGER* add_ons)
    {
        const COLOUR black = COLOUR_BLACK;
        if (!add_ons || add_ons->installed_add_ons.count == 0)
        {
            draw_row(pen, 1, "None installed", true, black);
            return 3;
        }
        int row = 1;
        for (int32_t i = 0; i < add_ons->installed_add_ons.count; ++i)
        {
            const ADD_ON* add_on = static_cast<const ADD_ON*>(add_ons->installed_add_ons[i]);
            if (!add_on || add_on->parent)
                continue;
            draw_add_on(pen, row, *add_on, "Not installed");
            ++row;
        }
        return row + 1;
    }

    // One add-on of the list to install and its children, depth first, from
    // row; the row after the last drawn. Records are read at most
    // ADD_ON::MAX_DEPTH levels deep.
    int draw_required_tree(BOX_PEN& pen, const ADD_ON& add_on, int row)
    {
        draw_add_on(pen, row++, add_on, nullptr);
        for (int32_t i = 0; i < add_on.get_child_count(); ++i)
            if (const ADD_ON* child = add_on.get_child(i))
                row = draw_required_tree(pen, *child, row);
        return row;
    }

    // The add-ons to install, children included, from row first, or "None
    // required"; the row where the list ends. The list is the one the
    // validation answer filled (what the server requires of this
    // installation). Under the same lock.
    int draw_required(BOX_PEN& pen, const ADD_ONS_MANAGER* add_ons, int first)
    {
        const COLOUR black = COLOUR_BLACK;
        if (!add_ons || add_ons->available_add_ons.count == 0)
        {
            draw_row(pen, first, "None required", true, black);
            return first + 1;
        }
        int row = first;
        for (int32_t i = 0; i < add_ons->available_add_ons.count; ++i)
            if (const ADD_ON* add_on = static_cast<const ADD_ON*>(add_ons->available_add_ons[i]))
                row = draw_required_tree(pen, *add_on, row);
        return row;
    }
}

// The splash picture and the animation's strip, each decoded by whichever
// thread claims it first: the helper started with the launcher, or the
// main thread when the splash is due. On a quiet machine the helper has
// both ready by then; on a busy one, where it may not have run yet, the
// main thread does the work itself instead of waiting for it. A picture's
// claim, and the store that says it is done, hand it over between them.
struct LAUNCHER::SPLASH_PICTURES
{
    struct PICTURE
    {
        explicit PICTURE(const char* file_name) : name(file_name) {}
        const char* name;
        DISK_MANAGER folder;  // one cursor each: opening a file may touch it
        std::unique_ptr<IMAGE> image = std::make_unique<IMAGE>();
        bool loaded = false;
        std::atomic<int> state{FREE};
    };
    static constexpr int FREE = 0, CLAIMED = 1, DONE = 2;

    PICTURE splash{LAUNCHER::SPLASH_PICTURE_NAME};
    PICTURE animation{"please_wait_animation.png"};

    explicit SPLASH_PICTURES(const DISK_MANAGER& folder)
    {
        splash.folder = folder;
        animation.folder = folder;
    }

    // The helper thread's own: its task, which it deletes as it ends (so
    // the thread ends detached and nobody ever waits for it), and its hold
    // on the pictures.
    struct HELPER
    {
        host::TASK task;
        std::shared_ptr<SPLASH_PICTURES> pictures;
    };

    static void decode(PICTURE& picture)
    {
        int free = FREE;
        if (!picture.state.compare_exchange_strong(free, CLAIMED, std::memory_order_acq_rel))
            return;
        picture.loaded = picture.image->load(picture.folder, picture.name, -1, -1);
        picture.state.store(DONE, std::memory_order_release);
        picture.state.notify_all();
    }

    static void helper(void* own)
    {
        const std::unique_ptr<HELPER> self(static_cast<HELPER*>(own));
        decode(self->pictures->splash);
        decode(self->pictures->animation);
    }

    // On the main thread: both pictures decoded, by it or by the helper.
    void finish()
    {
        decode(splash);
        decode(animation);
        for (PICTURE* picture : {&splash, &animation})
            for (int state = picture->state.load(std::memory_order_acquire); state != DONE;
                 state = picture->state.load(std::memory_order_acquire))
                picture->state.wait(state, std::memory_order_acquire);
    }
};

void LAUNCHER::start_splash_pictures()
{
    if (splash_pictures)
        return;
    DISK_MANAGER data;
    data.goto_path(FOLDER_APPLICATION_DATA);
    splash_pictures = std::make_shared<SPLASH_PICTURES>(data);
    // Without a thread the main thread decodes both when the splash is due.
    // Started, the helper is the thread's alone: not touched here again.
    auto* own = new SPLASH_PICTURES::HELPER{{}, splash_pictures};
    if (own->task.start(SPLASH_PICTURES::helper, own, 0) != 0)
        delete own;
}

void LAUNCHER::drop_splash_pictures()
{
    splash_pictures.reset();
}

void LAUNCHER::centre_on(int16_t dw, int16_t dh, int16_t w, int16_t h, int16_t& x, int16_t& y)
{
    x = static_cast<int16_t>((dw - w) / 2);
    y = static_cast<int16_t>((dh - h) / 2);
}

void LAUNCHER::initialise_graphics()
{
    if (graphics_initialised)
        return;
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (manager && manager->add_window(WM_WINDOW_MANAGER::MAIN_WINDOW, 1, MAIN_SIZE, MAIN_SIZE, MAIN_SIZE))
        if (WM_WINDOW* window = manager->get_window(WM_WINDOW_MANAGER::MAIN_WINDOW))
            window->set_title(INSTANCE_TITLE);
    graphics_initialised = 1;
}

void LAUNCHER::set_main_window_title(const char* title)
{
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
        if (WM_WINDOW* window = manager->get_main_window())
            window->set_title(title);
}

void LAUNCHER::display_splash_screen()
{
    initialise_graphics();
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (!manager)
        return;
    manager->add_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW, 1, SPLASH_SIZE, SPLASH_SIZE, SPLASH_SIZE);
    uint8_t no_window = 0, display_changed = 0;
    manager->draw_window(WM_WINDOW_MANAGER::MAIN_WINDOW, 1, no_window, display_changed);
    manager->draw_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW, 0, no_window, display_changed);

    // Decoded meanwhile by the helper, or here (also for a splash built
    // again, which has nothing left to take).
    std::shared_ptr<SPLASH_PICTURES> held = std::move(splash_pictures);
    if (!held)
    {
        DISK_MANAGER data;
        data.goto_path(FOLDER_APPLICATION_DATA);
        held = std::make_shared<SPLASH_PICTURES>(data);
    }
    SPLASH_PICTURES& pictures = *held;
    pictures.finish();
    IMAGE& splash = *pictures.splash.image;
    char problem[DISK_MANAGER::LOCATION_SIZE + 64];
    problem[0] = '\0';
    if (!pictures.splash.loaded)
        std::snprintf(problem, sizeof problem, "Couldn't load splash screen image from %s",
                      pictures.splash.folder.location);
    else if (!pictures.animation.loaded)
        std::snprintf(problem, sizeof problem, "Couldn't load animation image from %s",
                      pictures.animation.folder.location);
    // A player who started the launcher from the desktop sees no standard
    // error: the box tells them the installation is incomplete, the log
    // and standard error which picture is missing and where.
    if (problem[0])
        end_with(problem, CORRUPT_INSTALL_TEXT);
    please_wait_image = pictures.animation.image.release();

    if (WM_PAGE_MANAGER* pages = manager->get_page_manager(WM_WINDOW_MANAGER::BORDERLESS_WINDOW))
        pages->set_background(splash, 0, 0);
    status_image->copy(&splash, BOX_LEFT, BOX_TOP, 0, 0, status_image->width, BOX_HEIGHT, IMAGE_COPY_TYPE_OVERWRITE,
                       255);
    splash.reset(-1, -1);  // copied where it is needed

    please_wait_animation = new WM_ANIMATION(animation_x(please_wait_image->width), 150, please_wait_image, 12, 100,
                                             1, nullptr, nullptr, nullptr, ANIMATION_CALLBACK_ON_BOTH,
                                             WM_WINDOW_MANAGER::BORDERLESS_WINDOW);

    const OPEN_GRAPHICS_SIZES desktop = platform_get_desktop_size(0);
    int16_t x = 0, y = 0;
    centre_on(desktop.width, desktop.height, SPLASH_WIDTH, SPLASH_HEIGHT, x, y);
    if (WM_WINDOW* window = manager->get_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW))
        window->move(x, y);

    // The skin's font before the skin itself, in slot 0, which the box
    // draws with; the folder name is fixed whatever skin_name holds. The
    // skin finds it as its build does, and stands in for it as its pages
    // will; none at all leaves the slot as it is.
    GUI_SKIN::load_default_font("viredudi", 0, 1);
}

void LAUNCHER::present_splash_screen()
{
    // Left to the window manager, the picture would wait for the next
    // tick's pass and the status box for the one after: the window would
    // stay empty for a tick or two, and the worker would wait at its start
    // gate, which opens once a status has been drawn. Window 4's page is
    // drawn here without being presented, the box over it, then the whole
    // window is presented once.
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    WM_PAGE_MANAGER* pages = manager ? manager->get_page_manager(WM_WINDOW_MANAGER::BORDERLESS_WINDOW) : nullptr;
    if (!pages)
        return;
    pages->monitor(0);
    draw_splash_screen_status_box();
    manager->blit_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW, 0);
}

void LAUNCHER::draw_splash_screen_status_box()
{
    const int32_t status = get_patch_status();
    const AUTOPATCH_PROGRESS progress = engine_progress();
    // Copied before the try-lock: this thread never takes the engine's
    // status lock inside autopatch_lock. While the worker holds the engine
    // (a pass, a connect that may block for a minute) the count drawn last
    // stands.
    int32_t attempts = drawn_connect_attempts;
    {
        MUTEX_GUARD idle(autopatch_lock, MUTEX_GUARD::TRY);
        if (idle && AUTOPATCH_SYSTEM::get_instance())
            attempts = progress.connect_attempts + 1;
    }

    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    // Window 4 goes when a page replaces the splash: nothing to draw on.
    IMAGE* buffer = manager ? manager->get_back_buffer(WM_WINDOW_MANAGER::BORDERLESS_WINDOW) : nullptr;
    if (buffer && (status != drawn_patch_status || attempts != drawn_connect_attempts))
    {
        const int16_t saved_x1 = buffer->active_x1, saved_y1 = buffer->active_y1;
        const int16_t saved_x2 = buffer->active_x2, saved_y2 = buffer->active_y2;
        // The box's picture over the box, and over the columns right of it
        // that the last draw's ink reached.
        const int16_t restored_width = static_cast<int16_t>(BOX_WIDTH + drawn_ink_right);
        buffer->set_active_area(BOX_LEFT, BOX_TOP, static_cast<int16_t>(BOX_RIGHT + drawn_ink_right), BOX_BOTTOM);
        if (status_image)
            buffer->copy(status_image, 0, 0, BOX_LEFT, BOX_TOP, restored_width, BOX_HEIGHT, IMAGE_COPY_TYPE_OVERWRITE,
                         255);
        buffer->set_active_area(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM);
        BOX_PEN pen{*buffer};

        const COLOUR black = COLOUR_BLACK;
        const COLOUR success(SUCCESS_COLOUR);
        draw_row(pen, 0, "Installed add-on versions:", false, black);
        int next = 0;
        {
            MUTEX_GUARD lists(autopatch_lock);
            next = draw_installed(pen, ADD_ONS_MANAGER::get_instance());
        }

        char text[64];
        std::snprintf(text, sizeof text, "Connect attempt %ld of %ld...",
                      static_cast<long>(std::min<int32_t>(attempts, MAX_SHOWN_ATTEMPTS)),
                      static_cast<long>(MAX_SHOWN_ATTEMPTS));
        draw_row(pen, next, text, false, black);
        if (status > AUTOPATCH_STATUS_CONNECTING)
            draw_row(pen, next, "Success", true, success);
        if (status > AUTOPATCH_STATUS_CONNECTED)
        {
            draw_row(pen, next + 1, "Sent validation request...", false, black);
            draw_row(pen, next + 1, "Success", true, success);
            draw_row(pen, next + 2, "Receiving validation response...", false, black);
        }
        if (status > AUTOPATCH_STATUS_VALIDATION_SENT)
        {
            draw_row(pen, next + 2, "Success", true, success);
            draw_row(pen, next + 4, "Add ons to be installed:", false, black);
            int end = 0;
            {
                MUTEX_GUARD lists(autopatch_lock);
                end = draw_required(pen, ADD_ONS_MANAGER::get_instance(), next + 5);
            }
            draw_row(pen, end + 1, "Starting download...", false, black);
        }
        buffer->set_active_area(saved_x1, saved_y1, saved_x2, saved_y2);
        drawn_ink_right = pen.ink_right;
        drawn_patch_status = status;
        drawn_connect_attempts = attempts;
    }

    if (please_wait_animation && buffer && please_wait_animation->update(0) == WM_MESG_CHANGED)
        please_wait_animation->force_draw_object();
}

void LAUNCHER::setup_background()
{
    static int32_t BACKGROUND_INDEX = -1;
    IMAGE* skin_image = GUI_SKIN::get_image("BACKGROUND", nullptr, &BACKGROUND_INDEX);
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (!skin_image || !manager)
        return;
    WM_PAGE_MANAGER* pages = manager->get_page_manager(WM_WINDOW_MANAGER::MAIN_WINDOW);
    if (!pages)
        return;
    int16_t width = 0, height = 0;
    if (!manager->get_layout_size(WM_WINDOW_MANAGER::MAIN_WINDOW, width, height))
        return;
    IMAGE* background = pages->get_background(1);
    if (!background)
        return;
    background->reset(skin_image->width, skin_image->height);
    background->copy(skin_image, 0, 0, 0, 0, skin_image->width, skin_image->height, IMAGE_COPY_TYPE_OVERWRITE, 255);
    if (width != skin_image->width || height != skin_image->height)
        background->resize(width, height, 1);
}

void LAUNCHER::initialize_areas(uint8_t reload, char window_index)
{
    static int32_t BACKGROUND_INDEX = -1;
    IMAGE* skin_image = GUI_SKIN::get_image("BACKGROUND", nullptr, &BACKGROUND_INDEX);
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (!skin_image || BACKGROUND_INDEX == -1 || !manager)
        return;
    for (char index = 0; index < WM_WINDOW_MANAGER::WINDOW_COUNT; ++index)
    {
        if (window_index != -1 && window_index != index)
            continue;
        WM_PAGE_MANAGER* pages = manager->get_page_manager(index);
        if (!pages)
            continue;
        IMAGE* background = pages->get_background(0);
        int16_t width = 0, height = 0;
        if (!background || !manager->get_layout_size(index, width, height))
            continue;
        if (reload)
        {
            background->reset(skin_image->width, skin_image->height);
            background->copy(skin_image, 0, 0, 0, 0, skin_image->width, skin_image->height, IMAGE_COPY_TYPE_OVERWRITE,
                             255);
        }
        background->resize(width, height, 1);
        if (WM_SCREEN_OBJECT* area = pages->get_area_object(0))
            area->resize(width, height, 1);
    }
}
