// SDL clipboard with an in-process fallback.
#include "host/clipboard.h"

#include "host/shell.h"

#include <SDL.h>

#include <mutex>

namespace host
{
    namespace
    {
        // Keeps text in SDL's clipboard or in local_text, as use_sdl decides afresh on each call.
        // Nothing is copied between the two, so text put in local_text stays behind once SDL video
        // comes up. local_lock guards local_text alone.
        std::mutex local_lock;
        std::string local_text;

        bool use_sdl()
        {
            return !headless() && SDL_WasInit(SDL_INIT_VIDEO) != 0;
        }
    }

    bool clipboard_has_text()
    {
        if (use_sdl())
            return SDL_HasClipboardText() == SDL_TRUE;
        std::lock_guard<std::mutex> hold(local_lock);
        return !local_text.empty();
    }

    bool clipboard_get_text(std::string& utf8)
    {
        if (use_sdl())
        {
            char* text = SDL_GetClipboardText();
            const bool found = text && *text;
            // The copy must come before SDL_free, which releases SDL's buffer.
            if (found)
                utf8 = text;
            SDL_free(text);
            return found;
        }
        std::lock_guard<std::mutex> hold(local_lock);
        if (local_text.empty())
            return false;
        utf8 = local_text;
        return true;
    }

    void clipboard_set_text(std::string_view utf8)
    {
        if (use_sdl())
        {
            // A string_view need not end in a zero byte, which SDL's C string needs.
            const std::string text(utf8);
            SDL_SetClipboardText(text.c_str());
            return;
        }
        std::lock_guard<std::mutex> hold(local_lock);
        local_text.assign(utf8);
    }
}
