// MESSAGE_BOX: the ready-made question or notice: a skinned dialog of the
// skin's message-box size, centred, showing a wrapped message and up to
// three buttons that all report to one callback, with an optional "Do Not
// Show This Again" check box or a looping please-wait animation.
//
// Main thread only. please_wait_animation_frame_ltv is a plain static that
// carries the animation's frame from one please-wait box to the next, so
// that consecutive boxes seem to show one animation.
#pragma once

#include "tarn_libs/modules/code/gui/dialog_base.h"

#include <cstdint>

class TEXT_BOX;
class WM_ANIMATION;
class WM_CHECK_BOX;

class MESSAGE_BOX : public DIALOG_BASE
{
public:
    // Bits of flags; the check box wins when both are set.
    static constexpr char FLAG_DO_NOT_SHOW = 0x1, FLAG_PLEASE_WAIT = 0x2;

    MESSAGE_BOX(const char* title, const char* message, char flags, char type, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, char kind1, DIALOG_CALLBACK callback, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, void* data1_3, void* data1_4, char kind1, DIALOG_CALLBACK callback, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, char kind1, const char* text2, void* data2_1, void* data2_2, char kind2,
                DIALOG_CALLBACK callback, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, void* data1_3, void* data1_4, char kind1, const char* text2, void* data2_1,
                void* data2_2, void* data2_3, void* data2_4, char kind2, DIALOG_CALLBACK callback, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, char kind1, const char* text2, void* data2_1, void* data2_2, char kind2,
                const char* text3, void* data3_1, void* data3_2, char kind3, DIALOG_CALLBACK callback, char window);
    MESSAGE_BOX(const char* title, const char* message, char flags, char type, const char* text1, void* data1_1,
                void* data1_2, void* data1_3, void* data1_4, char kind1, const char* text2, void* data2_1,
                void* data2_2, void* data2_3, void* data2_4, char kind2, const char* text3, void* data3_1,
                void* data3_2, void* data3_3, void* data3_4, char kind3, DIALOG_CALLBACK callback, char window);
    // Leaves the please-wait frame for the next box.
    ~MESSAGE_BOX() override;

    void setup(const char* message, char flags);
    // 0 without the check box.
    uint8_t get_do_not_show_this_again() const;

    uint8_t flags = 0;
    WM_CHECK_BOX* do_not_show_check_box = nullptr;
    WM_ANIMATION* please_wait_animation = nullptr;
    // The message; a child of the content area.
    TEXT_BOX* message_text_box = nullptr;

    // Frames count from 1; -1: a new animation keeps its own first frame.
    static int16_t please_wait_animation_frame_ltv;
};
