// WM_MESG: what handle callbacks, page callbacks, monitor and update
// answer. Only the numbers are fixed, and the answers below carry them by
// name; 0 is nothing. Any other non-zero value travels up unchanged.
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

// The page manager's page actions: a page or one of its objects asks, the
// window's pass acts (WM_PAGE_MANAGER::act_on). The rebuilds build the page
// again from its create callback; "every area" starts at the current one
// and wraps, and a rebuild that clears the modal objects clears them once,
// with the first area it rebuilds.
// Rebuild the current area's page, keeping the modal objects.
constexpr WM_MESG WM_MESG_REBUILD_PAGE = 6;
// Rebuild every area's page, keeping the modal objects.
constexpr WM_MESG WM_MESG_REBUILD_PAGES = 7;
// Rebuild the current area's page, clearing the modal objects.
constexpr WM_MESG WM_MESG_REBUILD_PAGE_CLEAR_MODALS = 8;
// Rebuild every area's page, clearing the modal objects.
constexpr WM_MESG WM_MESG_REBUILD_PAGES_CLEAR_MODALS = 9;
// Delete the window's modal objects at once (unlike WM_MESG_CLOSE_MODALS,
// which lets its dialogs fade out).
constexpr WM_MESG WM_MESG_CLEAR_MODALS = 10;
// Apply the pending page changes now.
constexpr WM_MESG WM_MESG_CHANGE_PAGES = 11;
// Change page by mixing the old and new pictures.
constexpr WM_MESG WM_MESG_MIX_TO_PAGE = 12;
// Change page by fading the new page in from black.
constexpr WM_MESG WM_MESG_FADE_IN_PAGE = 13;
// Fade out to black, change page, fade in.
constexpr WM_MESG WM_MESG_FADE_OUT_IN_PAGE = 14;
// Fade out to black, then change page.
constexpr WM_MESG WM_MESG_FADE_OUT_THEN_CHANGE_PAGE = 15;
