// The launcher's tick on the main thread, its worker on the thread pool, and
// the page switches that replace the splash window.
#include "launcher/code/launcher.h"

#include "launcher/code/download_page.h"
#include "launcher/code/error_page.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/autopatch_system.h"

#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/core/wm_area.h"
#include "tarn_libs/modules/code/winman/core/wm_page_manager.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/platform.h"

#include <cstdio>
#include <string>

namespace
{
    constexpr OPEN_GRAPHICS_SIZES ERROR_SIZE{500, 250};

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

AUTOPATCH_PROGRESS LAUNCHER::engine_progress()
{
    const AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
    return engine ? engine->get_progress() : AUTOPATCH_PROGRESS{};
}

bool LAUNCHER::record_stop(const std::string& cause)
{
    // Read before stop_lock is taken: the engine's lock is never held
    // inside it.
    const AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
    AUTOPATCH_STOP stop = engine ? engine->get_stop() : AUTOPATCH_STOP{};
    if (stop.code == AUTOPATCH_ERROR_NONE)
        stop.cause = cause;
    // The engine names the host and port it lacks; the settings' reader
    // says, in their place, what the file holds instead: the one cause.
    else if (stop.code == AUTOPATCH_ERROR_CONNECT && !no_server_named.empty())
        stop.cause = no_server_cause(stop.cause);
    MUTEX_GUARD guard(stop_lock);
    if (stop_recorded)
        return false;
    stop_recorded = true;
    stop_code = stop.code;
    stop_cause = stop.cause;
    return !cause.empty() && stop.code == AUTOPATCH_ERROR_NONE;
}

AUTOPATCH_STOP LAUNCHER::recorded_stop()
{
    record_stop();
    MUTEX_GUARD guard(stop_lock);
    AUTOPATCH_STOP stop;
    stop.code = stop_code;
    stop.cause = stop_cause;
    return stop;
}

void LAUNCHER::set_patch_status(int32_t status)
{
    MUTEX_GUARD guard(status_lock);
    patch_status = status;
}

int32_t LAUNCHER::get_patch_status()
{
    MUTEX_GUARD guard(status_lock);
    return patch_status;
}

uint8_t LAUNCHER::get_page()
{
    MUTEX_GUARD guard(page_lock);
    return page;
}

void LAUNCHER::request_page(uint8_t value)
{
    MUTEX_GUARD guard(page_lock);
    pending_page = value;
}

bool LAUNCHER::get_may_connect()
{
    MUTEX_GUARD guard(start_gate_lock);
    return may_connect != 0;
}

bool LAUNCHER::is_worker_finished()
{
    MUTEX_GUARD guard(finished_lock);
    return worker_finished != 0;
}

uint8_t LAUNCHER::take_pending_page()
{
    MUTEX_GUARD guard(page_lock);
    if (pending_page == 0 || pending_page == page)
        return 0;
    page = pending_page;
    pending_page = 0;
    return page;
}

bool LAUNCHER::monitor()
{
    if (gendata)
        return false;
    if (graphics_initialised)
        if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
            if (manager->monitor(1) == WM_MESG_CLOSE_WINDOW)
                exit_requested = 1;
    if (exit_requested)
        return false;

    // Only this thread writes page: reading it here needs no lock.
    if (page == LAUNCHER_PAGE_SPLASH)
        draw_splash_screen_status_box();

    switch (take_pending_page())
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

    const bool finished = is_worker_finished();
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
        const int32_t error = engine_progress().error_code;
        if (launch_requested.load() && (ready_to_launch.load() || error != AUTOPATCH_ERROR_NONE))
        {
            // A start that fails shows the error page, with the patch
            // error or 0: retrying the same missing client every tick
            // would leave the splash up for ever, and say its cause in
            // the log every tick behind an error page already shown.
            if (!launch_client())
            {
                launch_requested.store(0);
                if (page != LAUNCHER_PAGE_ERROR)
                    request_page(LAUNCHER_PAGE_ERROR);
            }
        }
    }

