/*******************************************************************************************
 *
 *   sdl_os_windows - where a Windows program of the window kind sends its messages
 *
 *   Started from a console it writes into that console; with its output sent to a file or
 *   a pipe it writes there; started with neither (a double click, a folder dropped on it),
 *   it keeps everything written to standard output and standard error and shows it in one
 *   message box as it ends. The parts open_console and close_console (sdl_os.h) are made
 *   of, for the tests; only sdl_os_windows.cpp and the Windows tests include this.
 *
 ********************************************************************************************/
#pragma once

#include <string>
#include <string_view>

namespace sdl_os {

enum class message_place {
    stream,  // the standard handles lead somewhere (a console, a file, a pipe, a device)
    console, // the console of the program that started us, attached
    box,     // nowhere: what is written is kept and shown in a message box at the end
};

// Whether a standard handle leads anywhere: a file, a pipe, a console or a device.
bool leads_somewhere(void* handle);

// Where messages go, given whether standard output and standard error lead somewhere.
// `attach_console` (attaching the parent's console, true when it did) is tried only when
// standard output leads nowhere; a standard error that leads somewhere (redirected alone)
// still rules out the box, so that no run with any redirection can wait on one.
message_place choose_message_place(bool out_leads, bool err_leads, bool (*attach_console)());

// The most lines a box shows: the last ones, where a failure's reason is.
inline constexpr int box_lines = 40;

// The box's text from what the program wrote (UTF-8): line ends as "\n", no empty lines
// at its end, the last box_lines lines (after "..." when some came before them), UTF-16.
std::wstring box_text(std::string_view written);

// The program's name as a box's title: the file name of its .exe without ".exe".
std::wstring program_title();

// Sends standard output and standard error (the C library's streams, their descriptors
// and the process's standard handles) into a temporary file of their own, deleted when
// the program ends. False, and nothing changed, when the file cannot be made or standard
// output cannot be sent there.
bool keep_messages();

// Stops keeping, and when the program ends on a failure (`status` not 0) shows in one box,
// with an error's icon, what was written since keep_messages: nothing when nothing was
// written or the run ended well.
void show_kept_messages(int status);

// What shows a box: MessageBoxW's arguments without the owner; `icon` is MB_ICONERROR. A test gives
// its own; nullptr gives back MessageBoxW.
using message_box = void (*)(const wchar_t* text, const wchar_t* title, unsigned icon);
void use_message_box(message_box show);

} // namespace sdl_os
