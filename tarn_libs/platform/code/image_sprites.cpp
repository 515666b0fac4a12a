// Sprite sheets: one image holding a row of equally sized frames. The
// frames of a wipe from one image to another.
#include "tarn_libs/platform/code/image.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

// Builds a sheet of n frames side by side, frame k starting at column k * W. Frame 0 is first
// alone, and the border then moves in equal steps until the last frame is second alone. Returns
// false before touching the image if the sizes differ or the sheet would be too wide.
bool IMAGE::create_sprite_transition_image(IMAGE& first, IMAGE& second, IMAGE_TRANSITION_TYPE type, int16_t frames)
{
    const int W = first.width, H = first.height, n = frames;
    if (W < 1 || H < 1 || second.width != W || second.height != H || n < 1)
        return false;
    // The sheet must fit the 16-bit width.
    if (static_cast<int64_t>(n) * W > MAX_WIDTH || &first == this || &second == this)
        return false;
    reset(static_cast<int16_t>(n * W), static_cast<int16_t>(H));
    clear(COLOUR_INVISIBLE, 0);

    auto part = [&](IMAGE& source, int sx, int sy, int w, int h, int dx, int dy) {
        // The last frame leaves the strip of first with no width or height, and such strips are
        // skipped.
        if (w > 0 && h > 0)
            copy(&source, static_cast<int16_t>(sx), static_cast<int16_t>(sy), static_cast<int16_t>(dx),
                 static_cast<int16_t>(dy), static_cast<int16_t>(w), static_cast<int16_t>(h), IMAGE_COPY_TYPE_OVERWRITE,
                 255);
    };
    part(first, 0, 0, W, H, 0, 0);
    for (int k = 1; k < n; ++k)
    {
        const int x = k * W;
        switch (type)
        {
        case IMAGE_TRANSITION_WIPE_LEFT:
        {
            // n - 1 cannot be zero, as the loop runs only from two frames up. With W 100 and 5
            // frames, s goes 25, 50, 75, 100.
            const int s = W * k / (n - 1);
            part(second, 0, 0, s, H, x, 0);
            part(first, s, 0, W - s, H, x + s, 0);
            break;
        }
        case IMAGE_TRANSITION_WIPE_RIGHT:
        {
            const int s = W * (n - 1 - k) / (n - 1);
            part(first, 0, 0, s, H, x, 0);
            part(second, s, 0, W - s, H, x + s, 0);
            break;
        }
        case IMAGE_TRANSITION_WIPE_TOP:
        {
            const int s = H * k / (n - 1);
            part(second, 0, 0, W, s, x, 0);
            part(first, 0, s, W, H - s, x, s);
            break;
        }
        // Any type not named above also ends up here, as a wipe from the bottom.
        default:
        {
            const int s = H * (n - 1 - k) / (n - 1);
            part(first, 0, 0, W, s, x, 0);
            part(second, 0, s, W, H - s, x, s);
            break;
        }
        }
    }
    return true;
}

// Loads numbered files and sets them in a row. The format must take one int. With last at -1,
// loading ends at the first number that fails; with a real last, failed numbers are skipped and
// leave no gap.
void IMAGE::create_sprite_image_from_path(DISK_MANAGER& folder, const char* format, int16_t first, int16_t last)
{
    std::vector<std::unique_ptr<IMAGE>> frames;
    if (format != nullptr)
    {
        for (int i = first; (last == -1 || i <= last) && i <= std::numeric_limits<int16_t>::max(); ++i)
        {
            char name[256];
            std::snprintf(name, sizeof name, format, i);
            auto frame = std::make_unique<IMAGE>(-1, -1);
            if (frame->load(folder, name, -1, -1))
                frames.push_back(std::move(frame));
            else if (last == -1)
                break;
        }
    }
    if (frames.empty())
    {
        reset(-1, -1);
        return;
    }
    // The last loaded frame gives the size for all, so the sheet suits frames of one size.
    const int w = frames.back()->width, h = frames.back()->height;
    reset(static_cast<int16_t>(std::min<int64_t>(static_cast<int64_t>(frames.size()) * w, MAX_WIDTH)),
          static_cast<int16_t>(h));
    clear(COLOUR_INVISIBLE, 0);
    // From the right, last loaded first, each at its own size.
    int x = width;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
    {
        // x turns negative when the frames are wider together than the sheet; the leftmost are
        // then cut off.
        x -= (*frame)->width;
        copy(frame->get(), 0, 0, static_cast<int16_t>(std::max(x, -32768)), 0, (*frame)->width, (*frame)->height,
             IMAGE_COPY_TYPE_OVERWRITE, 255);
        // Releases each frame once copied, so memory falls as the loop runs.
        frame->reset();
    }
}
