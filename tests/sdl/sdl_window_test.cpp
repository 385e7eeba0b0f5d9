// The desktop backend with a window, under SDL's dummy video driver (no display needed):
// what reaches the window's pixels, which frames are converted, the retrace waits, and host
// events arriving as getch codes and mouse driver readings.
#include "platform/common/machine.h"

#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        // Asked for by name, so the backend accepts a driver that shows nothing.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        machine::reset();
        dos::_setvideomode(dos::mode_320x200x256);
        ASSERT_NE(sdl_host::window(), nullptr);
        frame.assign(dos::video_size, 0);
    }
    void TearDown() override { dos::_setvideomode(dos::mode_default); }

    SDL_Surface* surface() { return SDL_GetWindowSurface(sdl_host::window()); }

    // The window's pixel at (x, y) as 8-bit red, green, blue.
    SDL_Color pixel(int x, int y) {
        SDL_Surface* s = surface();
        const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch +
                        x * s->format->BytesPerPixel;
        std::uint32_t value = 0;
        std::memcpy(&value, p, s->format->BytesPerPixel);
        SDL_Color c{};
        SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
        return c;
    }

    // Every window pixel of picture pixel (x, y) shows DAC entry `index`.
    void expect_picture_pixel(int x, int y, int index) {
        sdl_host::viewport v = sdl_host::current_viewport();
        for (int dy = 0; dy < v.scale; ++dy) {
            for (int dx = 0; dx < v.scale; ++dx) {
                SDL_Color c = pixel(v.x + x * v.scale + dx, v.y + y * v.scale + dy);
                EXPECT_EQ(c.r, dos::dac_to_8bit(machine::dac[index * 3])) << x << ", " << y;
                EXPECT_EQ(c.g, dos::dac_to_8bit(machine::dac[index * 3 + 1])) << x << ", " << y;
                EXPECT_EQ(c.b, dos::dac_to_8bit(machine::dac[index * 3 + 2])) << x << ", " << y;
            }
        }
    }

    void put(int x, int y, std::uint8_t color) { frame[y * 320 + x] = color; }

    // How many window pixels of the picture differ from `frame` seen through the DAC.
    int pixels_off_the_frame() {
        sdl_host::viewport v = sdl_host::current_viewport();
        int off = 0;
        for (int y = 0; y < 200 * v.scale; ++y) {
            for (int x = 0; x < 320 * v.scale; ++x) {
                const int index = frame[y / v.scale * 320 + x / v.scale];
                const std::uint8_t* rgb = machine::dac + index * 3;
                SDL_Color c = pixel(v.x + x, v.y + y);
                if (c.r != dos::dac_to_8bit(rgb[0]) || c.g != dos::dac_to_8bit(rgb[1]) ||
                    c.b != dos::dac_to_8bit(rgb[2]))
                    ++off;
            }
        }
        return off;
    }

    static void push(const SDL_Event& e) {
        SDL_Event copy = e;
        ASSERT_EQ(SDL_PushEvent(&copy), 1);
    }
    static void push_key(SDL_Keycode key, std::uint16_t mod) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(sdl_host::window());
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        push(e);
    }
    static void push_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(sdl_host::window());
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        push(e);
    }
    static void push_motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(sdl_host::window());
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    }
    static void push_button(bool down, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(sdl_host::window());
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }

    static std::vector<int> keys() {
        std::vector<int> codes;
        while (dos::kbhit()) codes.push_back(dos::getch());
        return codes;
    }

    static dos::mouse_regs read_mouse() {
        dos::mouse_regs in{3, 0, 0, 0, 0}, out{};
        dos::int33(in, out);
        return out;
    }

    // Resizes the window and lets the backend see the new size.
    void resize(int w, int h) {
        SDL_SetWindowSize(sdl_host::window(), w, h);
        dos::present_frame(frame.data());
        ASSERT_EQ(surface()->w, w);
        ASSERT_EQ(surface()->h, h);
    }

    std::vector<std::uint8_t> frame;
};

TEST_F(Window, OpensAtTheLargestScaleOfTheDesktopAndClosesOnModeMinusOne) {
    SDL_Rect desktop{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &desktop), 0);
    int scale = sdl_host::choose_scale(desktop.w, desktop.h);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_host::window(), &w, &h);
    EXPECT_EQ(w, 320 * scale);
    EXPECT_EQ(h, 200 * scale);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl_host::window()), "Tile Editor");
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_host::window()) & SDL_WINDOW_RESIZABLE);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION), "0");

    dos::_setvideomode(dos::mode_default);
    EXPECT_EQ(sdl_host::window(), nullptr);
    dos::_setvideomode(dos::mode_320x200x256); // and it comes back
    EXPECT_NE(sdl_host::window(), nullptr);
}

