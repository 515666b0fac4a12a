// WM_MESG: what handle callbacks, page callbacks, monitor and update
// answer. Only the numbers are fixed, and the answers below carry them by
// name: 0 nothing, 6 to 15 the page manager's page actions. Any other
// non-zero value travels up unchanged.
#pragma once

#include <cstdint>

using WM_MESG = int32_t;

// Close the window; the main window's close ends the program.
constexpr WM_MESG WM_MESG_CLOSE_WINDOW = -1;
// Something changed: the pass leaves input alone, nothing more.
constexpr WM_MESG WM_MESG_CHANGED = 1;
// Close the sender's dialog.
constexpr WM_MESG WM_MESG_CLOSE_DIALOG = 2;
// Close the window's modal dialogs.
constexpr WM_MESG WM_MESG_CLOSE_MODALS = 3;
// Remove this modal object (a message box's button closing it).
constexpr WM_MESG WM_MESG_REMOVE_MODAL = 4;
// Remove this child from its parent.
constexpr WM_MESG WM_MESG_REMOVE_CHILD = 5;
