// SDL system cursors, made on first use and kept for the process.
#include "host/cursor.h"

#include "host/shell.h"

#include <SDL.h>

#include <atomic>

namespace host
{
    namespace
    {
        // Remembers the shape asked for and, where there is a display, shows it through SDL.
        // set_cursor stores the shape and counts the call before it looks at SDL, so
        // current_cursor and cursor_changes answer alike with and without a display.
        std::atomic<CURSOR_SHAPE> shape_now{CURSOR_SHAPE::ARROW};
        std::atomic<uint32_t> changes{0};
        // Indexed by the value of CURSOR_SHAPE, so it needs a slot for each enumerator.
        SDL_Cursor* made[6] = {};

        SDL_SystemCursor sdl_shape(CURSOR_SHAPE shape)
        {
            switch (shape)
            {
            case CURSOR_SHAPE::POINTING_HAND:
            case CURSOR_SHAPE::OPEN_HAND:
                return SDL_SYSTEM_CURSOR_HAND;
            case CURSOR_SHAPE::CLOSED_HAND:
                return SDL_SYSTEM_CURSOR_SIZEALL;
            case CURSOR_SHAPE::IBEAM:
                return SDL_SYSTEM_CURSOR_IBEAM;
            case CURSOR_SHAPE::RESIZE_LEFT_RIGHT:
                return SDL_SYSTEM_CURSOR_SIZEWE;
            case CURSOR_SHAPE::ARROW:
                break;
            }
            return SDL_SYSTEM_CURSOR_ARROW;
        }
    }

    void set_cursor(CURSOR_SHAPE shape)
    {
        shape_now.store(shape);
        changes.fetch_add(1);
        if (headless() || SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        // A reference, so that the new cursor lands in its slot. A failed creation leaves null
        // there, and the next call for that shape tries again.
        SDL_Cursor*& cursor = made[static_cast<int>(shape)];
        if (!cursor)
            cursor = SDL_CreateSystemCursor(sdl_shape(shape));
        if (cursor)
            SDL_SetCursor(cursor);
    }

    CURSOR_SHAPE current_cursor()
    {
        return shape_now.load();
    }

    uint32_t cursor_changes()
    {
        return changes.load();
    }
}
