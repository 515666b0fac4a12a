// LAUNCHER: the launcher program's application object. Its construction
// does the whole start-up (settings, add-ons folder, patch engine, thread
// pool with the worker, render manager), its destruction writes the
// settings back and stops everything in order. The same object runs the
// data-generation mode ("--gendata"), which opens no window.
//
// Threads: the main thread runs construction, monitor(), the page switches,
// launch_client and destruction; the pool's worker (queue 2, -1) runs
// network_monitor_callback. They meet only through the fields below, each
// under its lock or atomic, and the engine's published values, which both
// read as one AUTOPATCH_PROGRESS (AUTOPATCH_SYSTEM::get_progress).
//
// Locks: autopatch_lock (one engine pass; the engine's add-on lists),
// status_lock (patch_status), start_gate_lock (may_connect), finished_lock
// (worker_finished), page_lock (page, pending_page) and stop_lock (the
// recorded stop). Each is taken with a
// MUTEX_GUARD and none while another is held, except that the worker takes
// the engine's status lock (get_progress) inside autopatch_lock. The main
// thread takes autopatch_lock only with a try-lock for the attempt count
// and briefly around each walk over the add-on lists; the worker takes it
// with a try-lock for each pass and waits for it only to delete a recorded
// client version whose folder is missing.
#pragma once

#include "tarn_libs/modules/code/frameworks/app/client_framework.h"
#include "tarn_libs/modules/code/threading/mutex.h"
#include "tarn_libs/modules/code/winman/core/wm_mesg.h"
#include "tarn_libs/platform/code/colour.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AUTOPATCH_SYSTEM;
struct AUTOPATCH_PROGRESS;
struct AUTOPATCH_STOP;
class CALLBACK_REQUEST;
class DISK_MANAGER;
class DOWNLOAD_PAGE;
class ERROR_PAGE;
class IMAGE;
class TEXT_BOX;
struct TEXT_BOX_TAG;
class WM_ANIMATION;
class WM_SCREEN_OBJECT;

enum LAUNCHER_PAGE : uint8_t
{
    LAUNCHER_PAGE_NONE = 0,
    LAUNCHER_PAGE_SPLASH = 1,
    LAUNCHER_PAGE_DOWNLOAD = 2,
    LAUNCHER_PAGE_ERROR = 4
};

class LAUNCHER : public CLIENT_FRAMEWORK
{
public:
    static constexpr const char* CONFIG_FILE_NAME = "launcher.cfg";
    static constexpr const char* DEFAULT_APPLICATION_NAME = "Quendale";
    static constexpr const char* INSTANCE_TITLE = "Quendale Launcher";
    static constexpr const char* DEFAULT_SKIN = "viredudi";
    static constexpr const char* CORRUPT_INSTALL_TEXT =
        "This program installation appears to be corrupt or missing some files. Please re-install and try again.";
    // The player's boxes when the client's program is there but cannot be
    // started; the log has the path and the reason. The first when the
    // next start's check fetches the client again (its program lost its
    // execute permission since this start's check, say); the second when
    // that check passes it (the system refuses a program that is
    // executable), and starting again would fail the same way.
    static constexpr const char* CLIENT_CANNOT_RUN_TEXT =
        "The game could not be started: its program cannot be run.\n\nPlease start the launcher again, which "
        "repairs the game where it can.\nIf the game still does not start, please contact support.";
    static constexpr const char* CLIENT_NOT_RUNNABLE_TEXT =
        "The game could not be started: its program cannot be run on this computer.\n\nStarting the launcher "
        "again will not change this. Please contact support.";
    // The run's log, in the per-user log folder (get_log_folder).
    static constexpr const char* LOG_FILE_NAME = "launcher.log";
    // The splash picture of the data folder: a data folder without it is
    // not the launcher's own, and its settings are not written back there.
    static constexpr const char* SPLASH_PICTURE_NAME = "splash_screen.jpg";
    static constexpr int NAME_SIZE = 256;
    static constexpr int QUEUE_KEY = 2;
    static constexpr int MAX_SHOWN_ATTEMPTS = 10;
    // Splash window and status box geometry.
    static constexpr int16_t SPLASH_WIDTH = 446, SPLASH_HEIGHT = 208;
    static constexpr int16_t BOX_LEFT = 230, BOX_TOP = 25, BOX_RIGHT = 424, BOX_BOTTOM = 182;
    static constexpr int16_t BOX_WIDTH = 195, BOX_HEIGHT = 158;
    static constexpr int16_t VALUE_END = 425, ROW_HEIGHT = 10, FONT_SIZE = 10;
    // A value's advance ends at the box's right edge; the ink of a slanted
    // last letter reaches past it, at most to the window's edge. The box's
    // picture (status_image) covers that strip too.
    static constexpr int16_t INK_RIGHT_LIMIT = SPLASH_WIDTH - 1;
    static constexpr uint32_t SUCCESS_COLOUR = 0xFF00C800;

