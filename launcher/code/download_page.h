// DOWNLOAD_PAGE: window 0's page while add-ons are downloaded: a progress
// bar that names the download and its rate (the window title repeats it),
// "Cancel" with its "Cancel Download?" question, the frame "Currently
// Downloading" showing the add-on being fetched, and the box that starts
// the game once everything is in. When the last download is done the bar
// and "Cancel" go and either "Launch Game" appears or the client starts.
//
// Main thread only. The controls belong to the page's area; each pass reads
// the engine's published values once, as one AUTOPATCH_PROGRESS.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_base.h"

#include <cstddef>
#include <cstdint>

class ADD_ON;
class ADD_ON_PANEL;
class MESSAGE_BOX;
class PANEL_FRAME;
class WM_AREA;
class WM_BUTTON;
class WM_CHECK_BOX;
class WM_GRID;
class WM_PROGRESS_BAR;
class WM_SCRIPT;

class DOWNLOAD_PAGE : public WM_PAGE_BASE
{
public:
    // Button data words (data1) of the page's controls.
    static constexpr intptr_t CANCEL = 1, CANCEL_YES = 2, CANCEL_NO = 3, LAUNCH_GAME = 4;
    static constexpr const char* CANCEL_TITLE = "Cancel Download?";
    static constexpr const char* CANCEL_MESSAGE = "Are you sure that you wish to cancel the download? The download "
                                                  "will resume next time you start the application";
    static constexpr const char* FRAME_TITLE = "Currently Downloading";
    static constexpr const char* CHECK_BOX_TEXT = "Launch the game when the download is complete";

    // Queued as the next page of the manager's current area.
    explicit DOWNLOAD_PAGE(WM_PAGE_MANAGER& manager);
    ~DOWNLOAD_PAGE() override = default;

    void create(WM_PAGE_MANAGER& manager) override;
    WM_MESG handle(WM_SCREEN_OBJECT* sender, void* data1, void* data2) override;
    WM_MESG monitor() override;
    void set_all_downloaded();
    // Takes the "Cancel Download?" box away when it is up: the download it
    // asks about has ended (everything is in, or an error page follows).
    void close_cancel_box();

    // "Downloading <index + 1> of <count>   <percent>% - <rate> Kb/s".
    static void format_progress(int32_t index, int32_t count, int32_t percent, double rate, char* text,
                                size_t capacity);

    WM_GRID* layout_grid = nullptr;
    WM_GRID* button_grid = nullptr;
    WM_BUTTON* button = nullptr;
    WM_CHECK_BOX* launch_check_box = nullptr;
    WM_PROGRESS_BAR* progress_bar = nullptr;
    ADD_ON_PANEL* add_on_panel = nullptr;
    PANEL_FRAME* frame = nullptr;
    uint8_t all_downloaded = 0;
    int32_t shown_progress = -1;
    double shown_rate = -1.0;
    // The index and the count the text last named; -1 before the first.
    int32_t shown_index = -1;
    int32_t shown_count = -1;
    // The top-level add-on whose panel is shown; null with no panel.
    const ADD_ON* panel_add_on = nullptr;
    // The label in the bar's cell that holds the bar.
    WM_SCRIPT* bar_label = nullptr;
    // "Cancel Download?" while it is up; its answers take it away.
    MESSAGE_BOX* cancel_box = nullptr;

private:
    void show_panel(const ADD_ON* top);
    WM_AREA* own_area() const;
};