TEST_F(Window, PresentShowsVideoMemoryThroughTheDac) {
    put(0, 0, 4);      // red
    put(319, 0, 9);    // light blue
    put(0, 199, 14);   // yellow
    put(319, 199, 15); // white
    put(100, 50, 40);
    dos::present_frame(frame.data());
    expect_picture_pixel(0, 0, 4);
    expect_picture_pixel(319, 0, 9);
    expect_picture_pixel(0, 199, 14);
    expect_picture_pixel(319, 199, 15);
    expect_picture_pixel(100, 50, 40);
    expect_picture_pixel(101, 50, 0);

    std::vector<std::uint8_t> captured(dos::video_size, 1);
    dos::capture_frame(captured.data());
    EXPECT_EQ(captured, frame);
}

TEST_F(Window, ColorsAreTheDacComponentsExpandedToEightBits) {
    const std::uint8_t rgb[] = {0, 1, 63, 32, 31, 62};
    dos::dac_write_block(200, 2, rgb);
    put(10, 10, 200);
    put(11, 10, 201);
    dos::present_frame(frame.data());
    EXPECT_EQ(pixel(sdl_host::current_viewport().x + 10 * sdl_host::current_viewport().scale,
                    sdl_host::current_viewport().y + 10 * sdl_host::current_viewport().scale)
                  .b,
              255);
    expect_picture_pixel(10, 10, 200);
    expect_picture_pixel(11, 10, 201);
    EXPECT_EQ(dos::dac_to_8bit(1), 4);
    EXPECT_EQ(dos::dac_to_8bit(32), 130);
}

TEST_F(Window, OnlyChangedRowsAreConvertedAndAnUnchangedFrameIsNotShown) {
    dos::present_frame(frame.data());
    sdl_host::backend_stats before = sdl_host::stats();

    dos::present_frame(frame.data()); // nothing changed
    EXPECT_EQ(sdl_host::stats().frames_shown, before.frames_shown);
    EXPECT_EQ(sdl_host::stats().rows_converted, before.rows_converted);

    put(5, 7, 12);
    put(6, 7, 12);
    put(0, 150, 3);
    dos::present_frame(frame.data());
    EXPECT_EQ(sdl_host::stats().frames_shown, before.frames_shown + 1);
    EXPECT_EQ(sdl_host::stats().rows_converted, before.rows_converted + 2);
    expect_picture_pixel(5, 7, 12);
    expect_picture_pixel(0, 150, 3);
    expect_picture_pixel(0, 149, 0);
}

TEST_F(Window, ADacChangeRedrawsTheRowsThatShowAChangedColor) {
    put(20, 20, 77);
    put(40, 30, 78);
    dos::present_frame(frame.data());
    sdl_host::backend_stats before = sdl_host::stats();

    const std::uint8_t red[] = {63, 0, 0};
    dos::dac_write_block(77, 1, red);
    dos::present_frame(frame.data());
    EXPECT_EQ(sdl_host::stats().frames_shown, before.frames_shown + 1);
    EXPECT_EQ(sdl_host::stats().rows_converted, before.rows_converted + 1); // row 20 only
    expect_picture_pixel(20, 20, 77);
    SDL_Color c = pixel(sdl_host::current_viewport().x + 20 * sdl_host::current_viewport().scale,
                        sdl_host::current_viewport().y + 20 * sdl_host::current_viewport().scale);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);
    expect_picture_pixel(40, 30, 78);

    // Writing the same colors again is no change.
    dos::dac_write_block(77, 1, red);
    dos::present_frame(frame.data());
    EXPECT_EQ(sdl_host::stats().frames_shown, before.frames_shown + 1);

    // Two colors at once, and a pixel drawn in the same pass.
    const std::uint8_t two[] = {0, 63, 0, 0, 0, 63};
    dos::dac_write_block(77, 2, two);
    put(0, 100, 5);
    dos::present_frame(frame.data());
    EXPECT_EQ(sdl_host::stats().rows_converted, before.rows_converted + 4);
    expect_picture_pixel(20, 20, 77);
    expect_picture_pixel(40, 30, 78);
    expect_picture_pixel(0, 100, 5);

    // Color 0 is in every row.
    const std::uint8_t gray[] = {20, 20, 20};
    dos::dac_write_block(0, 1, gray);
    dos::present_frame(frame.data());
    EXPECT_EQ(sdl_host::stats().rows_converted, before.rows_converted + 204);
    expect_picture_pixel(319, 199, 0);
}

