/*
 * Checks on the dummy driver that acquiring video leaves the screen saver enabled, which SDL
 * disables by default.
 */
#include "platform/linux/window/sdl_video.h"

#include <cstdlib>

#include <SDL.h>

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SdlVideo, LeavesTheScreenSaverAlone) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto const video = SdlVideo::acquire();
    EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE);
}

}  // namespace
}  // namespace qm
