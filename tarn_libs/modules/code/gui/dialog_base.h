// DIALOG_BASE: the skinned modal dialog of the GUI toolkit: a WM_DIALOG
// whose background follows a dialog type, a content area for the owner's
// controls, and up to four typed buttons along the bottom. A button's kind
// chooses its look, its place in the row, whether pressing it locks the
// dialog against further presses, and the key that presses it.
//
// Promises:
// - Main thread only; DIALOG_BASE::active_dialog is a plain static.
// - Button texts are the caller's pointers and must outlive the dialog.
// - The owner's objects go into `object_area`, an area above the buttons
//   inside the dialog's contents. The buttons and that area are children
//   and go with the dialog; when it goes, it is neither its window's
//   active dialog nor DIALOG_BASE::active_dialog.
// - expand_text_box always ends: it grows nothing when both skin amounts
//   are 0 or below, and never past the window (or 32767).
#pragma once

#include "tarn_libs/modules/code/winman/controls/wm_dialog.h"

#include <cstdint>

class TEXT_BOX;
class WM_BUTTON;

using DIALOG_CALLBACK = WM_MESG (*)(WM_SCREEN_OBJECT*, void*, void*);

struct DIALOG_BUTTON_INFO
{
    char* text = nullptr;
    void* data1 = nullptr;
    void* data2 = nullptr;
    char kind = 0;
    DIALOG_CALLBACK callback = nullptr;
    WM_BUTTON* button = nullptr;
    uint8_t saved_enabled = 0;
    // The right-click data words of the four-word constructors; they ride
    // with the slot through the sort until the button takes them.
    void* data3 = nullptr;
    void* data4 = nullptr;
};

class DIALOG_BASE : public WM_DIALOG
{
public:
    static constexpr char KIND_NORMAL = 0, KIND_ACKNOWLEDGE = 1, KIND_CANCEL = 2, KIND_POSITIVE = 3,
                          KIND_NEGATIVE = 4, KIND_OTHER = 5, KIND_HELP = 6, KIND_NEXT = 7, KIND_BACK = 8;
    static constexpr int MAX_BUTTONS = 4;

    // Width below 0: 400; height below 0: 200; x or y of -1 centres.
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, char kind1, DIALOG_CALLBACK callback1, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, void* data1_3, void* data1_4, char kind1,
                DIALOG_CALLBACK callback1, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, char kind1, const char* text2, void* data2_1,
                void* data2_2, char kind2, DIALOG_CALLBACK callback1, DIALOG_CALLBACK callback2, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, void* data1_3, void* data1_4, char kind1,
                const char* text2, void* data2_1, void* data2_2, void* data2_3, void* data2_4, char kind2,
                DIALOG_CALLBACK callback1, DIALOG_CALLBACK callback2, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, char kind1, const char* text2, void* data2_1,
                void* data2_2, char kind2, const char* text3, void* data3_1, void* data3_2, char kind3,
                DIALOG_CALLBACK callback1, DIALOG_CALLBACK callback2, DIALOG_CALLBACK callback3, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, void* data1_3, void* data1_4, char kind1,
                const char* text2, void* data2_1, void* data2_2, void* data2_3, void* data2_4, char kind2,
                const char* text3, void* data3_1, void* data3_2, void* data3_3, void* data3_4, char kind3,
                DIALOG_CALLBACK callback1, DIALOG_CALLBACK callback2, DIALOG_CALLBACK callback3, char window);
    DIALOG_BASE(int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags, char type,
                const char* text1, void* data1_1, void* data1_2, char kind1, const char* text2, void* data2_1,
                void* data2_2, char kind2, const char* text3, void* data3_1, void* data3_2, char kind3,
                const char* text4, void* data4_1, void* data4_2, char kind4, DIALOG_CALLBACK callback1,
                DIALOG_CALLBACK callback2, DIALOG_CALLBACK callback3, DIALOG_CALLBACK callback4, char window);
    ~DIALOG_BASE() override;

    // A null text shows the empty string; the button keeps its width.
    void set_button_text(char kind, const char* text);
    int16_t get_number_of_buttons(char kind) const;
    WM_BUTTON* get_button(char kind) const;
    // Kind -1: any kind. 0 when there is no such button.
    uint8_t get_button_enabled(char kind) const;
    // Kind -1: every button.
    void set_button_enabled(char kind, uint8_t enabled);
    // Presses the first enabled button of the kind as a click would.
    WM_MESG call_button_callback(char kind);
    void reset_actioned();
    // Grows the box until its text shows and the dialog by the same
    // amount, then centres the dialog; dx and dy receive the growth.
    void expand_text_box(TEXT_BOX& box, int16_t& dx, int16_t& dy);
    static WM_MESG handle_callback(WM_SCREEN_OBJECT* sender, void* dialog, void* unused);
    void sort_button_infos();

    // ---- virtual operations
    WM_MESG monitor() override;
    WM_MESG update(uint8_t modals) override;
    void resize(int16_t new_width, int16_t new_height, uint8_t children) override;
    uint8_t is_obscuring(int16_t x1, int16_t y1, int16_t x2, int16_t y2) override;

    // ---- fields
    DIALOG_BUTTON_INFO button_infos[MAX_BUTTONS];
    uint8_t actioned = 0;

    static DIALOG_BASE* active_dialog;

private:
    // The frame alone, before a constructor fills the buttons and builds.
    struct UNBUILT
    {
    };
    DIALOG_BASE(UNBUILT, int16_t x, int16_t y, int16_t width, int16_t height, const char* title, uint8_t flags,
                char type, char window_index);
    void build(int count, bool next_back_looks = false);
    int button_count() const;
    // The content area's size (CW, CH).
    int16_t content_width() const;
    int16_t content_height() const;
    void restore_saved_enabled();
    static void show_enabled(WM_BUTTON& button, uint8_t enabled);
};
