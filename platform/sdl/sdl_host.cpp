/*******************************************************************************************
 *
 *   sdl_host - the desktop backend's inner parts that need no display (see sdl_host.h)
 *
 ********************************************************************************************/
#include "platform/sdl/sdl_host.h"

#include "platform/common/machine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Not on Windows, whose 16-byte stack alignment GCC does not keep for 32-byte registers.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define SDL_HOST_AVX2 1 // 32-byte stores where the processor has them, picked at run time
#endif

namespace sdl_host {

namespace {

// Division that rounds towards minus infinity, so a pointer left of the picture stays left.
int floor_div(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

//------------------------------------------------------------------------------------
// Picture placement
//------------------------------------------------------------------------------------
int choose_scale(int desktop_width, int desktop_height) {
    return std::max(1, std::min(desktop_width / picture_width, desktop_height / picture_height));
}

viewport fit_viewport(int width, int height) {
    viewport v;
    v.scale = choose_scale(width, height);
    v.x = (width - picture_width * v.scale) / 2;
    v.y = (height - picture_height * v.scale) / 2;
    return v;
}

driver_point drawable_to_driver(int x, int y, const viewport& v) {
    // Each picture pixel covers two driver columns, so at scale 2 and up the pointer also
    // lands on the odd half pixels, as a real mouse would move it.
    driver_point p;
    p.hx = std::clamp(floor_div(2 * (x - v.x), v.scale), 0, 2 * picture_width - 1);
    p.y = std::clamp(floor_div(y - v.y, v.scale), 0, picture_height - 1);
    return p;
}

//------------------------------------------------------------------------------------
// Keyboard
//------------------------------------------------------------------------------------
namespace {

key_action ascii(int code) {
    return {key_action::ascii, code};
}
key_action extended(int scan) {
    return {key_action::extended, scan};
}

// The numeric keypad without Num Lock is the cursor block; with it, its digits come as text.
key_action keypad(SDL_Keycode key, bool num_lock) {
    if (num_lock) return {};
    namespace s = machine::scan;
    switch (key) {
    case SDLK_KP_8: return extended(s::up);
    case SDLK_KP_2: return extended(s::down);
    case SDLK_KP_4: return extended(s::left);
    case SDLK_KP_6: return extended(s::right);
    case SDLK_KP_9: return extended(s::page_up);
    case SDLK_KP_3: return extended(s::page_down);
    case SDLK_KP_7: return extended(s::home);
    case SDLK_KP_1: return extended(s::end);
    case SDLK_KP_0: return extended(s::insert);
    case SDLK_KP_PERIOD: return extended(s::del);
    default: return {};
    }
}

} // namespace

key_action translate_key(SDL_Keycode key, std::uint16_t modifiers) {
    namespace s = machine::scan;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        if (alt && !ctrl) return {key_action::toggle_fullscreen, 0};
        return ascii(13);
    case SDLK_ESCAPE: return ascii(27);
    case SDLK_BACKSPACE: return ascii(8);
    case SDLK_TAB: return shift ? extended(0x0F) : ascii(9); // Shift+Tab is 0, 15 under DOS
    case SDLK_UP: return extended(s::up);
    case SDLK_DOWN: return extended(s::down);
    case SDLK_LEFT: return extended(s::left);
    case SDLK_RIGHT: return extended(s::right);
    case SDLK_PAGEUP: return extended(s::page_up);
    case SDLK_PAGEDOWN: return extended(s::page_down);
    case SDLK_HOME: return extended(s::home);
    case SDLK_END: return extended(s::end);
    case SDLK_INSERT: return extended(s::insert);
    case SDLK_DELETE: return extended(s::del);
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10) return extended(s::f1 + static_cast<int>(key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_PERIOD) return keypad(key, (modifiers & KMOD_NUM) != 0);
    // Ctrl+Shift+Z needs a code of its own (painters take it for redo, beside Ctrl+Y).
    if (ctrl && shift && !alt && key == SDLK_z) return ascii(dos::ctrl_shift_z);
    // Ctrl+letter is the control code; Ctrl+Alt is left alone, it is AltGr on some hosts.
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z)
        return ascii(static_cast<int>(key - SDLK_a) + 1);
    return {};
}

std::vector<int> translate_text(const char* utf8, std::uint16_t modifiers) {
    std::vector<int> codes;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt_gr = (modifiers & KMOD_MODE) != 0 || (alt && ctrl);
    // Alt+letter and Ctrl+letter also produce the bare letter on some hosts: it is not typed.
    if (!alt_gr && (alt || ctrl)) return codes;
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
        // Bytes of a multi-byte character are all 0x80 and up, so they drop out here.
        if (*p >= 0x20 && *p < 0x7F) codes.push_back(*p);
    }
    return codes;
}

std::uint8_t bios_flags(std::uint16_t modifiers) {
    std::uint8_t flags = 0;
    if (modifiers & KMOD_RSHIFT) flags |= dos::right_shift_flag;
    if (modifiers & KMOD_LSHIFT) flags |= dos::left_shift_flag;
    if (modifiers & KMOD_CTRL) flags |= dos::ctrl_flag;
    if (modifiers & KMOD_ALT) flags |= dos::alt_flag;
    if (modifiers & KMOD_NUM) flags |= dos::num_lock_flag;
    if (modifiers & KMOD_CAPS) flags |= dos::caps_lock_flag;
    return flags;
}

//------------------------------------------------------------------------------------
// Presenting a frame
//------------------------------------------------------------------------------------
namespace {

std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The first and the last byte of a word loaded from memory that differ, given the XOR of
// the two loads (not zero).
int first_byte(std::uint64_t diff) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(diff) / 8;
    else
        return std::countl_zero(diff) / 8;
}
int last_byte(std::uint64_t diff) {
    if constexpr (std::endian::native == std::endian::little)
        return 7 - std::countl_zero(diff) / 8;
    else
        return 7 - std::countr_zero(diff) / 8;
}

#if defined(__SSE2__)
// The shuffle that gives lanes 4q to 4q + 3 of four pixels each repeated `scale` times.
template <int scale, std::size_t q> constexpr int shuffle_of() {
    int lanes = 0;
    for (int j = 0; j < 4; ++j) lanes |= static_cast<int>((4 * q + j) / scale) << (2 * j);
    return lanes;
}
// The same as a constant: the shuffle control is an immediate of the instruction, and
// without optimisation the intrinsic is a macro that takes it only as a constant expression.
template <int scale, std::size_t q> constexpr int shuffle_control = shuffle_of<scale, q>();
#endif

#if defined(SDL_HOST_AVX2)
// A whole picture is bound by its stores: at 32 bytes each it takes half as many as at 16.
// Eight pixels at a time: their colors in one register, then `scale` stores into each row,
// store q taking lanes 8q to 8q + 7 of the eight pixels each repeated `scale` times.
template <int scale, std::size_t... q>
__attribute__((target("avx2"))) int
expand_eights(const std::uint8_t* row, int x, int last, const std::uint32_t* colors,
              std::uint32_t* out, int rows, std::ptrdiff_t pitch, std::index_sequence<q...>) {
    const __m256i order[] = {_mm256_setr_epi32(
        (8 * q + 0) / scale, (8 * q + 1) / scale, (8 * q + 2) / scale, (8 * q + 3) / scale,
        (8 * q + 4) / scale, (8 * q + 5) / scale, (8 * q + 6) / scale, (8 * q + 7) / scale)...};
    for (; x + 8 <= last; x += 8, out += 8 * scale) {
        const __m256i eight = _mm256_setr_epi32(
            static_cast<int>(colors[row[x]]), static_cast<int>(colors[row[x + 1]]),
            static_cast<int>(colors[row[x + 2]]), static_cast<int>(colors[row[x + 3]]),
            static_cast<int>(colors[row[x + 4]]), static_cast<int>(colors[row[x + 5]]),
            static_cast<int>(colors[row[x + 6]]), static_cast<int>(colors[row[x + 7]]));
        const __m256i lanes[] = {_mm256_permutevar8x32_epi32(eight, order[q])...};
        std::uint32_t* at = out;
        for (int r = 0; r < rows; ++r, at += pitch)
            (_mm256_storeu_si256(reinterpret_cast<__m256i*>(at + 8 * q), lanes[q]), ...);
    }
    return x;
}

#endif

// A fixed scale lets the compiler turn the inner loop into a few fixed-size stores.
template <int scale>
void expand_fixed(const std::uint8_t* row, int first, int last, const std::uint32_t* colors,
                  std::uint32_t* out, int rows, std::ptrdiff_t pitch) {
    int x = first;
#if defined(SDL_HOST_AVX2)
    if constexpr (scale <= 6)
        if (machine::has_avx2()) {
            const int done = expand_eights<scale>(row, x, last, colors, out, rows, pitch,
                                                  std::make_index_sequence<scale>());
            out += (done - x) * scale;
            x = done;
        }
#endif
#if defined(__SSE2__)
    // Four pixels at a time (those the eights left): their colors in one register, then
    // `scale` 16-byte stores into each row, each a shuffle of the four (pixel x goes to lanes
    // x * scale to x * scale + scale - 1).
    if constexpr (scale <= 6) {
        for (; x + 4 <= last; x += 4, out += 4 * scale) {
            const __m128i four = _mm_set_epi32(
                static_cast<int>(colors[row[x + 3]]), static_cast<int>(colors[row[x + 2]]),
                static_cast<int>(colors[row[x + 1]]), static_cast<int>(colors[row[x]]));
            [&]<std::size_t... q>(std::index_sequence<q...>) {
                const __m128i lanes[] = {_mm_shuffle_epi32(four, (shuffle_control<scale, q>))...};
                std::uint32_t* at = out;
                for (int r = 0; r < rows; ++r, at += pitch)
                    (_mm_storeu_si128(reinterpret_cast<__m128i*>(at + 4 * q), lanes[q]), ...);
            }
            (std::make_index_sequence<scale>());
        }
    }
#endif
    for (; x < last; ++x, out += scale) {
        const std::uint32_t v = colors[row[x]];
        std::uint32_t* at = out;
        for (int r = 0; r < rows; ++r, at += pitch)
            for (int k = 0; k < scale; ++k) at[k] = v;
    }
}

} // namespace

