// The launcher object: start-up, settings and their write-back, the program
// hooks' answers, the data-generation mode and the rich-text tag hook.
#include "launcher/code/launcher.h"
#include "launcher/code/launcher_seams.h"

#include "autopatch/shared/code/add_ons_manager.h"
#include "autopatch/shared/code/autopatch_system.h"
#include "autopatch/shared/code/installation.h"

#include "tarn_libs/modules/code/3d/render_manager.h"
#include "tarn_libs/modules/code/gui/gui_skin.h"
#include "tarn_libs/modules/code/gui/text_box.h"
#include "tarn_libs/modules/code/gui/text_box_markup.h"
#include "tarn_libs/modules/code/threading/thread_pool.h"
#include "tarn_libs/modules/code/winman/controls/wm_animation.h"
#include "tarn_libs/modules/code/winman/controls/wm_button.h"
#include "tarn_libs/modules/code/winman/core/wm_screen_object.h"
#include "tarn_libs/modules/code/winman/core/wm_window_manager.h"
#include "tarn_libs/platform/code/disk_manager.h"
#include "tarn_libs/platform/code/font_manager.h"
#include "tarn_libs/platform/code/image.h"
#include "tarn_libs/platform/code/launcher_settings.h"
#include "tarn_libs/platform/code/platform.h"
#include "tarn_libs/platform/code/tarn_utils.h"
#include "tarn_libs/modules/code/winman/skin_store/wm_page_tool_manager.h"

#include "host/alert_text.h"
#include "host/files.h"
#include "host/log_file.h"
#include "host/shell.h"
#include "host/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

std::atomic<LAUNCHER*> LAUNCHER::instance{nullptr};

namespace
{
    // Written by the constructor before the worker exists, read by the hooks
    // from both threads afterwards; never written while a worker runs.
    char application_name_copy[LAUNCHER::NAME_SIZE];
    char cluster_id_copy[LAUNCHER::NAME_SIZE];
    char identifier_copy[LAUNCHER::NAME_SIZE + 32];
    // Why the name in the file was refused whole: longer than its field.
    std::string application_name_refusal;
    std::string cluster_id_refusal;

    const char* const ABBREVIATED_NAME_KEY = "APPLICATION_ABBREVIATED_NAME";
}

LAUNCHER::LAUNCHER(bool gendata, bool generate_3d)
    : CLIENT_FRAMEWORK(CONFIG_FILE_NAME, FOLDER_APPLICATION_DATA), gendata(gendata), generate_3d(generate_3d)
{
    if (!gendata)
        end_without_own_data_folder();
    // An installation's folder that cannot be had is the stop's cause,
    // which says it: the line the folder code has for it waits for the
    // stop, and is said where the cause does not say it.
    if (!gendata)
        DISK_MANAGER::hold_root_lines();
    read_names();
    instance.store(this);
    if (!gendata)
        refuse_names_that_are_not_plain();
    // Settings that are there but cannot be read name no installation: the
    // run claims none, makes nothing in the per-user folders and connects
    // to nothing. Its log is the one of no installation.
    if (!gendata && config_file.kept_unread())
        settings_unread = config_file.problem;
    // The installation is claimed once the hooks name it, and before the
    // log is opened: a second launcher writes nothing into the first one's
    // log, and touches nothing of its downloads.
    std::string lock_problem, lock_cleared;
    const INSTALLATION::CLAIM claim = gendata || !settings_unread.empty()
                                          ? INSTALLATION::CLAIM::TAKEN
                                          : INSTALLATION::claim(lock_problem, lock_cleared);
    if (claim == INSTALLATION::CLAIM::HELD_ELSEWHERE)
        end_already_running();
    // The folder of the log is named after the installation: after the
    // names are read and the hooks answer with them.
    open_run_log();
    if (!lock_cleared.empty())
        output_trace("%s", lock_cleared.c_str());
    if (claim == INSTALLATION::CLAIM::NO_LOCK)
        output_trace("going on without the installation's lock: %s", lock_problem.c_str());
    initialise();
}

