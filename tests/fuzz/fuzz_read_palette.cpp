// The palette file as it comes from the disk: any length, any bytes. read_palette must
// open it, replace exactly the components the file holds (the first 768 at most, also
// those of a last entry cut short), keep the rest, print nothing and upload nothing.
#include "fuzz_support.h"

#include "editor/files.h"
#include "kit/palette.h"
#include "platform/headless/headless.h"

namespace {
std::uint8_t before(std::size_t i) {
    return static_cast<std::uint8_t>(i * 5 + 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    headless::reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < 768; ++i) palette[i] = before(i);
    fuzz::write_file("mode13h.pal", data, size);
    headless::clear_console();
    const std::size_t uploads = headless::dac_writes().size();
    if (read_palette(palette_file) != 1) fuzz::fail("read_palette refused a file that opens");
    for (std::size_t i = 0; i < 768; ++i) {
        const std::uint8_t expected = i < size ? data[i] : before(i);
        if (palette[i] != expected) fuzz::fail("palette byte " + std::to_string(i));
    }
    if (!headless::console().empty()) fuzz::fail("read_palette printed " + headless::console());
    if (headless::dac_writes().size() != uploads) fuzz::fail("read_palette uploaded");
    return 0;
}
