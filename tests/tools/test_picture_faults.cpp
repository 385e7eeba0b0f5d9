// Damaged and hostile GIF, PCX, BMP and IFF ILBM files given to the tilekit program: each
// is refused with a message that names the file, status 1, within 64 MiB and 5 s, and
// leaves the output it would have replaced as it was. The fixtures are made here from
// pictures the format library writes, each changed where its fault lies.
#include "tests/tools/support.h"
#include "tools/tilekit/byte_order.h"
#include "tools/tilekit/image_formats.h"
#include "tools/tilekit/tile_sheet.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tilekit;
using namespace tilekit_test;

namespace {

const std::string program = TILEKIT_PROGRAM;

bytes chunk(const char* id, const bytes& data) {
    bytes out(id, id + 4);
    put_be32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

bytes form(const std::vector<bytes>& chunks) {
    bytes inside = {'I', 'L', 'B', 'M'};
    for (const bytes& c : chunks) inside.insert(inside.end(), c.begin(), c.end());
    bytes out = {'F', 'O', 'R', 'M'};
    put_be32(out, std::uint32_t(inside.size()));
    out.insert(out.end(), inside.begin(), inside.end());
    return out;
}

bytes bmhd(unsigned width, unsigned height, unsigned planes) {
    bytes out;
    put_be16(out, width);
    put_be16(out, height);
    put_be32(out, 0);                            // position
    out.insert(out.end(), {std::uint8_t(planes), // planes, no mask, ByteRun1
                           0, 1, 0});
    put_be16(out, 0); // transparent color
    out.insert(out.end(), {1, 1});
    put_be16(out, width);
    put_be16(out, height);
    return out;
}

const bytes cmap(768, 0x40);

// ByteRun1 runs of 128 zeros, `size` bytes of them.
bytes zero_runs(std::size_t size) {
    bytes out;
    while (out.size() < size) out.insert(out.end(), {0x81, 0});
    out.resize(size);
    return out;
}

// The editor's tile set drawn as a 256 x 256 sheet in its palette, in `format`.
bytes sheet_file(image_format format) {
    return encode_image(tile_sheet_picture(patterned_tiles(), distinct_palette()), format);
}

// A second image after the first of a GIF: `width` x `height` at the top left, with a
// few bytes of pixel data.
bytes gif_with_second_image(unsigned width, unsigned height) {
    bytes gif = sheet_file(image_format::gif);
    gif.pop_back(); // the trailer
    gif.insert(gif.end(), {0x2c, 0, 0, 0, 0, std::uint8_t(width), std::uint8_t(width >> 8),
                           std::uint8_t(height), std::uint8_t(height >> 8), 0, 8, 3, 0x00, 0x01,
                           0x02, 0, 0x3b});
    return gif;
}

// A GIF whose screen and only image are 16 x 16, without any color table.
bytes gif_without_colors() {
    bytes gif = {'G', 'I',  'F', '8', '9', 'a', 16, 0, 16, 0, 0, 0,
                 0,   0x2c, 0,   0,   0,   0,   16, 0, 16, 0, 0, 8};
    // A clear code then end of information, in 9-bit codes: 0x100, 0x101.
    gif.insert(gif.end(), {3, 0x00, 0x03, 0x02, 0, 0x3b});
    return gif;
}

struct fault {
    const char* name;
    std::function<bytes()> file;
    const char* file_name;
    const char* arguments; // the command line before the file; the output is old.out
    const char* reason;
};
void PrintTo(const fault& c, std::ostream* os) {
    *os << c.name;
}

const fault faults[] = {
    {"ilbm_of_9_planes_with_a_short_body",
     [] {
         return form({chunk("BMHD", bmhd(256, 256, 9)), chunk("CMAP", bytes(48, 0x20)),
                      chunk("BODY", zero_runs(870))});
     },
     "s.lbm", "tiles import", "planes"},
    {"ilbm_of_24_planes_with_a_short_body",
     [] {
         return form({chunk("BMHD", bmhd(256, 256, 24)), chunk("CMAP", bytes(48, 0x20)),
                      chunk("BODY", zero_runs(870))});
     },
     "s.lbm", "tiles import", "cut short"},
    {"ilbm_of_8_planes_with_a_short_body",
     [] {
         return form({chunk("BMHD", bmhd(256, 256, 8)), chunk("CMAP", cmap),
                      chunk("BODY", zero_runs(870))});
     },
     "s.lbm", "tiles import", "cut short"},
    {"ilbm_with_a_second_huge_bmhd",
     [] {
         return form({chunk("BMHD", bmhd(256, 256, 8)), chunk("CMAP", cmap),
                      chunk("BMHD", bmhd(16384, 16384, 8)), chunk("BODY", zero_runs(870))});
     },
     "s.lbm", "tiles import", "more than one BMHD"},
    {"ilbm_without_cmap",
     [] {
         return form({chunk("BMHD", bmhd(16, 16, 8)), chunk("BODY", zero_runs(256))});
     },
     "s.lbm", "palette import", "no CMAP"},
    {"ilbm_with_an_empty_cmap",
     [] {
         return form(
             {chunk("BMHD", bmhd(16, 16, 8)), chunk("CMAP", {}), chunk("BODY", zero_runs(256))});
     },
     "s.lbm", "palette import", "no color in it"},
    {"ilbm_cut_inside_a_chunk",
     [] {
         const bytes file = sheet_file(image_format::lbm);
         return bytes(file.begin(), file.begin() + file.size() / 2);
     },
     "s.lbm", "tiles import", "cut short"},
    {"gif_whose_second_image_is_huge", [] { return gif_with_second_image(16384, 16384); }, "s.gif",
     "tiles import", "outside the picture"},
    {"gif_cut_to_a_quarter",
     [] {
         const bytes file = sheet_file(image_format::gif);
         return bytes(file.begin(), file.begin() + file.size() / 4);
     },
     "s.gif", "tiles import", "cut short"},
    {"gif_without_its_trailer",
     [] {
         bytes file = sheet_file(image_format::gif);
         file.pop_back();
         return file;
     },
     "s.gif", "tiles import", "cut short"},
    {"gif_without_a_color_table", gif_without_colors, "s.gif", "palette import", "no color table"},
    {"pcx_without_its_palette",
     [] {
         const bytes file = sheet_file(image_format::pcx);
         return bytes(file.begin(), file.end() - 769);
     },
     "s.pcx", "tiles import", "no 256-color palette"},
    {"pcx_cut_short",
     [] {
         const bytes file = sheet_file(image_format::pcx);
         return bytes(file.begin(), file.begin() + file.size() / 2);
     },
     "s.pcx", "tiles import", "cut short"},
    {"bmp_cut_short",
     [] {
         const bytes file = sheet_file(image_format::bmp);
         return bytes(file.begin(), file.begin() + file.size() / 2);
     },
     "s.bmp", "tiles import", "cut short"},
};

class picture_fault : public ::testing::TestWithParam<fault> {
  protected:
    scratch_folder dir;
};

TEST_P(picture_fault, is_refused_naming_the_file_within_64_mib_and_5_s) {
    const fault& f = GetParam();
    write_bytes(dir / "mode13h.pal", as_bytes(distinct_palette()));
    write_bytes(dir / f.file_name, f.file());
    write_bytes(dir / "old.out", {1, 2, 3});
    const std::vector<std::string> before = dir.names();
    const run_result r =
        run("cd " + shell_quoted(dir.path()) + " && " +
            bounded(shell_quoted(program) + " " + f.arguments + " " + f.file_name + " -o old.out",
                    64, 5));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output.rfind("tilekit: " + std::string(f.file_name) + ": ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(f.reason), std::string::npos) << r.output;
    EXPECT_EQ(dir.names(), before) << "a file was left behind";
    EXPECT_EQ(read_bytes(dir / "old.out"), (bytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(each, picture_fault, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
