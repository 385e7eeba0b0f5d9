/*******************************************************************************************
 *
 *   psf_font - Linux console fonts (PSF 1 and 2) to and from the editor's font
 *
 *   Only 8 x 8 glyphs fit the editor's font. Glyph k of the PSF file becomes character k:
 *   the console fonts Debian ships keep ASCII at its own codes, and the editor draws text
 *   by character code. A font of 512 glyphs gives its first 256; one of fewer than 256
 *   leaves the rest blank. The Unicode table is not used.
 *
 *   PSF rows store the leftmost pixel in the most significant bit, the editor's font in
 *   bit 0, so every row byte is mirrored on the way.
 *
 *   A file starting with the gzip signature (.psf.gz) is uncompressed first.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/tile_sheet.h"

#include <string>

namespace tilekit {

// The largest console fonts (32 x 32, 512 glyphs, a Unicode table) take some 100 KB.
inline constexpr input_kind psf_input{"a PSF font", std::size_t(1) << 20, false};

struct psf_header {
    int version = 0;        // 1 or 2
    unsigned glyphs = 0;    // glyphs in the file
    unsigned width = 0;     // pixels
    unsigned height = 0;    // pixels
    std::size_t offset = 0; // of the first glyph, in the uncompressed data
    std::size_t glyph_size = 0;
};

// The header of a PSF file (compressed or not); refuses anything else.
psf_header read_psf_header(const bytes& file, const std::string& name);

// The editor's font from an 8 x 8 PSF file.
font font_from_psf(const bytes& file, const std::string& name, notes* remarks);

// A PSF file of the 256 glyphs (version 1 or 2, no Unicode table), gzip-compressed when
// `compress` is set.
bytes psf_from_font(const font& glyphs, int version, bool compress);

// The row byte with its bit order reversed: bit 0 <-> bit 7, bit 1 <-> bit 6, ...
std::uint8_t mirror_row(std::uint8_t row);

} // namespace tilekit
