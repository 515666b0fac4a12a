// The launcher's tick on the main thread, its worker on the thread pool, and
// the page switches that replace the splash window.
#include "launcher/code/launcher.h"

#include "launcher/code/download_page.h"
#include "launcher/code/error_page.h"

#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/modules/code/winman/wm_animation.h"
#include "tarn_libs/modules/code/winman/wm_area.h"
#include "tarn_libs/modules/code/winman/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <cstdio>

const char* (*LAUNCHER::current_version_hook)() = nullptr;

namespace
{
    constexpr OPEN_GRAPHICS_SIZES ERROR_SIZE{500, 250};

    const char* current_version()
    {
        return LAUNCHER::current_version_hook ? LAUNCHER::current_version_hook()
                                              : AUTOPATCH_SYSTEM::get_current_version();
    }

    int32_t engine_error()
    {
        AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
        return engine ? engine->error_code.load() : AUTOPATCH_ERROR_NONE;
    }

    // Window 0's page manager, whose next pass switches its current area
    // to the page just queued.
    WM_PAGE_MANAGER* main_pages()
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        return manager ? manager->get_page_manager(WM_WINDOW_MANAGER::MAIN_WINDOW) : nullptr;
    }

    // A page is laid out in its area's size. The download page's area keeps
    // the 800 x 500 it was given: the error page that follows it in the
    // smaller window must get the window's size, or its text and "Ok" lie
    // outside the window.
    void fit_first_area(WM_PAGE_MANAGER& pages)
    {
        WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
        int16_t width = 0, height = 0;
        if (manager && manager->get_layout_size(WM_WINDOW_MANAGER::MAIN_WINDOW, width, height))
            if (WM_SCREEN_OBJECT* area = pages.get_area_object(0))
                area->resize(width, height, 1);
    }

    void request_change(WM_PAGE_MANAGER& pages)
    {
        if (WM_AREA* area = pages.get_area(pages.current_area))
            area->change_requested = 1;
    }
}

void LAUNCHER::set_patch_status(int32_t status)
{
    status_lock.lock();
    patch_status = status;
    status_lock.unlock();
}

int32_t LAUNCHER::get_patch_status()
{
    status_lock.lock();
    const int32_t status = patch_status;
    status_lock.unlock();
    return status;
}

void LAUNCHER::request_page(uint8_t value)
{
    page_lock.lock();
    pending_page = value;
    page_lock.unlock();
}

bool LAUNCHER::monitor()
{
    if (gendata)
        return false;
    if (graphics_initialised)
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            if (manager->monitor(1) == -1)
                exit_requested = 1;
    if (exit_requested)
        return false;

    // Only this thread writes page: reading it here needs no lock.
    if (page == LAUNCHER_PAGE_SPLASH)
        draw_splash_screen_status_box();

    uint8_t taken = 0;
    page_lock.lock();
    if (pending_page != 0 && pending_page != page)
    {
        page = pending_page;
        pending_page = 0;
        taken = page;
    }
    page_lock.unlock();
    switch (taken)
    {
    case LAUNCHER_PAGE_SPLASH:
        display_splash_screen();
        present_splash_screen();
        break;
    case LAUNCHER_PAGE_DOWNLOAD:
        display_download_page();
        break;
    case LAUNCHER_PAGE_ERROR:
        display_error_page();
        break;
    default:
        break;
    }

    finished_lock.lock();
    const bool finished = worker_finished != 0;
    finished_lock.unlock();

    bool launch_due = false;
    if (check_patch_thread)
    {
        if (!finished)
            THREAD_POOL::wake(QUEUE_KEY, -1);
        else
        {
            check_patch_thread = false;
            launch_due = true;
        }
    }
    else
        launch_due = finished;

    if (launch_due)
    {
        tarn_sleep(20);
        const int32_t error = engine_error();
        if (launch_requested.load() && (ready_to_launch.load() || error != AUTOPATCH_ERROR_NONE))
        {
            // A start that fails shows the error page, with the patch
            // error or 0: retrying the same missing client every tick
            // would leave the splash up for ever.
            if (!launch_client() && page != LAUNCHER_PAGE_ERROR)
            {
                launch_requested.store(0);
                request_page(LAUNCHER_PAGE_ERROR);
            }
        }
    }

    start_gate_lock.lock();
    if (drawn_patch_status > 0 && !may_connect)
        may_connect = 1;
    start_gate_lock.unlock();
    return true;
}