void LAUNCHER::end_without_own_data_folder()
{
    // The data folder is the first "data" at or above the program's folder,
    // and it is this launcher's only when it holds the splash picture: with
    // the installation's own gone, the walk finds none, or somebody else's
    // (~/data). Such a run ends at the splash anyway; it ends here instead,
    // before settings are read from wherever the walk led and before the
    // installation is claimed: the look-ups of the per-user folders would
    // make a second installation, of no settings, beside the player's.
    DISK_MANAGER data;
    const bool found = data.goto_path(FOLDER_APPLICATION_DATA);
    if (found && DISK_MANAGER::is_regular_file(data, SPLASH_PICTURE_NAME))
        return;
    DISK_MANAGER program;
    program.goto_path(FOLDER_BASE);
    // The log is the one of no installation: no names were read.
    open_run_log();
    const std::string looked = found ? "no data folder of this launcher's was found at or above " +
                                           std::string(program.location) + ": the first \"data\" there, " +
                                           data.location + ", holds no " + SPLASH_PICTURE_NAME
                                     : DISK_MANAGER::root_problem(FOLDER_APPLICATION_DATA);
    output_trace("%s", looked.c_str());
    say_on_console(looked);
    // The splash's own line, as it would say it: without a data folder the
    // pictures are looked for in the program's folder.
    // Where the program's folder is too long to hold, the manager fell
    // back to "/": the folder is named as it stands.
    const std::string problem = "Couldn't load splash screen image from " +
                                (found ? std::string(data.location) : DISK_MANAGER::base_folder_path());
    end_with(problem.c_str(), CORRUPT_INSTALL_TEXT);
}

void LAUNCHER::end_already_running()
{
    // Said in a box where a display can show one, and always on stderr;
    // then the process ends at once: nothing is written back, and the
    // first launcher's settings, log and files stay as they are.
    display_message(INSTANCE_TITLE, INSTALLATION::ALREADY_RUNNING_TEXT, 1);
    host::exit_process(0);
}

void LAUNCHER::open_run_log()
{
    std::string problem;
    // The data generation is a developer's run in a source tree: it makes
    // nothing in the user's folders, its log included.
    if (gendata)
        log_to_standard_error();
    else if (open_log_file(LOG_FILE_NAME, problem))
        say_on_console("log file " + get_log_file_path());
    else
        say_on_console("no log file: " + problem);
    output_trace("launcher started %s%s", get_inet_date_string(static_cast<int64_t>(std::time(nullptr))),
                 gendata ? " to generate data" : "");
    // A launcher that finds no display ends before its first window: the
    // log says so as well as stderr.
    host::set_no_display_reporter(
        [](const char* why) { output_trace("ending: no display could be opened (%s)", why); });
}

void LAUNCHER::say_on_console(const std::string& line)
{
    // A path from the disk (the log's, a folder's) in its UTF-8; a control
    // character in it must neither steer the terminal nor break the line.
    write_to_error_console(("launcher: " + line + "\n").c_str());
}

void LAUNCHER::trace_settings()
{
    DISK_MANAGER& folder = config_file.folder;
    // Only a regular file is read: anything else there counts as missing.
    const bool found = DISK_MANAGER::is_regular_file(folder, CONFIG_FILE_NAME);
    output_trace("settings %s%s: AUTO_LAUNCH %u, THREAD_STACK_SIZE %ld, APPLICATION_NAME %s, CLUSTER_ID %s",
                 folder.get_path_string(CONFIG_FILE_NAME), found ? "" : " (missing: defaults used)",
                 unsigned{auto_launch}, static_cast<long>(thread_stack_size), hook_application_name(),
                 cluster_id_copy[0] ? cluster_id_copy : "(none)");
    DISK_MANAGER add_ons;
    if (add_ons.goto_path(FOLDER_ADD_ONS))
        output_trace("add-ons folder %s", add_ons.get_path_string(nullptr));
}

std::string LAUNCHER::no_server_cause(const std::string& engine_cause) const
{
    const size_t words = engine_cause.find(AUTOPATCH_SYSTEM::NO_CONNECTION_ATTEMPTED);
    if (words == std::string::npos)
        return engine_cause + "; " + no_server_named;
    return engine_cause.substr(0, words + std::strlen(AUTOPATCH_SYSTEM::NO_CONNECTION_ATTEMPTED)) + no_server_named;
}

LAUNCHER::~LAUNCHER()
{
    destroy();
    LAUNCHER* self = this;
    instance.compare_exchange_strong(self, nullptr);
}

