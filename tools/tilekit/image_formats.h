/*******************************************************************************************
 *
 *   image_formats - the picture formats of the DOS paint programs, beside PNG
 *
 *   Written, always as 8-bit indexed pictures with the palette as the display shows it:
 *     .png  through libpng (png_image)
 *     .gif  through giflib; also as a looping animation, one frame per palette
 *     .bmp  through SDL: Windows bitmap, 8 bits per pixel, uncompressed, 256-color table
 *     .pcx  ZSoft PCX version 5: 8 bits in one plane, run-length coded, the 256 colors after
 *           the pixels behind the 0x0C marker
 *     .lbm  IFF ILBM as Deluxe Paint writes it: BMHD, CMAP, two CRNG color ranges, BODY of
 *           eight bit planes, ByteRun1-packed
 *
 *   Read: all five, told apart by their first bytes: PNG through libpng, BMP through
 *   SDL2_image, GIF, PCX and ILBM by picture_readers (giflib decodes the GIF's pixels). The
 *   size each file declares is checked against what the caller can take before any pixel
 *   memory is made, and the whole file is checked before any pixel is decoded.
 *
 *   The CRNG ranges carry the editor's cycling (entries 248-251 and 252-255, four steps a
 *   second) so that painters that play color cycling show it as the editor does. A CRNG
 *   rate of 16384 means 60 steps a second, so four steps make 1092 (16384 * 4 / 60, to the
 *   nearest). Deluxe Paint's forward direction moves each color one entry up; the editor
 *   moves each one entry down (entry a takes the color of a + 1), so the ranges are
 *   written reversed.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/editor_files.h"
#include "tools/tilekit/png_image.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilekit {

enum class image_format { png, gif, bmp, pcx, lbm };

// The largest GIF, BMP, PCX or ILBM file read: an uncompressed 8-bit BMP of 4096 x 4096
// pixels fits. PNG files have their own ceiling, png_input.
inline constexpr input_kind picture_input{"a GIF, BMP, PCX or ILBM file", std::size_t(16) << 20,
                                          false};

// By the file's extension (.png, .gif, .bmp, .pcx, .lbm; also .iff and .ilbm).
std::optional<image_format> image_format_of(const std::filesystem::path& file);
const char* image_format_name(image_format format); // "PNG", "GIF", ...
constexpr const char* image_extensions = ".png, .gif, .bmp, .pcx or .lbm";

// By the first bytes of the file; nullopt when it is none of the five.
std::optional<image_format> sniff_image_format(const bytes& file);

struct image_header {
    image_format format;
    unsigned width = 0, height = 0;
    bool indexed = false; // the pixels are palette indices (8 bits or fewer in one plane)
};

// What the file says about itself, read from its header alone. Refuses files that are
// none of the five formats or whose header is cut short or impossible.
image_header read_image_header(const bytes& file, const std::string& name);

// Decodes a picture of any of the five formats. Sides above largest_png_side are refused
// before decoding; callers that know the size they need check read_image_header first.
picture decode_image(const bytes& file, const std::string& name);

// Encodes an indexed picture of 1-256 colors (PNG also takes RGBA ones).
bytes encode_image(const picture& image, image_format format);

// A looping GIF: the pixels of `image` once per entry of `frames`, each frame with its own
// 256 colors and shown for `delay` hundredths of a second.
bytes encode_gif_animation(const picture& image, const std::vector<std::vector<rgba>>& frames,
                           unsigned delay);

// The palettes of one period of the editor's cycling: entry k is `pal` after k steps of
// the rotation, k = 0 to cycle_group - 1 (the next step brings back entry 0).
std::vector<palette> cycling_period(const palette& pal);

// The editor's color cycling played over `image` (indexed, its pixels palette indices): a
// looping GIF of one period, frame k in the colors of cycling_period(pal)[k], each shown
// as long as a cycling step lasts (25 hundredths of a second).
bytes encode_cycling_gif(const picture& image, const palette& pal);

// The CRNG rate of a cycling step every `step_ms` milliseconds (1092 for 250 ms).
unsigned crng_rate(unsigned step_ms);

} // namespace tilekit
