// ERROR_PAGE: window 0's page when the patch run failed and no installed
// client can be started: the problem in words, a link to the support
// site's article on it, and "Ok", which ends the launcher. Why the run
// stopped, which no code's text says (the server or the folder it stopped
// on, a disk not mounted, settings it cannot read or that name no server,
// no client to start), stands below the code's text as its cause, in
// smaller letters and a box of its own: it names paths and server texts,
// read as they stand, and none of its words may ever become a tag (a
// link).
//
// Main thread only. The controls belong to the page's area.
#pragma once

#include "tarn_libs/modules/code/winman/core/wm_page_base.h"

#include <cstddef>
#include <cstdint>
#include <string>

class TEXT_BOX;
class WM_BUTTON;

class ERROR_PAGE : public WM_PAGE_BASE
{
public:
    // Queued as the next page of the manager's current area. cause: the
    // cause to show in the log's words, or "".
    ERROR_PAGE(WM_PAGE_MANAGER& manager, int32_t code, const std::string& cause = std::string());
    ~ERROR_PAGE() override = default;

    void create(WM_PAGE_MANAGER& manager) override;
    // Every event asks the main window to close.
    WM_MESG handle(WM_SCREEN_OBJECT* sender, void* data1, void* data2) override;

    // The code's own words, which the message begins with: its text, or
    // for 0 (no error of the engine's) that the install failed for a
    // reason unknown.
    static const char* code_text(int32_t code);
    // The message shown for code, with its colour tags and support link.
    static void compose_message(int32_t code, char* text, size_t capacity);
    // The cause in the words the log and the console say it: "Cause: "
    // and the log's words, ended with a full stop, each control character
    // shown as the log shows it (host::mark_control_characters), so that a
    // path makes no line of its own. "" for no cause.
    static std::string compose_cause(const std::string& cause);
    // The same as the page draws it, in the ISO 8859-1 of its fonts: a
    // path's UTF-8 letters that the set holds as themselves, '?' for the
    // others and for bytes that are no UTF-8 (host::utf8_to_latin1), and a
    // TAB, which the log keeps, as a space.
    static std::string page_cause(const std::string& cause);

    int32_t error_code;
    std::string cause;
    // Set by create; cause_box only where there is a cause.
    TEXT_BOX* message_box = nullptr;
    TEXT_BOX* cause_box = nullptr;
    WM_BUTTON* ok_button = nullptr;
};