void LAUNCHER::scan_arguments(int argc, char** argv, bool& gendata, bool& generate_3d)
{
    gendata = false;
    generate_3d = false;
    for (int i = 1; i < argc; ++i)
    {
        if (!argv[i])
            continue;
        if (std::strstr(argv[i], "--gendata"))
            gendata = true;
        if (std::strstr(argv[i], "--generate-3d"))
            generate_3d = true;
    }
}

void LAUNCHER::read_names()
{
    // A name cut to its field is not the name written: it names no folder,
    // not even the log's, and the start refuses it.
    config_file.read_name(config_file.folder, LAUNCHER_SETTINGS::APPLICATION_NAME, application_name_copy,
                          sizeof application_name_copy, application_name_refusal);
    config_file.read_name(config_file.folder, LAUNCHER_SETTINGS::CLUSTER_ID, cluster_id_copy,
                          sizeof cluster_id_copy, cluster_id_refusal);
    if (cluster_id_copy[0])
        std::snprintf(identifier_copy, sizeof identifier_copy, "Halvercroft.QND%s", cluster_id_copy);
    else
        std::snprintf(identifier_copy, sizeof identifier_copy, "Halvercroft.QND");
}

void LAUNCHER::refuse_names_that_are_not_plain()
{
    // The per-user folders are named after them: anything but one plain
    // name would lead the add-ons, the downloads and the installation's
    // lock elsewhere, or beside the program when no such folder can be
    // made. Refused as the starter refuses its own names. A name longer
    // than its field is longer than any plain name (at most 255 bytes):
    // refused as autopatch_run refuses it.
    const struct
    {
        const char* key;
        const char* value;
        const std::string& refusal;
    } names[] = {{LAUNCHER_SETTINGS::APPLICATION_NAME, application_name_copy, application_name_refusal},
                 {LAUNCHER_SETTINGS::CLUSTER_ID, cluster_id_copy, cluster_id_refusal}};
    for (const auto& name : names)
    {
        if (name.refusal.empty() && (!name.value[0] || DISK_MANAGER::is_plain_name(name.value)))
            continue;
        char problem[NAME_SIZE + 96];
        if (!name.refusal.empty())
            std::snprintf(problem, sizeof problem, "%s; it is not a plain file name", name.refusal.c_str());
        else
            std::snprintf(problem, sizeof problem, "%s \"%s\" in %s is not a plain file name", name.key,
                          name.value, CONFIG_FILE_NAME);
        // The log is the one of no installation: its folder leaves out a
        // name that is not plain.
        open_run_log();
        end_after_box(problem);
    }
}

const char* LAUNCHER::hook_application_name()
{
    // An empty name would make a per-user path of no name: the default
    // stands for it as for a missing key.
    if (!instance.load() || !application_name_copy[0])
        return DEFAULT_APPLICATION_NAME;
    return application_name_copy;
}

const char* LAUNCHER::hook_unique_data_folder()
{
    if (!instance.load() || !cluster_id_copy[0])
        return nullptr;
    return cluster_id_copy;
}

const char* LAUNCHER::hook_unique_identifier()
{
    if (!instance.load())
        return "Halvercroft.QND";
    return identifier_copy;
}

