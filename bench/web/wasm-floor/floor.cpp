// The WebAssembly floor of the page's first frame: the smallest Emscripten program that
// shows a 320 x 200 picture of many colors, drawn by main as soon as the program runs.
#include <emscripten.h>

#include <array>
#include <cstdint>

namespace {

constexpr int width = 320, height = 200;
std::array<std::uint32_t, width * height> pixels;

} // namespace

// RGBA bytes onto the page's canvas.
EM_JS(void, show_pixels, (const std::uint32_t* rgba), {
    const context = document.getElementById('screen').getContext('2d', {alpha : false});
    const picture = context.createImageData(320, 200);
    picture.data.set(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
    context.putImageData(picture, 0, 0);
});

int main() {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] =
                0xFF000000u | static_cast<std::uint32_t>((x ^ y) & 0xFF) * 0x010101u;
    show_pixels(pixels.data());
    return 0;
}