    MUTEX_GUARD gate(start_gate_lock);
    if (drawn_patch_status > 0 && !may_connect)
        may_connect = 1;
    return true;
}

void LAUNCHER::network_monitor_callback(CALLBACK_REQUEST& request, void*)
{
    LAUNCHER* self = instance.load();
    AUTOPATCH_SYSTEM* engine = AUTOPATCH_SYSTEM::get_instance();
    if (self && engine)
        self->run_worker(request, *engine);
}

void LAUNCHER::run_worker(CALLBACK_REQUEST& request, AUTOPATCH_SYSTEM& engine)
{
    LAUNCHER_SEAMS& seams = LAUNCHER_SEAMS::current();
    bool connected = false;
    bool done = false;
    int32_t error = AUTOPATCH_ERROR_NONE;
    bool downloads_pending = false;
    // Downloading was allowed in a pass: the download page is shown, or
    // about to be, whatever page this thread read before that pass.
    bool downloads_allowed = false;
    uint8_t seen_page = 0;
    char version[NAME_SIZE] = {};

    while (!request.is_exiting_thread() && !done)
    {
        seen_page = get_page();

        // The first pass waits for the start gate and for a moment when the
        // main thread does not hold the engine.
        if (!connected && get_may_connect())
        {
            MUTEX_GUARD probe(autopatch_lock, MUTEX_GUARD::TRY);
            connected = probe.owns_lock();
        }
        if (connected)
        {
            seams.before_pass();
            MUTEX_GUARD pass(autopatch_lock, MUTEX_GUARD::TRY);
            if (pass)
            {
                seams.run_pass(engine);
                const AUTOPATCH_PROGRESS progress = engine.get_progress();
                // Read after the pass, which read it too: it is set only
                // before this pass or during it, and never cleared.
                downloads_allowed = downloads_allowed || engine.is_download_allowed();
                std::snprintf(version, sizeof version, "%s", seams.current_version());
                pass.unlock();

                error = progress.error_code;
                downloads_pending = progress.downloads_pending();
                done = error != AUTOPATCH_ERROR_NONE;
                set_patch_status(progress.status);
                if (progress.validated)
                {
                    if (downloads_pending)
                        request_page(LAUNCHER_PAGE_DOWNLOAD);
                    else
                    {
                        done = true;
                        // A pass that validated and met an error too (one
                        // set as the run began): the start is asked for
                        // after the loop, only where the client's folder
                        // is there.
                        if (error == AUTOPATCH_ERROR_NONE)
                            launch_requested.store(1);
                    }
                }
            }
        }
        if (!request.is_exiting_thread() && !done)
            request.sleep();
    }
    // Shutting down: nothing is checked or deleted on the way out.
    if (request.is_exiting_thread())
        return;

    // The recorded client's folder is looked for before the error's line
    // is written, which says whether the client is started: a line that
    // promised it before "no game client to start" contradicted itself.
    // After an error, also where downloads were pending: the one that
    // failed may be the client's own, fetched again for a folder that is
    // gone.
    const bool check_client = seen_page != LAUNCHER_PAGE_ERROR &&
                              (!downloads_pending || error != AUTOPATCH_ERROR_NONE) && !ready_to_launch.load() &&
                              version[0];
    DISK_MANAGER folder;
    bool unmounted = false;
    const std::string missing =
        check_client ? find_client_folder(folder, version, sizeof version, &unmounted) : std::string();

    if (error != AUTOPATCH_ERROR_NONE)
    {
        const bool client_starts = version[0] && missing.empty();
        std::string line = "the patch run ended with error ";
        line.append(std::to_string(error)).append(": ").append(AUTOPATCH_SYSTEM::get_error_str(error));
        if (!client_starts)
        {
            // The error page says the cause as it comes up.
            output_trace("%s", line.c_str());
            record_stop();
            request_page(LAUNCHER_PAGE_ERROR);
        }
        else
        {
            // No page follows to say why: this line is the one place the
            // player's console hears of the failure, before the client's
            // own line.
            const std::string cause = recorded_stop().cause;
            DISK_MANAGER::say_held_root_lines(cause);
            line.append(" ").append(ERROR_PAGE::compose_cause(cause));
            line.append(" (the installed client is started)");
            output_trace("%s", line.c_str());
            say_on_console(line);
            launch_requested.store(1);
        }
    }

    // Why no client starts is the page's cause, said by it alone; where
    // another stop is the page's, the log says it, but for a client's
    // folder on a disk that is not mounted, which the engine's stop names.
    auto no_client = [&](const char* record) {
        const std::string why = "no game client to start: " + missing;
        if (record_stop(why) || unmounted)
            output_trace("the add-ons record's client is %s; the error page says why it does not start", record);
        else
            output_trace("%s; the record is %s", why.c_str(), record);
        request_page(LAUNCHER_PAGE_ERROR);
    };
    if (check_client)
    {
        // Kept for the disk's return: dropped, the client would be fetched
        // again into the installation.
        if (unmounted)
            no_client("kept");
        else if (missing.empty())
        {
            // After downloads, the download page starts the client (its
            // box or "Launch Game"). The page read at the top of the last
            // turn may be the splash still: the main thread can show the
            // download page and allow downloading between that read and
            // the pass, and a pass may fetch the last archive whole.
            if (seen_page != LAUNCHER_PAGE_DOWNLOAD && !downloads_allowed)
                ready_to_launch.store(1);
        }
        else
        {
            no_client("dropped");
            // The one place the worker waits for the engine.
            MUTEX_GUARD wait(autopatch_lock);
            engine.delete_version(version);
        }
    }
    else if (error == AUTOPATCH_ERROR_NONE && !downloads_pending && !version[0] && launch_requested.load())
    {
        // Validated with nothing to download and no recorded version: the
        // client start looks for a version folder itself, and its failure
        // shows the error page, instead of a splash that waits for ever.
        ready_to_launch.store(1);
    }

    MUTEX_GUARD finish(finished_lock);
    worker_finished = 1;
}