void LAUNCHER::initialise()
{
    DISK_MANAGER::use_local_add_ons_path = gendata ? 1 : 0;
    TEXT_BOX::create_tag_object_callback = create_text_box_tag_object_callback;

    // Only a folder that was found gets its "client" folder: a failed
    // look-up leaves the cursor on the base folder. Where it cannot be
    // made, the engine's start says so on the console and in the log; the
    // data generation, which starts no engine, says it here. An add-ons
    // folder that cannot be had is said as it is looked up, once.
    DISK_MANAGER folder;
    std::string problem;
    if (settings_unread.empty() && !folder.goto_own_folder(OWN_FOLDER::CLIENT_VERSIONS, &problem) && gendata &&
        folder.look_up_path(FOLDER_ADD_ONS))
        output_trace("no client folder was made: %s", problem.c_str());

    std::snprintf(skin_name, sizeof skin_name, "%s", DEFAULT_SKIN);

    if (gendata)
    {
        output_trace("Generating skin (%s)", skin_name);
        const time_t start = std::time(nullptr);
        if (gui_skin && gui_skin->load(skin_name, config_file, 1, nullptr, nullptr, 1))
        {
            output_trace("Skin generate took %lds", static_cast<long>(std::time(nullptr) - start));
            // Said before the add-ons' generation, which may end the run
            // (run in an installation's folder, it finds no source tree):
            // what was made stands all the same. Standard error is this
            // mode's log.
            DISK_MANAGER folder = GUI_SKIN::get_skin_path(1);
            if (folder.move_down(skin_name, 0, 0) && DISK_MANAGER::is_regular_file(folder, "skin.bin"))
                say_on_console(std::string("skin.bin made at ") + folder.get_path_string("skin.bin"));
        }
    }
    else if (!settings_unread.empty())
    {
        // Nothing is read, shown on the splash or started: the error page
        // says why at the first tick (on the console too, as its cause),
        // and waits for "Ok".
        // Why is the page's cause, said by it alone.
        output_trace("the settings are kept as they stand, and without them the launcher knows no installation: it "
                     "makes nothing, connects to nothing and shows the error page, whose cause says why they cannot "
                     "be read");
        record_stop("the settings cannot be read: " + settings_unread);
        exit_requested = 0;
        skin_loaded = 0;
        graphics_initialised = 0;
        worker_finished = 0;
        check_patch_thread = false;
        pending_page = LAUNCHER_PAGE_ERROR;
    }
    else
    {
        read_from_config_file(nullptr);
        long long value = 0;
        if (read_number_setting(config_file.folder, LAUNCHER_SETTINGS::AUTO_LAUNCH, value))
        {
            // Its low byte is the flag, as it always was: any other number
            // than 0 or 1 is said with what it does.
            auto_launch = static_cast<uint8_t>(value);
            if (value != 0 && value != 1)
                output_trace("AUTO_LAUNCH %lld in %s is neither 0 nor 1; it acts as %d", value, CONFIG_FILE_NAME,
                             auto_launch ? 1 : 0);
        }
        // Text that is no number stays as the player wrote it, until the
        // download page's box is changed.
        else
            config_file.took_in_place(config_file.folder, LAUNCHER_SETTINGS::AUTO_LAUNCH, uint32_t{auto_launch});
        trace_what_was_not_read(config_file.folder);
        exit_requested = 0;
        skin_loaded = 0;
        graphics_initialised = 0;
        status_image = new IMAGE(static_cast<int16_t>(INK_RIGHT_LIMIT - BOX_LEFT + 1), BOX_HEIGHT);
        worker_finished = 0;
        pending_page = LAUNCHER_PAGE_SPLASH;
        trace_settings();
        // Decoded while the engine starts up and the windows open.
        start_splash_pictures();
    }
    startup_manual_singletons();
}

void LAUNCHER::startup_manual_singletons()
{
    if (gendata)
    {
        // The generation replaces every record, and reads every version
        // before it writes. Checked against the local add_ons folder at
        // start, the records would be saved marked for download before
        // that: a generation that then ends would leave them so.
        ADD_ONS_MANAGER::startup(0);
        LAUNCHER_SEAMS::current().generate_data(generate_3d);
        return;
    }
    // Without its settings the launcher has no installation for the
    // engine to work in, nor a server: neither the engine nor the worker
    // starts.
    if (settings_unread.empty())
    {
        AUTOPATCH_SYSTEM::startup(0);
        AUTOPATCH_SYSTEM::internal_startup(1, host_name, port_number);
    }
    // 1024 bytes lie below what POSIX threads accept: the pool keeps the
    // system's default stack, which the log functions' buffer needs.
    THREAD_POOL::startup(1024, nullptr, nullptr, nullptr);
    if (!TARN_3D::RENDER_MANAGER_BASE::singleton)
        TARN_3D::RENDER_MANAGER_BASE::singleton = new TARN_3D::RENDER_MANAGER_NO_3D();
    if (!settings_unread.empty())
        return;
    THREAD_POOL::submit_request(new CALLBACK_REQUEST(network_monitor_callback, nullptr, nullptr), QUEUE_KEY, -1);
    worker_started = true;
    host::set_alert_wait_task(wake_worker_behind_box);
}