span changed_span(const std::uint8_t* now, const std::uint8_t* before, int width) {
#if defined(__SSE2__)
    // Sixteen columns at a time: the pointer's square in the middle of a row is found with
    // a third of the comparisons.
    if (width % 16 == 0) {
        auto differ = [&](int x) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + x));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) ^ 0xFFFFu;
        };
        int x = 0;
        unsigned d = 0;
        for (; x < width; x += 16)
            if ((d = differ(x)) != 0) break;
        if (x == width) return {};
        const int first = x + std::countr_zero(d);
        for (x = width - 16;; x -= 16)
            if ((d = differ(x)) != 0) return {first, x + 16 - std::countl_zero(d << 16)};
    }
#endif
    const int whole = width & ~7; // the columns compared a word at a time
    int first = -1;
    for (int x = 0; x < whole; x += 8) {
        if (std::uint64_t d = load8(now + x) ^ load8(before + x)) {
            first = x + first_byte(d);
            break;
        }
    }
    for (int x = whole; first < 0 && x < width; ++x)
        if (now[x] != before[x]) first = x;
    if (first < 0) return {};
    // Something differs, so the search from the right ends at `first` at the latest.
    for (int x = width - 1; x >= whole; --x)
        if (now[x] != before[x]) return {first, x + 1};
    for (int x = whole - 8;; x -= 8)
        if (std::uint64_t d = load8(now + x) ^ load8(before + x))
            return {first, x + last_byte(d) + 1};
}