void LAUNCHER::network_monitor_callback(CALLBACK_REQUEST& request, void*)
{
    LAUNCHER* self = instance.load();
    AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
    if (!self || !engine)
        return;

    bool connected = false;
    bool done = false;
    int32_t error = AUTOPATCH_ERROR_NONE;
    bool downloads_pending = false;
    uint8_t seen_page = 0;
    char version[NAME_SIZE] = {};

    while (!request.is_exiting_thread() && !done)
    {
        self->page_lock.lock();
        seen_page = self->page;
        self->page_lock.unlock();

        if (!connected)
        {
            self->start_gate_lock.lock();
            const bool may = self->may_connect != 0;
            self->start_gate_lock.unlock();
            if (may && self->autopatch_lock.try_lock())
            {
                self->autopatch_lock.unlock();
                connected = true;
            }
        }
        if (connected && self->autopatch_lock.try_lock())
        {
            if (pass_hook)
                pass_hook();
            else
                engine->monitor();
            error = engine->error_code.load();
            engine->status_lock.lock();
            const bool validated = engine->validated != 0;
            engine->status_lock.unlock();
            engine->status_lock.lock();
            downloads_pending = engine->download_index < engine->download_count;
            engine->status_lock.unlock();
            done = error != AUTOPATCH_ERROR_NONE;
            const int32_t status = engine->status.load();
            std::snprintf(version, sizeof version, "%s", current_version());
            self->autopatch_lock.unlock();

            self->set_patch_status(status);
            if (validated)
            {
                if (downloads_pending)
                    self->request_page(LAUNCHER_PAGE_DOWNLOAD);
                else
                {
                    done = true;
                    self->launch_requested.store(1);
                }
            }
        }
        if (!request.is_exiting_thread() && !done)
            request.sleep();
    }
    // Shutting down: nothing is checked or deleted on the way out.
    if (request.is_exiting_thread())
        return;

    if (error != AUTOPATCH_ERROR_NONE)
    {
        output_trace("the patch run ended with error %d: %s%s", static_cast<int>(error),
                     AUTOPATCH_SYSTEM::get_error_str(error), version[0] ? " (the installed client is started)" : "");
        if (!version[0])
            self->request_page(LAUNCHER_PAGE_ERROR);
        else
            self->launch_requested.store(1);
    }

    if (seen_page != LAUNCHER_PAGE_ERROR && !downloads_pending && !self->ready_to_launch.load() && version[0])
    {
        DISK_MANAGER folder;
        const bool present =
            folder.goto_path(FOLDER_ADD_ONS) && folder.move_down("client", 0, 0) && folder.move_down(version, 0, 0);
        if (present)
        {
            if (seen_page != LAUNCHER_PAGE_DOWNLOAD)
                self->ready_to_launch.store(1);
        }
        else
        {
            self->request_page(LAUNCHER_PAGE_ERROR);
            self->autopatch_lock.lock();
            engine->delete_version(version);
            self->autopatch_lock.unlock();
        }
    }
    else if (error == AUTOPATCH_ERROR_NONE && !downloads_pending && !version[0] && self->launch_requested.load())
    {
        // Validated with nothing to download and no recorded version: the
        // client start looks for a version folder itself, and its failure
        // shows the error page, instead of a splash that waits for ever.
        self->ready_to_launch.store(1);
    }

    self->finished_lock.lock();
    self->worker_finished = 1;
    self->finished_lock.unlock();
}

void LAUNCHER::display_download_page()
{
    if (download_page_shown)
        return;
    // The download needs nothing of the page: it is allowed first and the
    // worker woken at once, so that the archive arrives while the skin
    // loads and the page is built, instead of on the tick after all that.
    // The box is brought up to date before: the worker asked for this page
    // after its pass and holds no lock now, while a stream received in one
    // pass would hold autopatch_lock until its end; the skin-loading
    // callback then redraws only on a later status change, which the
    // worker publishes after it has let the lock go.
    draw_splash_screen_status_box();
    if (AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance())
        engine->download_allowed.store(1);
    if (check_patch_thread)
        THREAD_POOL::wake(QUEUE_KEY, -1);
    load_skin();
    initialise_graphics();
    setup_background();
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
    {
        uint8_t no_window = 0, display_changed = 0;
        manager->draw_window(WM_WINDOW_MANAGER::MAIN_WINDOW, 0, no_window, display_changed);
        // The animation draws on the splash window: it goes first.
        delete please_wait_animation;
        please_wait_animation = nullptr;
        manager->close_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
    }
    if (WM_PAGE_MANAGER* pages = main_pages())
    {
        download_page = new DOWNLOAD_PAGE(*pages);
        request_change(*pages);
    }
    download_page_shown = true;
    initialize_areas(1, 0);
}

void LAUNCHER::display_error_page()
{
    if (error_page_shown)
        return;
    load_skin();
    initialise_graphics();
    shown_error_code = engine_error();
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
    {
        manager->set_min_dimensions(WM_WINDOW_MANAGER::MAIN_WINDOW, ERROR_SIZE);
        manager->set_max_dimensions(WM_WINDOW_MANAGER::MAIN_WINDOW, ERROR_SIZE);
        setup_background();
        uint8_t no_window = 0, display_changed = 0;
        manager->draw_window(WM_WINDOW_MANAGER::MAIN_WINDOW, 0, no_window, display_changed);
        // The animation draws on the splash window: it goes first.
        delete please_wait_animation;
        please_wait_animation = nullptr;
        manager->close_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
    }
    if (WM_PAGE_MANAGER* pages = main_pages())
    {
        fit_first_area(*pages);
        if (download_page)
            download_page->close_cancel_box();
        error_page = new ERROR_PAGE(*pages, shown_error_code);
        request_change(*pages);
        // The page manager frees the download page it replaces.
        download_page = nullptr;
    }
    output_trace("error page, error code %ld", static_cast<long>(shown_error_code));
    error_page_shown = true;
    skin_loaded = 1;
}