void LAUNCHER::wake_worker_behind_box()
{
    // Each tick wakes the worker for its next pass, and a box holds the
    // ticks: woken from the box's wait instead, the worker goes on with
    // the download (and keeps the server's connection busy) behind the
    // box. Only the worker calls into the engine.
    LAUNCHER* self = instance.load();
    if (self && self->check_patch_thread && !self->is_worker_finished())
        THREAD_POOL::wake(QUEUE_KEY, -1);
}

void LAUNCHER::stop_worker()
{
    if (!worker_started)
        return;
    host::set_alert_wait_task(nullptr);
    AUTOPATCH_SYSTEM::internal_shutdown();
    THREAD_POOL::exit_threads();
    worker_started = false;
}

void LAUNCHER::write_back()
{
    // Only into the launcher's own data folder, the one that holds its
    // splash picture. A launcher that finds none ends as it starts; one
    // whose data folder went while it ran would find somebody else's above
    // it now (~/data), and rewrite the settings file there, or make one.
    DISK_MANAGER data;
    if (!data.goto_path(FOLDER_APPLICATION_DATA) || !DISK_MANAGER::is_regular_file(data, SPLASH_PICTURE_NAME))
    {
        output_trace("%s is not written back: %s holds no %s, so it is not this launcher's data folder",
                     CONFIG_FILE_NAME, data.location, SPLASH_PICTURE_NAME);
        return;
    }
    DISK_MANAGER& folder = config_file.folder;
    config_file.write(folder, ABBREVIATED_NAME_KEY, application_abbreviated_name);
    config_file.write(folder, LAUNCHER_SETTINGS::AUTO_LAUNCH, uint32_t{auto_launch}, 0);
    write_to_config_file(nullptr);
}

void LAUNCHER::write_settings()
{
    if (!gendata)
        write_back();
}

void LAUNCHER::destroy()
{
    if (destroyed)
        return;
    destroyed = true;
    drop_splash_pictures();
    // The worker reads the hooks' names and the engine on every pass: it
    // is stopped and joined before the settings file is rewritten.
    if (!gendata)
    {
        stop_worker();
        DISK_MANAGER::say_held_root_lines(std::string());
        write_back();
    }
    shutdown_manual_singletons();
    exit_requested = 1;
}

void LAUNCHER::shutdown_manual_singletons()
{
    if (!gendata)
    {
        output_trace("exiting threads");
        stop_worker();
        THREAD_POOL::shutdown();
        // The animation draws on window 4: it goes while its window and
        // the window manager are still there, and before its frames.
        delete please_wait_animation;
        please_wait_animation = nullptr;
        WM_WINDOW_MANAGER::shutdown();
        output_trace("destroying render manager");
        delete TARN_3D::RENDER_MANAGER_BASE::singleton;
        TARN_3D::RENDER_MANAGER_BASE::singleton = nullptr;
        delete status_image;
        status_image = nullptr;
        delete please_wait_image;
        please_wait_image = nullptr;
        AUTOPATCH_SYSTEM::shutdown();
    }
    ADD_ONS_MANAGER::shutdown();
}

void LAUNCHER::load_skin()
{
    if (skin_loaded)
        return;
    output_trace("loading skin (%s)", skin_name);
    // A load takes a fraction of a second: whole seconds of the wall clock
    // said "1s" for a tenth of one, and jump with the clock.
    const uint32_t start = get_ms_count();
    if (FONT_MANAGER* fonts = FONT_MANAGER::get_instance())
        fonts->free_font(0);
    // A skin file that is no regular file is not opened for the load: the
    // open would refuse it in a log line of its own, beside the repair's,
    // which says why.
    DISK_MANAGER folder = GUI_SKIN::get_skin_path(1);
    const bool regular = folder.move_down(skin_name, 0, 0) && DISK_MANAGER::is_regular_file(folder, "skin.bin");
    if (!gui_skin || !regular || !gui_skin->load(skin_name, config_file, 0, loading_skin_callback, nullptr, 1))
        recover_skin();
    output_trace("loading took %u ms", unsigned{get_ms_count() - start});
    skin_loaded = 1;
    check_skin_fonts();
}

void LAUNCHER::check_skin_fonts()
{
    const std::string problem = GUI_SKIN::describe_fonts_problem(skin_name, 1);
    if (problem.empty())
        return;
    // The skin's fonts as loaded, wherever they came from (its own folder,
    // or the shared one where it has none): none loads, so its pages would
    // have no word.
    output_trace("the skin %s cannot draw any text: %s", skin_name, problem.c_str());
    display_corrupt_install_error();
}