    LAUNCHER(bool gendata, bool generate_3d);
    ~LAUNCHER() override;

    // ---- the program hooks' answers (launcher/entry forwards to these)
    // argv[1..]: "--gendata" / "--generate-3d" anywhere inside an argument.
    static void scan_arguments(int argc, char** argv, bool& gendata, bool& generate_3d);
    static const char* hook_application_name();
    static const char* hook_unique_data_folder();
    static const char* hook_unique_identifier();

    // ---- framework operations
    bool monitor() override;
    void initialize_areas(uint8_t reload, char window_index) override;
    long get_build_number() const override { return -1; }
    void initialise() override;
    void destroy() override;
    void startup_manual_singletons() override;
    void shutdown_manual_singletons() override;

    // Loads the skin from its "skin.bin". When that file cannot be read,
    // it is generated again from the skin's sources, where they are there,
    // for this run and the next, and the log says so; only when that fails
    // too is the player told, in an alert box, and the launcher ends
    // (status 1). A skin that loads without a font to write with ends the
    // same way (check_skin_fonts).
    void load_skin();

    // ---- splash screen (launcher_splash.cpp)
    // Starts decoding the splash's two pictures on a helper thread, so that
    // display_splash_screen finds them ready; without it (or when the
    // thread cannot start) that routine decodes them itself.
    void start_splash_pictures();
    void display_splash_screen();
    void draw_splash_screen_status_box();
    void initialise_graphics();
    // The main window's title, when the window is there.
    static void set_main_window_title(const char* title);
    void setup_background();
    // x of the please-wait animation for a 12-frame strip of that width.
    static int16_t animation_x(int16_t strip_width) { return static_cast<int16_t>(111 - strip_width / 24); }
    // Where a window of w x h is centred on a desktop of dw x dh.
    static void centre_on(int16_t dw, int16_t dh, int16_t w, int16_t h, int16_t& x, int16_t& y);

    // ---- tick, worker and client start (launcher_tick.cpp, launcher_client.cpp)
    // The shared values, each read or written under its own lock; any
    // thread.
    void set_patch_status(int32_t status);
    int32_t get_patch_status();
    // The page shown (a LAUNCHER_PAGE).
    uint8_t get_page();
    // Asks for a page; the next tick shows it.
    void request_page(uint8_t value);
    // The start gate is open: the worker may connect.
    bool get_may_connect();
    bool is_worker_finished();
    // The engine's published values now (all zero without an engine).
    static AUTOPATCH_PROGRESS engine_progress();
    // The run's stop, which the error page shows: its code (0 where the
    // engine has no error) and the cause beside the code's text, in the
    // log's words. It is recorded once, where it is found: the engine's
    // error and its cause where the engine has one (what a missing client
    // then follows from; a connection error of settings that name no
    // server says why, no_server_cause), else code 0 with the launcher's
    // own cause (settings it cannot read, no client to start); later
    // calls change nothing. The page, the console and the log read this
    // one record. True where cause is the one recorded (the page says
    // it). Any thread.
    bool record_stop(const std::string& cause = std::string());
    // The engine's cause of a connection error of no server, what it
    // lacks given in the settings' words instead (no_server_named, set as
    // they are read, before the worker starts): the file, what it holds,
    // and that it names no server, said once.
    std::string no_server_cause(const std::string& engine_cause) const;
    // The recorded stop; where none is, the engine's error now, recorded.
    AUTOPATCH_STOP recorded_stop();
    bool launch_client();
    // Looks for the client's version folder as the start does: folder is
    // left in it and "" returned, or the words of why no client can be
    // started (what was looked for, and why it counts as not installed),
    // for the log. An empty version is the newest version folder's name
    // afterwards, when there is one. With an empty version it reads the
    // add-ons record: the main thread, the worker stopped. unmounted
    // (when given) tells a "client" that is a link to nothing, a disk not
    // mounted: the client is there when the disk is back.
    static std::string find_client_folder(DISK_MANAGER& folder, char* version, size_t size,
                                          bool* unmounted = nullptr);
    // The version of a client's version folder (install_names::client_folder_version),
    // 1 or above; 0 for any other name.
    static long version_of_folder_name(const char* name);
    // Writes the settings the user may have changed (the same keys and
    // format as destroy); main thread, worker stopped.
    void write_settings();

