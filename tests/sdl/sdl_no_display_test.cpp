// The desktop program on X11 or Wayland without a display: it ends with a message instead of
// running where nobody can see it. (Windows always has a display.)
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(NoDisplay, ExitsWithAMessageInsteadOfRunningInvisibly) {
    EXPECT_EXIT(
        {
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
            dos::_setvideomode(dos::mode_320x200x256);
            std::exit(0); // a window opened: not what this test is about
        },
        ::testing::ExitedWithCode(1), "display");
}

} // namespace
