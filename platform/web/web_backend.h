/*******************************************************************************************
 *
 *   web_backend - the browser backend: the emulated PC on a canvas of a web page
 *
 *   Mode 0x13 is a 320 x 200 canvas that the page scales by a whole factor (sharp pixels,
 *   letterboxed). Keys and pointer events are queued by the page (web_host/) and taken
 *   into the keyboard buffer and the mouse driver whenever the program polls them. The
 *   program's endless frame cycle runs as it is: Asyncify suspends it in every present
 *   (70 passes a second) and in every retrace wait, and the browser runs meanwhile.
 *
 *   The folder the program reads and writes is in the page's memory. The page loads its
 *   data files from the browser's storage (IndexedDB) before main runs, and writes them
 *   back only when the program asks (dos::keep_files, after a save) and for an upload:
 *   whole files, as one set, and only while this tab owns the storage (the tab opened
 *   last does).
 *
 *   What the backend knows of the program is what the program hands it through the calls
 *   below, made around its run (the browser program's main, editor/web_main.cpp, makes
 *   them): the page is told each data file's size here, and the program puts its own
 *   default files in the storage folder once open_storage has made it current. The data
 *   files' names reach the page's script at build time: the program's target hands
 *   web_page() a script that defines them (platform/web/CMakeLists.txt). Everything else
 *   the backend provides is the contract of platform/platform.h.
 *
 ********************************************************************************************/
#pragma once

#include <cstddef>

namespace web {

// The folder in the browser's storage that holds the data files.
constexpr const char* storage_folder = "/tile-editor";

// Makes the storage folder current. False when it cannot be used (the console says so):
// the program then runs in the page's memory only.
bool open_storage();

// Tells the page one of the program's data files: its name and the size of a whole file,
// so that the page can say when an uploaded file has another size than its kind's. Called
// for each data file before the run.
void tell_data_file(const char* name, std::size_t bytes);

// After the run: tells the page, which offers to start the program again (by loading the
// page anew, as a DOS program would start afresh).
void run_ended(int status);

} // namespace web