TEST_F(Window, PartlyChangedRowsAndColorsDrawnOverStayExact) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) put(x, y, static_cast<std::uint8_t>(x / 4 + y * 3));
    dos::present_frame(frame.data());
    ASSERT_EQ(pixels_off_the_frame(), 0);

    // A 16 x 16 square moving by a few columns each frame, as the pointer does, some of its
    // rows starting or ending inside an 8-byte word of the row.
    for (int step = 0; step < 6; ++step) {
        for (int y = 60; y < 76; ++y)
            for (int x = 97 + step * 3; x < 113 + step * 3; ++x) put(x, y, 250);
        dos::present_frame(frame.data());
        ASSERT_EQ(pixels_off_the_frame(), 0) << "step " << step;
        for (int y = 60; y < 76; ++y)
            for (int x = 97 + step * 3; x < 113 + step * 3; ++x)
                put(x, y, static_cast<std::uint8_t>(x / 4 + y * 3));
    }
    dos::present_frame(frame.data());
    ASSERT_EQ(pixels_off_the_frame(), 0);

    // DAC changes after the square left: every row that shows the color, and only those,
    // shows its new value, whether the row's last change was a part of it or all of it.
    const std::uint8_t colors[] = {63, 0, 0, 0, 63, 0, 0, 0, 63};
    dos::dac_write_block(250, 1, colors);
    dos::present_frame(frame.data());
    EXPECT_EQ(pixels_off_the_frame(), 0);
    dos::dac_write_block(30, 1, colors + 3);
    dos::present_frame(frame.data());
    EXPECT_EQ(pixels_off_the_frame(), 0);

    // Drawn in a changed color, in the present that changes it, then changed again: the
    // row's few changed columns count among the colors it shows.
    put(5, 199, 250);
    dos::dac_write_block(250, 1, colors + 6);
    dos::present_frame(frame.data());
    EXPECT_EQ(pixels_off_the_frame(), 0);
    dos::dac_write_block(250, 1, colors + 3);
    dos::present_frame(frame.data());
    EXPECT_EQ(pixels_off_the_frame(), 0);
    expect_picture_pixel(5, 199, 250);
}

TEST_F(Window, AResizedWindowLetterboxesThePictureSharply) {
    frame.assign(dos::video_size, 15); // white picture, black bars
    resize(1000, 700);
    sdl_host::viewport v = sdl_host::current_viewport();
    EXPECT_EQ(v.scale, 3);
    EXPECT_EQ(v.x, 20);
    EXPECT_EQ(v.y, 50);
    expect_picture_pixel(0, 0, 15);
    expect_picture_pixel(319, 199, 15);
    for (auto [x, y] :
         {std::pair{0, 0}, {19, 350}, {980, 350}, {999, 699}, {500, 49}, {500, 650}}) {
        SDL_Color c = pixel(x, y);
        EXPECT_EQ(c.r + c.g + c.b, 0) << "bar at " << x << ", " << y;
    }

    // Smaller again: scale 2 and bars of another size; nothing of the old picture stays.
    resize(700, 450);
    v = sdl_host::current_viewport();
    EXPECT_EQ(v.scale, 2);
    EXPECT_EQ(v.x, 30);
    EXPECT_EQ(v.y, 25);
    expect_picture_pixel(319, 199, 15);
    SDL_Color c = pixel(29, 24);
    EXPECT_EQ(c.r + c.g + c.b, 0);
    c = pixel(670, 425);
    EXPECT_EQ(c.r + c.g + c.b, 0);
}

TEST_F(Window, PointerPositionsMapThroughScaleAndBars) {
    resize(1000, 700); // scale 3 at (20, 50)
    struct row {
        int x, y, hx, dy;
    };
    const row rows[] = {
        {20, 50, 0, 0}, {23, 53, 2, 1},       {979, 649, 639, 199},
        {5, 5, 0, 0},   {995, 690, 639, 199}, {500, 350, 320, 100},
    };
    for (const row& r : rows) {
        push_motion(r.x, r.y);
        dos::mouse_regs out = read_mouse();
        EXPECT_EQ(out.cx, r.hx) << r.x << ", " << r.y;
        EXPECT_EQ(out.dx, r.dy) << r.x << ", " << r.y;
    }
}

TEST_F(Window, AClickBetweenTwoReadsStillCounts) {
    push_button(true, SDL_BUTTON_LEFT, 100, 100);
    push_button(false, SDL_BUTTON_LEFT, 100, 100);
    push_button(true, SDL_BUTTON_RIGHT, 100, 100);
    EXPECT_EQ(read_mouse().bx, 3); // left latched, right held
    // The left one lasts as an ordinary click does: two reads and short_press_ms.
    EXPECT_EQ(read_mouse().bx & 2, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(machine::short_press_ms));
    EXPECT_EQ(read_mouse().bx, 2);
    push_button(true, SDL_BUTTON_MIDDLE, 100, 100);
    push_button(false, SDL_BUTTON_MIDDLE, 100, 100);
    EXPECT_EQ(read_mouse().bx, 6); // middle latched, right still held
    EXPECT_EQ(read_mouse().bx & 2, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(machine::short_press_ms));
    EXPECT_EQ(read_mouse().bx, 2);
    push_button(false, SDL_BUTTON_RIGHT, 100, 100);
    EXPECT_EQ(read_mouse().bx, 0);
}