    // ---- the tag hook of rich text
    // TEXT_BOX::create_tag_object_callback, installed by initialise: a
    // button in "<prefix>_TEXT_BOX_BUTTON" for each word of a tag the box
    // does not handle itself; a "url" tag's button opens its value when
    // clicked. Coloured by the tag colour, disabled with the box.
    static WM_SCREEN_OBJECT* create_text_box_tag_object_callback(TEXT_BOX& box, char* style_prefix,
                                                                 TEXT_BOX_TAG& tag, char* word, COLOUR& colour,
                                                                 char style_bits, int16_t font_x_delta,
                                                                 int16_t font_y_delta, uint8_t enabled,
                                                                 char window_index);
    // A tag type that opens its value in the browser ("url", any case).
    static bool is_link_tag(const char* type);
    // word is the first of the words the text box cuts the tag's shown
    // text into (the one a link's keyboard focus stops at).
    static bool is_first_word_of(const TEXT_BOX_TAG& tag, const char* word);
    // The state callback of a link's word buttons (data: the button): 1
    // while a word of the same link has the keyboard focus, so that every
    // word shows the skin's active look, the link's focus mark.
    static uint8_t link_has_focus(void* data);
    // data1 1: opens the value of the TEXT_BOX_TAG at data2 in the browser;
    // where no opener can be started, the log and a box say so.
    // The tag is the text box's record, valid until the box's next layout,
    // which also replaces the button.
    static WM_MESG handle_tag_callback(WM_SCREEN_OBJECT* sender, void* data1, void* data2);
    // The button text colours a tag colour gives: the first takes it whole,
    // the other two keep their own alpha. COLOUR_INVISIBLE changes nothing.
    static void apply_tag_colour(COLOUR tag_colour, COLOUR& first, COLOUR& second, COLOUR& third);

    static std::atomic<LAUNCHER*> instance;

    // One engine pass; the engine's add-on lists. Other code that reads
    // those lists holds it too, as the status box does.
    MUTEX autopatch_lock;
    // Single bytes written without a lock: by the worker, and by the
    // download page on the main thread.
    std::atomic<uint8_t> ready_to_launch{0};
    uint8_t auto_launch = 0;

    // Main thread only.
    uint8_t exit_requested = 0;
    uint8_t skin_loaded = 0;
    uint8_t graphics_initialised = 0;
    int32_t drawn_patch_status = 0;
    int32_t drawn_connect_attempts = -1;
    // Columns right of BOX_RIGHT that the box's last draw put ink in (a
    // slanted value's last letter): the next draw restores them first.
    int16_t drawn_ink_right = 0;
    bool download_page_shown = false;
    bool error_page_shown = false;
    // Window 0's pages, made once each; the page manager's history owns
    // them (null again when the window manager goes).
    DOWNLOAD_PAGE* download_page = nullptr;
    ERROR_PAGE* error_page = nullptr;
    // The splash picture under the status box, and right of it to the
    // window's edge.
    IMAGE* status_image = nullptr;
    WM_ANIMATION* please_wait_animation = nullptr;
    // The shown error code of the error page, the recorded stop's (0 after
    // a failed start or a missing version folder without a patch error).
    int32_t shown_error_code = 0;
    // Why the settings file, which is there, could not be read (its path
    // and the system's reason); "" when it was read or is missing. Set by
    // the constructor: such a run claims no installation, starts no engine
    // and shows the error page with this cause.
    std::string settings_unread;

private:
    // Set by the worker, read by the tick; a single byte without a lock.
    std::atomic<uint8_t> launch_requested{0};
    // The engine's status after the worker's last pass.
    int32_t patch_status = 1;  // under status_lock
    MUTEX status_lock;
    // The start gate: opened by the tick once a status has been drawn.
    uint8_t may_connect = 0;  // under start_gate_lock
    MUTEX start_gate_lock;
    uint8_t worker_finished = 0;  // under finished_lock
    MUTEX finished_lock;
    // The page shown and the page asked for; only the tick writes page.
    uint8_t page = 0;          // under page_lock
    uint8_t pending_page = 0;  // under page_lock
    MUTEX page_lock;
    // The stop (record_stop).
    bool stop_recorded = false;  // under stop_lock
    int32_t stop_code = 0;       // under stop_lock
    std::string stop_cause;      // under stop_lock
    MUTEX stop_lock;
    char application_abbreviated_name[64] = {};
    char skin_name[NAME_SIZE] = {};
    IMAGE* please_wait_image = nullptr;
    bool gendata;
    bool generate_3d;
    // The worker's request was submitted (and so must be joined).
    bool worker_started = false;
    // The tick still wakes the worker.
    bool check_patch_thread = true;
    struct SPLASH_PICTURES;
    // Decoding or decoded, until display_splash_screen takes them or
    // destroy drops them. The helper thread holds them as well, until it
    // ends (detached: nobody waits for it).
    std::shared_ptr<SPLASH_PICTURES> splash_pictures;
    void drop_splash_pictures();
    bool destroyed = false;

