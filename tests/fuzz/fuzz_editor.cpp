// The whole editor, headless, fed with fuzzed data files, keys, pointer moves and clicks.
// The input:
//   byte 0        bits 0-3: a palette, font, tile set and map file exist at start-up
//   then          for each file that exists, in that order: its length (3 bytes,
//                 little-endian, cut to what the input holds) and its bytes
//   then          events, one byte each and the bytes they take:
//                   0  a key: the next byte is its code (Esc, which would end the run
//                      early, becomes a space)
//                   1  an extended key: the next byte is its scan code
//                   2  the pointer moves to (next byte * 320 / 256, next byte * 200 / 256)
//                   3  the buttons become the next byte's bits 0-2
//                   4  the clock advances by the next byte times 4 milliseconds
//                   5  the rest waits for the next pass
//                   6  a data file is written now (for the l key): the next byte picks which
//                      (bits 0-1), then its length (2 bytes) and its bytes
//                   7  the next byte's low 4 bits say how many key codes follow
// Every pass takes events until a 5 or the end of the input; then Esc ends the run. The
// run must end (Esc, or a start-up failure status), and every block the editor allocated
// must be released exactly once.
#include "fuzz_support.h"

#include "editor/editor.h"
#include "kit/datafile.h"
#include "platform/headless/headless.h"

#include <algorithm>
#include <string>

namespace {

const datafile::format* const files[] = {&datafile::palette_format, &datafile::font_format,
                                         &datafile::tile_set_format, &datafile::map_format};

// A run longer than this is cut (the backend queues Esc), so that an input of many
// passes cannot make the fuzzer time out.
constexpr std::size_t most_passes = 2000;

void write_from(fuzz::reader& in, const datafile::format& f, std::size_t length) {
    length = std::min(length, in.left());
    fuzz::write_file(datafile::file_name(f).c_str(), in.here(), length);
    in.skip(length);
}

// The events of one pass, from the input; Esc once it has run out.
void next_pass(fuzz::reader& in) {
    if (in.empty()) {
        headless::key(27);
        return;
    }
    while (!in.empty()) {
        switch (in.u8() % 8) {
        case 0: {
            const int code = in.u8();
            headless::key(code == 27 ? ' ' : code);
            break;
        }
        case 1: headless::extended_key(in.u8()); break;
        case 2: {
            const int x = in.u8() * 320 / 256;
            headless::move_mouse(x, in.u8() * 200 / 256);
            break;
        }
        case 3: headless::set_buttons(in.u8() & 7); break;
        case 4: headless::advance_clock(in.u8() * 4u); break;
        case 5: return;
        case 6: {
            const datafile::format& f = *files[in.u8() % 4];
            write_from(in, f, in.u16());
            break;
        }
        case 7:
            for (int n = in.u8() & 15; n > 0; --n) {
                const int code = in.u8();
                headless::key(code == 27 ? ' ' : code);
            }
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_in_scratch_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reader in(data, size);
    const std::uint8_t present = in.u8();
    for (int k = 0; k < 4; ++k) {
        const std::string name = datafile::file_name(*files[k]);
        std::remove(name.c_str());
        if (present & (1 << k)) {
            const std::size_t length =
                in.u8() | (in.u8() << 8) | (static_cast<std::size_t>(in.u8()) << 16);
            write_from(in, *files[k], length);
        }
    }

    headless::reset();
    headless::keep_frames(0);
    headless::set_present_limit(most_passes);
    headless::on_present([&in](std::size_t) { next_pass(in); });
    const int status = run_editor();
    headless::on_present(nullptr);

    if (status != 0 && status != 1) fuzz::fail("the editor exited with " + std::to_string(status));
    if (headless::bad_releases() != 0) fuzz::fail("a block was released that was not live");
    for (const auto& a : headless::allocations())
        if (a.releases != 1)
            fuzz::fail("a block of " + std::to_string(a.bytes) + " bytes was released " +
                       std::to_string(a.releases) + " times");
    return 0;
}