TEST_F(Window, KeysArriveAsGetchCodes) {
    push_key(SDLK_UP, KMOD_NONE);
    push_key(SDLK_COMMA, KMOD_LSHIFT);
    push_text("<");
    push_key(SDLK_EQUALS, KMOD_LSHIFT);
    push_text("+");
    push_key(SDLK_a, KMOD_LALT);
    push_text("a"); // the text Alt+a also produces
    push_key(SDLK_c, KMOD_LCTRL);
    push_key(SDLK_F10, KMOD_NONE);
    push_key(SDLK_ESCAPE, KMOD_NONE);
    EXPECT_EQ(keys(), (std::vector<int>{0, 0x48, '<', '+', 3, 0, 0x44, 27}));
}

TEST_F(Window, AltEnterTogglesFullscreenUnseenByTheProgram) {
    push_key(SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl_host::window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    dos::present_frame(frame.data());
    // The picture follows the new size of the window.
    SDL_Surface* s = surface();
    sdl_host::viewport v = sdl_host::current_viewport();
    EXPECT_EQ(v.scale, sdl_host::choose_scale(s->w, s->h));
    EXPECT_EQ(v.x, (s->w - 320 * v.scale) / 2);

    push_key(SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(dos::kbhit(), 0);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl_host::window()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST_F(Window, ClosingTheWindowIsEsc) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
    EXPECT_EQ(keys(), std::vector<int>{27});
}

TEST_F(Window, GetchWaitsForTheNextKey) {
    push_text("q");
    EXPECT_EQ(dos::getch(), 'q');
    push_key(SDLK_DELETE, KMOD_NONE);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x53);
}

TEST_F(Window, EachPresentTakesAPeriodOfItsOwn) {
    dos::present_frame(frame.data());
    std::uint64_t first = sdl_host::stats().last_period;
    dos::present_frame(frame.data());
    std::uint64_t second = sdl_host::stats().last_period;
    dos::present_frame(frame.data());
    std::uint64_t third = sdl_host::stats().last_period;
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
}

// The palette upload's two waits: while the retrace is on, then until it comes.
int upload_wait() {
    int reads = 0;
    dos::_disable();
    while (dos::inp(dos::input_status_port) & dos::retrace_bit) ++reads;
    ++reads;
    while (!(dos::inp(dos::input_status_port) & dos::retrace_bit)) ++reads;
    ++reads;
    dos::_enable();
    return reads;
}

TEST_F(Window, RetraceWaitsEndWithoutSpinning) {
    // A read that would repeat the previous one sleeps to the next edge instead, so each
    // wait ends after a read or two, however long the retrace is apart.
    for (int upload = 0; upload < 5; ++upload) EXPECT_LE(upload_wait(), 6) << upload;
    EXPECT_EQ(dos::inp(0x60), 0xFF); // nothing else is behind the ports
}

TEST(NoWindow, RetraceWaitsEndAndPresentsPaceWithoutAWindow) {
    // Before the mode is set, and with no display at all, the beam still comes.
    machine::reset();
    EXPECT_LE(upload_wait(), 6);
    std::vector<std::uint8_t> frame(dos::video_size, 0);
    dos::present_frame(frame.data());
    std::uint64_t first = sdl_host::stats().last_period;
    dos::present_frame(frame.data());
    EXPECT_GT(sdl_host::stats().last_period, first);
    EXPECT_EQ(sdl_host::window(), nullptr);
}

TEST(SystemServices, ClockConsoleAndAllocation) {
    dos::timeb t{};
    dos::ftime(&t);
    std::int32_t seconds = dos::time(nullptr);
    EXPECT_LE(t.millitm, 999);
    EXPECT_GE(seconds, t.time);
    EXPECT_LE(seconds - t.time, 1);
    EXPECT_GT(t.time, 1'700'000'000); // a real calendar time, not a clock since boot

    auto* block = static_cast<std::uint8_t*>(dos::halloc(65536, 4));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < 65536 * 4; i += 4093) EXPECT_EQ(block[i], 0);
    dos::hfree(block);
    dos::hfree(nullptr);
    EXPECT_EQ(dos::halloc(-1, 16), nullptr);
    EXPECT_EQ(dos::halloc(0, 16), nullptr);
    EXPECT_EQ(dos::halloc(std::numeric_limits<long>::max(), 1u << 20), nullptr); // no overflow

    testing::internal::CaptureStdout();
    int n = dos::printf("%s %d\n", "error allocating font", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error allocating font 7\n");
    EXPECT_EQ(n, 24);
}

} // namespace
