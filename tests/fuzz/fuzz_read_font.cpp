// The font file as it comes from the disk: any length, any bytes. read_font must open it,
// replace exactly the glyph bytes the file holds (the first 2048 at most), keep the rest,
// print nothing and stay inside the glyphs.
#include "fuzz_support.h"

#include "editor/files.h"
#include "kit/font.h"
#include "platform/headless/headless.h"

namespace {
std::uint8_t before(std::size_t i) {
    return static_cast<std::uint8_t>(i * 7 + 3);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    headless::reset();
    if (!allocate_font()) fuzz::fail("allocate_font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < 2048; ++i) font[i / 8][i % 8] = before(i);
    fuzz::write_file("fnt8-8.fnt", data, size);
    headless::clear_console();
    if (read_font(font_file) != 1) fuzz::fail("read_font refused a file that opens");
    for (std::size_t i = 0; i < 2048; ++i) {
        const std::uint8_t expected = i < size ? data[i] : before(i);
        if (font[i / 8][i % 8] != expected) fuzz::fail("glyph byte " + std::to_string(i));
    }
    if (!headless::console().empty()) fuzz::fail("read_font printed " + headless::console());
    return 0;
}