std::string LAUNCHER::describe_skin_file_problem(const char* skin)
{
    DISK_MANAGER folder = GUI_SKIN::get_skin_path(1);
    std::string path = folder.get_path_string(skin);
    if (!folder.move_down(skin, 0, 0))
        return "the skin's folder " + (path.size() > DISK_MANAGER::LONGEST_LOCATION ? DISK_MANAGER::too_long_words(path)
                                                                                     : path + " is missing");
    path = folder.get_path_string("skin.bin");
    host::FILE_STATUS status;
    if (host::file_status(path, status) != 0)
        return path + " is missing";
    if (status.kind == host::FILE_KIND::DIRECTORY || status.special != host::SPECIAL_FILE::NONE)
        return path + " is " + host::entry_words(path, host::LOOK::THROUGH_LINKS) + ", not a regular file";
    WM_PAGE_TOOL_MANAGER* store = WM_PAGE_TOOL_MANAGER::get_instance();
    DISK_MANAGER::clear_last_failure();
    if (!store->load_header(folder, "skin.bin"))
    {
        std::string failed;
        if (const int32_t refused = DISK_MANAGER::get_last_failure(failed))
            return path + " cannot be read: " + host::error_text(refused);
        return path + " is no skin file of a version this launcher reads (damaged or foreign)";
    }
    return path + " is damaged or incomplete";
}

void LAUNCHER::recover_skin()
{
    output_trace("the skin %s could not be loaded: %s", skin_name, describe_skin_file_problem(skin_name).c_str());

    // Repaired quietly: only the log hears of it. The box that tells the
    // player to re-install comes only when the repair fails, where its
    // advice holds; shown before the repair it would wait for the player
    // while the download and the run's signals wait behind it.
    //
    // The skin's sources lie beside its "skin.bin": a file made again from
    // them serves this run and the next. A skin without its settings file
    // has nothing to make it from (and its folder is not made here).
    DISK_MANAGER folder = GUI_SKIN::get_skin_path(1);
    if (gui_skin && folder.move_down(skin_name, 0, 0) && DISK_MANAGER::file_exists(folder, "skin.cfg"))
    {
        output_trace("generating the skin %s again from its sources in %s", skin_name,
                     folder.get_path_string(nullptr));
        const uint32_t start = get_ms_count();
        if (gui_skin->load(skin_name, config_file, 1, loading_skin_callback, nullptr, 1))
        {
            output_trace("the skin %s was generated again in %u ms", skin_name, unsigned{get_ms_count() - start});
            return;
        }
        output_trace("the skin %s could not be generated from its sources either", skin_name);
    }
    else
        output_trace("the skin %s has no sources to be generated from", skin_name);
    display_corrupt_install_error();
}

void LAUNCHER::loading_skin_callback(void*)
{
    WM_SCREEN_OBJECT::update_now_ms();
    LAUNCHER* self = instance.load();
    if (!self)
        return;
    self->draw_splash_screen_status_box();
    if (WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance())
        if (manager->get_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW))
            manager->blit_window(WM_WINDOW_MANAGER::BORDERLESS_WINDOW, 0);
}

void LAUNCHER::display_corrupt_install_error()
{
    end_after_box(CORRUPT_INSTALL_TEXT);
}

void LAUNCHER::end_with(const char* problem, const char* box_text)
{
    DISK_MANAGER::say_held_root_lines(problem);
    output_trace("ending: %s", problem);
    say_on_console(problem);
    if (box_text)
        display_message(INSTANCE_TITLE, box_text, 1);
    exit_app(problem);
}

void LAUNCHER::end_after_box(const char* problem)
{
    // The box's text is on stderr already, with or without a display; the
    // log has it on one line as well.
    display_message(INSTANCE_TITLE, problem, 1);
    output_trace("ending: %s", host::one_line_alert_text(problem).c_str());
    exit_app(problem);
}

bool LAUNCHER::is_link_tag(const char* type)
{
    return type && strcasecmp(type, "url") == 0;
}

bool LAUNCHER::is_safe_link(const char* value)
{
    if (!value || !value[0])
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(value); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    return true;
}

