/*******************************************************************************************
 *
 *   picture_readers - GIF, PCX and IFF ILBM files read, and BMP files checked before SDL
 *   reads them
 *
 *   Every reader walks the whole file before it decodes a pixel: every header, chunk and
 *   block must lie inside the file, the pixel data must be all there, and an indexed
 *   picture must carry its palette. A file that is cut short, holds a second header, or
 *   lacks its palette is refused with a message naming it ("NAME: damaged GIF file: ...").
 *   An indexed picture's colors are exactly the ones its file holds (a 4-color GIF gives 4).
 *
 *   GIF   the logical screen, with the first image drawn at its place (the rest in the
 *         background color); later images must lie inside the screen and are not decoded.
 *         The LZW data is decoded by giflib, which refuses data that ends early.
 *   PCX   ZSoft PCX: 8 bits in one plane with the 256 colors behind the 0x0C marker at the
 *         end, 8 bits in three planes (RGB), or 1 bit in 1-4 planes with the header's 16
 *         colors; run-length coded or not.
 *   ILBM  FORM ILBM of 1-8 bit planes (indexed, CMAP required; Extra Half-Brite widens 32
 *         colors to 64) or 24 (RGB), or FORM PBM of 8-bit chunky rows; BODY plain or
 *         ByteRun1-packed, with or without a mask plane. HAM pictures are refused.
 *   BMP   read by SDL, which fills what a file lacks with whatever bytes follow: its
 *         palette and pixel rows must be in the file first.
 *
 ********************************************************************************************/
#pragma once

#include "tools/tilekit/png_image.h"

#include <string>

namespace tilekit {

picture read_gif(const bytes& file, const std::string& name);
picture read_pcx(const bytes& file, const std::string& name);
picture read_ilbm(const bytes& file, const std::string& name);
void check_bmp(const bytes& file, const std::string& name);

} // namespace tilekit
