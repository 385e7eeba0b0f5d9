/*******************************************************************************************
 *
 *   installed_defaults - the default font and palette an installed editor brings along
 *
 *   An installed tile-editor keeps its default fnt8-8.fnt and mode13h.pal in a data folder
 *   found from where the program itself is (bin/../share/tile-editor: the install's
 *   layout, which the build passes in), so a copied or relocated install finds its own.
 *   Started on a folder without the font or the palette, it copies the default there
 *   first, never over a file of that name, and says so on the message row; a font it
 *   cannot find or copy still ends the run, followed by a line naming where the default
 *   lives.
 *
 *   Only the desktop program names a data folder; without one (the tests, the page, which
 *   brings its own) nothing here does anything.
 *
 ********************************************************************************************/
#pragma once

#include <string>

// The data folder of a program at `program` (a path to the executable): its folder, then
// the install's way from its bin folder to its data folder, made plain
// ("/usr/bin/tile-editor" -> "/usr/share/tile-editor"). "" when `program` is "".
std::string data_folder_of_program(const std::string& program);

// The path of the running program: the system's link to it, else `argv0` made absolute
// when it names a folder; "" when neither tells.
std::string running_program(const char* argv0);

// The data folder of the running program when there is one; "" for a program that is not
// installed (the build tree's), which finds its files as if there were none.
std::string installed_data_folder(const char* argv0);

// The data folder the run takes its defaults from; "" (the start) for none.
void use_installed_defaults(const std::string& folder);
const std::string& installed_defaults_folder();

// Start-up, before the font is read: copies each missing default into the current folder,
// saying on the console what it copied or why it could not.
void provide_installed_defaults();

// After the font could not be read: the line naming where the default font lives.
void explain_missing_default_font();

// Once the message row is drawn: what provide_installed_defaults copied in this run.
void tell_provided_defaults();
