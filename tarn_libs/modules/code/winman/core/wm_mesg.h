// WM_MESG: what handle callbacks, page callbacks, monitor and update
// answer. Only the numbers are fixed: -1 close the window (the main window
// ends the program), 0 nothing, 1 changed, 2 close the sender's dialog, 3
// close the window's modal dialogs, 4 remove this modal object, 5 remove
// this child, 6 to 15 the page manager's page actions. Any other non-zero
// value travels up unchanged.
#pragma once

#include <cstdint>

using WM_MESG = int32_t;
