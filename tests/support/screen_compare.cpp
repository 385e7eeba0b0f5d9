/*
 * Compares 320 x 200 screens pixel by pixel and turns a mismatch into a text report with pictures.
 * Both comparisons work alike: a `differs` test is run over the pixels, the first few mismatches
 * are put into words, and an agreeing screen returns an empty string before anything touches the
 * disk. Otherwise next_picture_base picks the place, write_pictures makes the three files there
 * and report joins the parts. State kept for the whole process is the configured folder and a
 * count of picture sets for each test.
 */
#include "tests/support/screen_compare.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <png.h>
#include <sstream>

namespace test_support {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t pixel_count = 320 * 200;
// A test that fails on every pass must not fill the disk with pictures.
constexpr int picture_sets_per_test = 3;

// Returns a reference to the one stored string, so set_artifacts_folder can assign through it.
std::string& configured_folder() {
    static std::string folder = TEST_ARTIFACTS_DIR;
    return folder;
}

// The current test's folder for pictures, and a name for this set within it; empty when
// the test has written its share already.
fs::path next_picture_base() {
    static std::map<std::string, int> sets;
    std::string test = "outside-a-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests have slashes in their gtest names, which would otherwise make nested
    // folders.
    std::replace(test.begin(), test.end(), '/', '_');
    // A new name starts at 0, so the first set is number 1.
    const int n = ++sets[test];
    if (n > picture_sets_per_test) return {};
    const char* env = std::getenv("TEST_ARTIFACTS");
    // A variable that is set but empty counts as not set.
    const fs::path folder = fs::path(env && *env ? env : configured_folder()) / test;
    std::error_code ec;
    // An error is not reported here; it shows when the pictures cannot be written.
    fs::create_directories(folder, ec);
    // The result is a prefix for file names. The first set ends in a bare separator, giving
    // expected.png in the folder; the second gives 2-expected.png.
    return folder / (n == 1 ? std::string() : std::to_string(n) + "-");
}

// The DAC a picture is shown with: the one given, the machine's as it is now, or, when
// that is still all black, one where every index has a color of its own.
std::array<std::uint8_t, 768> dac_for(const std::uint8_t* dac) {
    std::array<std::uint8_t, 768> d{};
    if (dac) {
        std::copy(dac, dac + 768, d.begin());
        return d;
    }
    d = headless::current_video().dac;
    if (std::any_of(d.begin(), d.end(), [](std::uint8_t v) { return v != 0; })) return d;
    // Red holds the low six bits of the index and green the high six, so no two indices share a
    // color. Index 200 gets 8, 50, 55.
    for (int i = 0; i < 256; ++i) {
        d[i * 3] = static_cast<std::uint8_t>(i % 64);
        d[i * 3 + 1] = static_cast<std::uint8_t>((i / 4) % 64);
        d[i * 3 + 2] = static_cast<std::uint8_t>((255 - i) % 64);
    }
    return d;
}

headless::frame frame_of(const screen_view& v) {
    headless::frame f{};
    std::copy(v.pixels, v.pixels + pixel_count, f.video.begin());
    f.dac = dac_for(v.dac);
    return f;
}

// White where `differs`, black where the pixels agree, dark blue where nothing was said.
headless::frame difference_picture(const std::function<bool(std::size_t)>& differs,
                                   const bool* known) {
    headless::frame f{};
    for (std::size_t i = 0; i < pixel_count; ++i)
        f.video[i] = known && !known[i] ? 2 : differs(i) ? 1 : 0;
    f.dac = {};
    // Components 3 to 5 are index 1, at the 6-bit maximum; component 8 is the blue of index 2.
    // Index 0 stays black.
    f.dac[3] = f.dac[4] = f.dac[5] = 63;
    f.dac[8] = 24;
    return f;
}

bool write_rgb_png(const std::uint32_t* rgb, const std::string& file_name) {
    std::FILE* out = std::fopen(file_name.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in any later png call
    // also ends in this cleanup. The null checks come first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::array<png_byte, 320 * 3> row{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t c = rgb[y * 320 + x];
            // The casts keep the low byte: 0x123456 becomes 0x12, 0x34, 0x56, and a top byte in
            // the pixel is dropped.
            row[x * 3] = static_cast<png_byte>(c >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a failure here means an incomplete picture.
    return std::fclose(out) == 0;
}

// Turns an index into (x, y): 645 is (5, 2).
std::string where(std::size_t i) {
    return "(" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + ")";
}

std::string hex(std::uint32_t c) {
    // Room for the #, six digits and the terminating zero; the mask below keeps it to six.
    char s[8];
    std::snprintf(s, sizeof s, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return s;
}

// The common report: the count, the first differing pixel, `shown` - 1 more, the pictures.
std::string report(std::size_t differing, const std::vector<std::string>& pixels,
                   const std::string& pictures) {
    // Needs at least one entry in `pixels`, which the callers ensure by returning early when
    // nothing differs.
    std::ostringstream out;
    out << differing << " of " << pixel_count << " pixels differ; the first at " << pixels[0];
    if (pixels.size() > 1) {
        out << "; then";
        for (std::size_t k = 1; k < pixels.size(); ++k)
            out << (k > 1 ? ";" : "") << " " << pixels[k];
    }
    out << (pictures.empty() ? "" : "; pictures: " + pictures);
    return out.str();
}

std::string write_pictures(const fs::path& base,
                           const std::function<bool(const std::string&)>& expected,
                           const std::function<bool(const std::string&)>& actual,
                           const headless::frame& difference) {
    // An empty base means the test has used up its sets; the report then leaves out the pictures.
    if (base.empty()) return {};
    const std::string b = base.string();
    const bool ok = expected(b + "expected.png") && actual(b + "actual.png") &&
                    headless::write_png(difference, b + "difference.png");
    return ok ? b + "{expected,actual,difference}.png" : "(could not be written to " + b + ")";
}

} // namespace

// The folder is looked up when a set is begun, so a call affects later sets and moves none already
// written.
void set_artifacts_folder(const std::string& folder) {
    configured_folder() = folder;
}

std::string screen_differences(const screen_view& expected, const screen_view& actual,
                               const bool* known, int shown) {
    // Indices alone decide: two screens with equal indices and different DACs agree. The DACs
    // matter just for the pictures.
    auto differs = [&](std::size_t i) {
        return (!known || known[i]) && expected.pixels[i] != actual.pixels[i];
    };
    std::size_t differing = 0;
    std::vector<std::string> named;
    for (std::size_t i = 0; i < pixel_count; ++i) {
        if (!differs(i)) continue;
        // Each mismatch is counted, but with 100 of them and `shown` 8 only the first 8 are named.
        // At least one is named even for a `shown` of 0, since report reads the first entry.
        if (differing++ < static_cast<std::size_t>(std::max(shown, 1)))
            named.push_back(where(i) + " is " + std::to_string(actual.pixels[i]) + " not " +
                            std::to_string(expected.pixels[i]));
    }
    if (differing == 0) return {};
    const headless::frame want = frame_of(expected), got = frame_of(actual);
    const std::string pictures = write_pictures(
        next_picture_base(), [&](const std::string& f) { return headless::write_png(want, f); },
        [&](const std::string& f) { return headless::write_png(got, f); },
        difference_picture(differs, known));
    return report(differing, named, pictures);
}

::testing::AssertionResult same_screen(const screen_view& expected, const screen_view& actual,
                                       const bool* known, int shown) {
    const std::string r = screen_differences(expected, actual, known, shown);
    if (r.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r;
}

std::string color_differences(const headless::frame& expected, const std::uint32_t* actual_rgb,
                              int shown) {
    // The color the display should show: the index picks three 6-bit DAC components, which are
    // widened to 8 bits and packed as 0xRRGGBB.
    auto color_of = [&](std::size_t i) {
        const std::uint8_t* c = expected.dac.data() + 3 * expected.video[i];
        return static_cast<std::uint32_t>(dos::dac_to_8bit(c[0])) << 16 |
               static_cast<std::uint32_t>(dos::dac_to_8bit(c[1])) << 8 | dos::dac_to_8bit(c[2]);
    };
    // The top byte of the window's pixel is ignored.
    auto differs = [&](std::size_t i) { return color_of(i) != (actual_rgb[i] & 0xFFFFFF); };
    std::size_t differing = 0;
    std::vector<std::string> named;
    for (std::size_t i = 0; i < pixel_count; ++i) {
        if (!differs(i)) continue;
        if (differing++ < static_cast<std::size_t>(std::max(shown, 1)))
            named.push_back(where(i) + " is " + hex(actual_rgb[i]) + " not " + hex(color_of(i)) +
                            " (index " + std::to_string(expected.video[i]) + ")");
    }
    if (differing == 0) return {};
    const std::string pictures = write_pictures(
        next_picture_base(), [&](const std::string& f) { return headless::write_png(expected, f); },
        [&](const std::string& f) { return write_rgb_png(actual_rgb, f); },
        difference_picture(differs, nullptr));
    return report(differing, named, pictures);
}

} // namespace test_support
