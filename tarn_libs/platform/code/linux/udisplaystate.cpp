// Full-screen display state over host/video.
#include "tarn_libs/platform/code/linux/udisplaystate.h"

#include "host/video.h"

// Records the size and depth wanted for one window's full-screen mode and moves that window into
// and out of it through the host's video calls. ChangeMode and RestoreMode check for video, then
// hand over to QTBegin and QTEnd. mRestoreState says whether the mode is on, while
// mFullScreenWindow remembers which window to put back. A new size is merely stored until the next
// QTBegin. The static flags are shared by all objects.
uint8_t UDisplayState::gInited = 0;
uint8_t UDisplayState::gGotGoodQuicktime = 0;
uint8_t UDisplayState::gGotQuicktime = 0;
uint8_t UDisplayState::gGotNewMenuStuff = 0;

UDisplayState::UDisplayState(int32_t flags) : mFlags(flags)
{
    Initialise();
}

UDisplayState::UDisplayState(GRAPHICS_DEVICE device, int32_t flags) : mDevice(device), mFlags(flags)
{
    Initialise();
}

UDisplayState::UDisplayState(GRAPHICS_DEVICE device, int16_t width, int16_t height, int16_t depth, int32_t flags)
    : mDevice(device), mFlags(flags)
{
    // Sets the defaults, so the overrides must come after it: a width of 800 with a height of -1
    // gives 800 by 480.
    Initialise();
    if (width != -1)
        mWidth = width;
    if (height != -1)
        mHeight = height;
    if (depth != -1)
        mDepth = depth;
    // mWindow is still null here, so QTBegin records the mode without touching a window.
    if (video_present())
        QTBegin();
}

UDisplayState::~UDisplayState()
{
    // After the desktop has been shut down its windows are gone already.
    if (is_full_screen() && video_present())
        RestoreMode();
}

bool UDisplayState::video_present()
{
    // Asked every time: the platform's object is built before main, long
    // before the first window starts video.
    gGotGoodQuicktime = gGotQuicktime = host::video_started() ? 1 : 0;
    return gGotQuicktime != 0;
}

bool UDisplayState::StaticInitialise()
{
    gGotNewMenuStuff = 0;
    gInited = 1;
    return video_present();
}

void UDisplayState::Initialise()
{
    if (!gInited)
        StaticInitialise();
    mRestoreState = nullptr;
    mFullScreenWindow = nullptr;
    if (mDevice == NO_GRAPHICS_DEVICE)
        mDevice = 0;
    mWidth = 640;
    mHeight = 480;
    mDepth = 8;
}

void UDisplayState::SetSize(int16_t width, int16_t height)
{
    mWidth = width;
    mHeight = height;
}

void UDisplayState::SetDepth(int16_t depth)
{
    mDepth = depth;
}

void UDisplayState::SetDevice(GRAPHICS_DEVICE device)
{
    mDevice = device == NO_GRAPHICS_DEVICE ? 0 : device;
}

// A mode already on is unaffected: leave() works on mFullScreenWindow, so the earlier window is
// still the one put back.
void UDisplayState::SetDevice(void* window)
{
    mWindow = window;
}

int32_t UDisplayState::ChangeMode()
{
    if (!video_present())
        return DISPLAY_STATE_NO_VIDEO;
    return QTBegin();
}

int32_t UDisplayState::RestoreMode()
{
    if (!video_present())
        return DISPLAY_STATE_NO_VIDEO;
    return QTEnd();
}

int32_t UDisplayState::QTEnd()
{
    if (!is_full_screen())
        return 0;
    return leave();
}

// The state is cleared even when the host refuses, so after -1 is_full_screen() is false and
// RestoreMode will not try again.
int32_t UDisplayState::leave()
{
    int32_t result = 0;
    if (mFullScreenWindow && !host::set_window_full_screen(mFullScreenWindow, false, 0, 0))
        result = -1;
    mFullScreenWindow = nullptr;
    mRestoreState = nullptr;
    // The depth was never changed, so there is none to set back.
    return result;
}

int32_t UDisplayState::QTBegin()
{
    // Leaving first puts the earlier window back and clears both pointers, so a failure below ends
    // with the mode off.
    if (is_full_screen())
        leave();
    mOriginalDepth = static_cast<int16_t>(host::desktop_depth());
    if (mWindow == nullptr)
    {
        mRestoreState = this;
        return 0;
    }
    if (!host::set_window_full_screen(mWindow, true, mWidth, mHeight))
        return -1;
    // The desktop picks the nearest mode it has.
    const host::VIDEO_RECT mode = host::full_screen_size(mWindow);
    // A width of 0 or less keeps the requested size. Otherwise a 640 by 480 request met with 800
    // by 600 stores 800 by 600, which the next QTBegin asks for unless SetSize is called.
    if (mode.w > 0)
    {
        mWidth = static_cast<int16_t>(mode.w);
        mHeight = static_cast<int16_t>(mode.h);
    }
    mFullScreenWindow = mWindow;
    mRestoreState = mWindow;
    return 0;
}

// The given window wins, then mWindow, and mDevice is used when both are null.
GRAPHICS_DEVICE UDisplayState::GetDeviceToUse(void* window) const
{
    if (window == nullptr)
        window = mWindow;
    return window ? GetDeviceForWindow(window) : mDevice;
}

GRAPHICS_DEVICE UDisplayState::GetDeviceForWindow(void* window)
{
    return host::window_display(window);
}

int32_t UDisplayState::GetDeviceIndex(GRAPHICS_DEVICE device)
{
    // With two displays, 1 answers 1, while 2 and -1 answer -1.
    return device >= 0 && device < host::display_count() ? device : -1;
}

int16_t UDisplayState::GetDeviceWidth(void* window) const
{
    return static_cast<int16_t>(host::display_bounds(GetDeviceToUse(window)).w);
}

int16_t UDisplayState::GetDeviceHeight(void* window) const
{
    return static_cast<int16_t>(host::display_bounds(GetDeviceToUse(window)).h);
}

int16_t UDisplayState::GetDeviceLeft(void* window) const
{
    return static_cast<int16_t>(host::display_bounds(GetDeviceToUse(window)).x);
}

int16_t UDisplayState::GetDeviceTop(void* window) const
{
    return static_cast<int16_t>(host::display_bounds(GetDeviceToUse(window)).y);
}