void LAUNCHER::close_splash_window()
{
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    if (!manager)
        return;
    uint8_t no_window = 0, display_changed = 0;
    manager->draw_window(WM_WINDOW_MANAGER::MAIN_WINDOW, 0, no_window, display_changed);
    // The animation draws on the splash window: it goes first.
    delete please_wait_animation;
    please_wait_animation = nullptr;
    manager->close_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW);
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
        engine->set_download_allowed(true);
    if (check_patch_thread)
        THREAD_POOL::wake(QUEUE_KEY, -1);
    load_skin();
    initialise_graphics();
    setup_background();
    close_splash_window();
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
    const AUTOPATCH_STOP stop = recorded_stop();
    shown_error_code = stop.code;
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
    {
        manager->set_min_dimensions(WM_WINDOW_MANAGER::MAIN_WINDOW, ERROR_SIZE);
        manager->set_max_dimensions(WM_WINDOW_MANAGER::MAIN_WINDOW, ERROR_SIZE);
        setup_background();
        close_splash_window();
    }
    if (WM_PAGE_MANAGER* pages = main_pages())
    {
        fit_first_area(*pages);
        if (download_page)
            download_page->close_cancel_box();
        error_page = new ERROR_PAGE(*pages, stop.code, stop.cause);
        request_change(*pages);
        // The page manager frees the download page it replaces.
        download_page = nullptr;
    }
    // What the page says, in the same words.
    const std::string said =
        "error page, error code " + std::to_string(stop.code) + ": " + ERROR_PAGE::code_text(stop.code);
    const std::string cause = ERROR_PAGE::compose_cause(stop.cause);
    DISK_MANAGER::say_held_root_lines(stop.cause);
    output_trace("%s", said.c_str());
    say_on_console(said);
    if (!cause.empty())
    {
        output_trace("%s", cause.c_str());
        say_on_console(cause);
    }
    error_page_shown = true;
    skin_loaded = 1;
}
