// The desktop clipboard's text, in UTF-8.
//
// Promises: while SDL video is up and the run is not headless, the SDL
// clipboard is used; otherwise an in-process clipboard that lives as long as
// the process. Empty text counts as no text in both. Main thread only.
#pragma once

#include <string>
#include <string_view>

namespace host
{
    bool clipboard_has_text();
    // False when there is no text; utf8 is then left unchanged.
    bool clipboard_get_text(std::string& utf8);
    void clipboard_set_text(std::string_view utf8);
}