WM_SCREEN_OBJECT* LAUNCHER::create_text_box_tag_object_callback(TEXT_BOX&, char* style_prefix, TEXT_BOX_TAG& tag,
                                                                 char* word, COLOUR& colour, char, int16_t, int16_t,
                                                                 uint8_t enabled, char window_index)
{
    static int32_t TEXT_BOX_BUTTON_INDEX = -1;
    WM_STYLE_SET* style = GUI_SKIN::get_style_set("TEXT_BOX_BUTTON", style_prefix, &TEXT_BOX_BUTTON_INDEX);
    auto* button = new WM_BUTTON(0, 0, -1, -1, *style, word, nullptr, nullptr, nullptr, nullptr,
                                 WM_BUTTON::EVENT_PRESS | WM_BUTTON::EVENT_RELEASE, window_index, 1, 0);
    if (is_link_tag(tag.type))
    {
        button->handle_callback = handle_tag_callback;
        button->handle_data1 = reinterpret_cast<void*>(intptr_t{1});
        button->handle_data2 = &tag;
        // A click: the release after a press on the button.
        button->event_mask = WM_BUTTON::EVENT_RELEASE;
        // Tab reaches the link and Return opens it: one stop per link, on
        // its first word (the shown text starts with it).
        button->allowed_focus = is_first_word_of(tag, word) ? 1 : 0;
        // The focus stop is one word, the mark goes over the whole link.
        button->state_callback = link_has_focus;
        button->state_data = button;
    }
    apply_tag_colour(colour, button->text_colour, button->mouse_over_text_colour, button->highlight_text_colour);
    if (!enabled)
        button->enabled = 0;
    return button;
}

WM_MESG LAUNCHER::handle_tag_callback(WM_SCREEN_OBJECT*, void* data1, void* data2)
{
    if (reinterpret_cast<intptr_t>(data1) != 1 || data2 == nullptr)
        return 0;
    const char* value = static_cast<const TEXT_BOX_TAG*>(data2)->value;
    // Add-on descriptions come from the patch server: a value that could
    // be read as more than one link is not opened.
    if (!is_safe_link(value))
    {
        output_trace("link not opened: it holds spaces or control characters");
        return 0;
    }
    if (open_url_in_default_browser(value))
        return 0;
    // No web browser opener on this desktop: the player gets the address
    // to open by hand.
    output_trace("the link %s could not be opened: no web browser opener (xdg-open) could be started", value);
    char message[TEXT_BOX_TAG::PART_SIZE + 160];
    std::snprintf(message, sizeof message,
                  "The web page could not be opened: no web browser was found. Please open %s in your web browser.",
                  value);
    display_message(INSTANCE_TITLE, message, 0);
    return 0;
}

uint8_t LAUNCHER::link_has_focus(void* data)
{
    const auto* word = static_cast<const WM_BUTTON*>(data);
    WM_WINDOW_MANAGER* manager = WM_WINDOW_MANAGER::get_instance();
    WM_SCREEN_OBJECT* focal = manager ? manager->get_focal_object(word->window) : nullptr;
    if (focal == nullptr || !(focal->kind_flags & WM_SCREEN_OBJECT::KIND_BUTTON) || !focal->has_focus())
        return 0;
    const auto* focused = static_cast<const WM_BUTTON*>(focal);
    return focused->handle_callback == handle_tag_callback && focused->handle_data2 == word->handle_data2 ? 1 : 0;
}

bool LAUNCHER::is_first_word_of(const TEXT_BOX_TAG& tag, const char* word)
{
    if (!word || !word[0] || word[0] == ' ')
        return false;
    // The box drops control characters from the shown text before it cuts
    // it into words.
    const char* shown = tag.shown;
    while (*shown >= 1 && *shown <= 31)
        ++shown;
    return std::strncmp(shown, word, std::strlen(word)) == 0;
}

void LAUNCHER::apply_tag_colour(COLOUR tag_colour, COLOUR& first, COLOUR& second, COLOUR& third)
{
    if (tag_colour.argb == COLOUR_INVISIBLE.argb)
        return;
    first = tag_colour;
    second = COLOUR((second.argb & 0xFF000000u) | (tag_colour.argb & 0x00FFFFFFu));
    third = COLOUR((third.argb & 0xFF000000u) | (tag_colour.argb & 0x00FFFFFFu));
}
