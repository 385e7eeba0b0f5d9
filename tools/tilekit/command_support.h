/*******************************************************************************************
 *
 *   command_support - what several of tilekit's commands do alike
 *
 *   The layout of a sheet from its options, the picture format of an output, how much of a
 *   picture file is read, and the notes a command leaves for the user.
 *
 ********************************************************************************************/
#pragma once

#include "kit/host_files.h"
#include "tools/tilekit/arguments.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/sheet_layout.h"
#include "tools/tilekit/tile_sheet.h"

#include <filesystem>
#include <string>

namespace tilekit {

// The remarks of a command that are not refusals, one "tilekit: note:" line each.
void print_notes(const notes& remarks);

// The file's name without folder and extension.
std::string stem_of(const std::string& file);

// --columns, --margin and --spacing, and --range where the command takes it.
sheet_layout layout_of(const arguments& args);

// The picture format of an output: --format when given, else the extension; standard
// output and names with no picture extension are PNG.
image_format picture_format(const arguments& args, const std::string& output);

// The picture as the output's format wants it; with --animate a looping GIF of the
// editor's color cycling, one frame per step. A picture the format cannot hold is refused
// with the output's name.
bytes picture_file(const picture& image, image_format format, const palette& pal, bool animate,
                   const std::string& output);

// Refuses --animate for an output that is no GIF.
void check_animate(const arguments& args, image_format format);

// How much of a picture file is read: PNG keeps its own ceiling; the DOS formats, which
// may be stored uncompressed, have a larger one.
const input_kind& picture_kind(const std::filesystem::path& file);

} // namespace tilekit