void color_set::add(const std::uint8_t* pixels, int count) {
    // In four registers rather than through memory: a run of one color would otherwise make
    // each pixel wait for the store of the one before.
    std::uint64_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned v = pixels[i];
        const std::uint64_t bit = std::uint64_t{1} << (v & 63);
        w0 |= v < 64 ? bit : 0;
        w1 |= (v >> 6) == 1 ? bit : 0;
        w2 |= (v >> 6) == 2 ? bit : 0;
        w3 |= v >= 192 ? bit : 0;
    }
    words[0] |= w0, words[1] |= w1, words[2] |= w2, words[3] |= w3;
}

void expand_row(const std::uint8_t* row, int first, int last, const std::uint32_t* colors,
                int scale, std::uint32_t* out, int rows, std::ptrdiff_t pitch) {
    switch (scale) {
    case 1: expand_fixed<1>(row, first, last, colors, out, rows, pitch); break;
    case 2: expand_fixed<2>(row, first, last, colors, out, rows, pitch); break;
    case 3: expand_fixed<3>(row, first, last, colors, out, rows, pitch); break;
    case 4: expand_fixed<4>(row, first, last, colors, out, rows, pitch); break;
    case 5: expand_fixed<5>(row, first, last, colors, out, rows, pitch); break;
    case 6: expand_fixed<6>(row, first, last, colors, out, rows, pitch); break;
    default: // only on screens over 1920 x 1200
        for (int r = 0; r < rows; ++r, out += pitch)
            for (int x = first; x < last; ++x)
                std::fill_n(out + (x - first) * scale, scale, colors[row[x]]);
        break;
    }
}

//------------------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------------------
bool display_missing(const char* driver, const char* requested) {
    if (requested && *requested) return false;
    if (!driver) return true;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

} // namespace sdl_host
