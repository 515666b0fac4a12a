// UDisplayState: full-screen mode of a window at a requested size, and
// questions about the screens. The desktop's pixel depth cannot be switched
// here: the depth asked for is recorded, never applied. Full-screen needs
// the desktop's video to be up; without it the mode calls answer
// DISPLAY_STATE_NO_VIDEO and change nothing. Main thread only.
#pragma once

#include <cstdint>

// A screen: the index of a display, 0 the main one; NO_GRAPHICS_DEVICE for
// none (the main one is then used).
using GRAPHICS_DEVICE = int32_t;
constexpr GRAPHICS_DEVICE NO_GRAPHICS_DEVICE = -1;

// The answer of the mode calls while there is no video.
constexpr int32_t DISPLAY_STATE_NO_VIDEO = -2020;

class UDisplayState
{
public:
    explicit UDisplayState(int32_t flags);
    UDisplayState(GRAPHICS_DEVICE device, int32_t flags);
    // Enters the mode at once when video is up; -1 keeps a default.
    UDisplayState(GRAPHICS_DEVICE device, int16_t width, int16_t height, int16_t depth, int32_t flags);
    ~UDisplayState();
    UDisplayState(const UDisplayState&) = delete;
    UDisplayState& operator=(const UDisplayState&) = delete;

    // Whether full-screen mode can be had now.
    static bool StaticInitialise();
    void Initialise();

    void SetSize(int16_t width, int16_t height);
    void SetDepth(int16_t depth);
    void SetDevice(GRAPHICS_DEVICE device);
    // The window to put into full-screen mode.
    void SetDevice(void* window);

    int32_t ChangeMode();
    // 0 when not in full-screen mode.
    int32_t RestoreMode();
    int32_t QTEnd();
    int32_t QTBegin();

    GRAPHICS_DEVICE GetDeviceToUse(void* window) const;
    static GRAPHICS_DEVICE GetDeviceForWindow(void* window);
    static int32_t GetDeviceIndex(GRAPHICS_DEVICE device);
    int16_t GetDeviceWidth(void* window) const;
    int16_t GetDeviceHeight(void* window) const;
    int16_t GetDeviceLeft(void* window) const;
    int16_t GetDeviceTop(void* window) const;

    bool is_full_screen() const { return mRestoreState != nullptr; }

    // Non-null while in full-screen mode: the window put there, or this
    // object when no window was given (the mode is then only recorded).
    void* mRestoreState = nullptr;
    void* mFullScreenWindow = nullptr;
    void* mWindow = nullptr;
    GRAPHICS_DEVICE mDevice = NO_GRAPHICS_DEVICE;
    int16_t mWidth = 640;
    int16_t mHeight = 480;
    int16_t mDepth = 8;
    int16_t mOriginalDepth = 0;
    int32_t mFlags = 0;
    uint8_t mBlankWindow = 1;

    static uint8_t gInited;
    static uint8_t gGotGoodQuicktime;
    static uint8_t gGotQuicktime;
    static uint8_t gGotNewMenuStuff;

private:
    static bool video_present();
    int32_t leave();
};
