// Shell services through which every part of the system reaches the
// desktop: alerts and the fatal-error form, ending the process, the mouse
// cursor, the clipboard, sleeping, the millisecond clock and the console.
#pragma once

#include <cstdint>
#include <string>

class DISK_MANAGER;

// Note alert with title as message and message as explanation; nothing for
// a null text. On this platform it also goes to stderr, and it never blocks
// a headless run or a thread other than the main one. Returns 0.
int display_message(const char* title, const char* message, uint8_t unused = 0);

// Writes text to standard output (no line end added), its control
// characters as the log shows them (host::mark_control_characters): the
// line ends that end the text stay, and TAB.
void write_to_console(const char* text);
// The same on standard error, where the programs say what they did and
// why they ended: "launcher: ...", "starter: ...".
void write_to_error_console(const char* text);

// Ends the process at once with status 1: the C streams are flushed, but
// nothing is shut down or written back. message is not shown.
[[noreturn]] void exit_app(const char* message);

// The system's fatal-error form: the alert "Error" with the text
// "CLASS::method() - problem" (printf-style), then
// exit_app("Application was unable to continue").
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Cursor kinds 0-9 (0, 7, 9 arrow; 1, 2 pointing hand; 3 open hand; 4
// closed hand; 5, 6 I-beam; 8 left-right resize). Another kind, or the kind
// set last, changes nothing. Returns 0.
int change_mouse_icon(char kind);

// Clipboard text as 8-bit Latin-1; characters above 0xFF read as '?'.
bool is_text_in_clipboard();
// Copies at most size - 1 bytes and terminates them. False (buffer
// untouched) when there is no text or size is below 1.
bool get_clipboard_text(char* buffer, int32_t size);
// Replaces the clipboard by text, whose escape runs become the characters
// they carry. Nothing for null.
void set_clipboard_text(const char* text);

// An interrupted sleep is not resumed.
void tarn_sleep(uint32_t milliseconds);
void tarn_sleep_microseconds(uint32_t microseconds);

// Milliseconds since the machine started, low 32 bits: it wraps after
// about 49.7 days, so intervals are taken by unsigned subtraction.
uint32_t get_ms_count();

// Events arrive through the event loop's handlers; nothing to do here.
void process_os_events();

// Opens url in the user's default browser; a url that does not start with
// "http://" or "https://" gets "http://" in front. False when the desktop's
// opener could not be started (none installed) or the url was refused;
// what the opener does with it afterwards is not known here.
bool open_url_in_default_browser(const char* url);

// Nothing on this platform.
void open_file_with_default_app(const char* path);

// Starts the program name of folder and ends the process: status 0 when it
// started, 1 (after an alert) when it did not. The program gets no
// arguments, its own session, standard input from /dev/null, and starts in
// folder. Only an executable regular file directly inside folder is
// started: not a link, not a name that is more than one plain file name,
// and nothing is handed to the desktop's opener instead.
[[noreturn]] void run_program(DISK_MANAGER& folder, const char* name);

// Whether run_program would start the program name of folder: 0, or a
// negated errno with the reason in why, the system's where it refused
// ("Permission denied (mode 0644)", "No such file or directory"), else
// what stands there in host::entry_words' words ("it is a link to
// launcher.real", "it is a pipe (FIFO), not a regular file").
int32_t check_program(DISK_MANAGER& folder, const char* name, std::string& why);

// Starts the program as run_program does, but returns instead of ending
// the process: 0 when it started, else a negated errno with the reason in
// why (the check's, or the system's for a start that failed, "Exec format
// error"; for a program that is there but whose interpreter is not, that
// interpreter as its first line names it: "the interpreter its first line
// names, /usr/bin/perl, is missing (No such file or directory)").
int32_t start_program(DISK_MANAGER& folder, const char* name, std::string& why);
