/*******************************************************************************************
 *
 *   web_backend - the browser backend: the emulated PC on a canvas of a web page
 *
 *   Mode 0x13 is a 320 x 200 canvas that the page scales by a whole factor (sharp pixels,
 *   letterboxed). Keys and pointer events are queued by the page (web_host.js) and taken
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
 *   These are the page's own calls around the program's run; everything else the backend
 *   provides is the contract of platform/platform.h.
 *
 ********************************************************************************************/
#pragma once

namespace web {

// The folder in the browser's storage that holds the data files.
constexpr const char* storage_folder = "/tile-editor";

// Makes the storage folder current and puts the default font and palette there where the
// file is missing; a file already there (saved or uploaded before) is never overwritten.
// False when the folder cannot be used: the program then runs in the page's memory only.
bool open_storage();

// Tells the page each data file's name and whole size, so that it can say when an
// uploaded file has another size than its kind's.
void tell_data_files();

// After the run: tells the page, which offers to start the program again (by loading the
// page anew, as a DOS program would start afresh).
void run_ended(int status);

} // namespace web