    // The progress hook of the skin's load: keeps the splash alive.
    static void loading_skin_callback(void* data);
    // Why the skin's "skin.bin" in the skins root could not be loaded, for
    // the log.
    static std::string describe_skin_file_problem(const char* skin);
    // The splash's first frame, status box included, drawn and presented
    // on the tick that built it.
    void present_splash_screen();
    // The page switches of the tick: each page is made once.
    void display_download_page();
    // The error page of the recorded stop, whose code's text and cause
    // the log and the console say as it comes up: a launcher without a
    // display waits on it, and support reads its console.
    void display_error_page();
    [[noreturn]] void display_corrupt_install_error();
    // Ends the run on a problem the player cannot mend here: the log,
    // stderr, then, where box_text is given, the player's box in their
    // words (it waits for them; the log already says what is wrong), then
    // exit_app with the problem.
    [[noreturn]] static void end_with(const char* problem, const char* box_text = nullptr);
    // end_with for a problem said in a box, which puts it on stderr itself:
    // the box (once on stderr), the log, then exit_app.
    [[noreturn]] static void end_after_box(const char* problem);
    // A value the browser opener may be handed: no control characters and
    // no spaces (server text).
    static bool is_safe_link(const char* value);

    // The body of the worker's request on the pool (LAUNCHER::instance).
    static void network_monitor_callback(CALLBACK_REQUEST& request, void* thread_data);
    // The worker's loop, on the pool's thread.
    void run_worker(CALLBACK_REQUEST& request, AUTOPATCH_SYSTEM& engine);
    // Takes the pending page on the main thread; the page taken, or 0.
    uint8_t take_pending_page();
    // The splash window goes when a page of window 0 replaces it.
    void close_splash_window();
    // The box's wait task (host::set_alert_wait_task): the worker's wake
    // that the main thread's tick gives when no box is up.
    static void wake_worker_behind_box();
    void stop_worker();
    void write_back();
    // Both names read once, before any thread exists: the hooks are asked
    // from the worker on every folder look-up.
    void read_names();
    // A name read by read_names that is not one plain folder name: said
    // in a box, on stderr and in the log, and the process ends with
    // status 1, before anything is claimed, made or fetched.
    void refuse_names_that_are_not_plain();
    // No data folder of this launcher's (none at or above the program's
    // folder, or the first found holds no splash picture): said in the
    // log and on stderr with where it was looked for, then the
    // corrupt-installation box, and the process ends with status 1, before
    // any settings are read or anything is claimed or made in the per-user
    // folders. Returns when the data folder is the launcher's.
    void end_without_own_data_folder();
    void run_gendata();
    // Another launcher (or autopatch_run) holds this installation: says so
    // and ends with status 0.
    [[noreturn]] static void end_already_running();
    // Opens the run's log file and says where it is on stderr.
    void open_run_log();
    // One line of the launcher's on stderr, "launcher: <line>", its
    // control characters as the log shows them (write_to_error_console).
    static void say_on_console(const std::string& line);
    // The settings the run goes by, for the log.
    void trace_settings();
    // load_skin's way out of a skin file that does not load; returns only
    // with the skin loaded.
    void recover_skin();
    // load_skin's last step: a skin that cannot draw a word ends the run as
    // a skin that cannot be made does; returns only when it can.
    void check_skin_fonts();
};
