#include "platform/linux/window/sdl_clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "ui/core/clipboard.h"

namespace qm {
namespace {

// Text with characters above U+FFFF, a line break and non-Latin letters.
const std::wstring kText = L"\U0001D11E clef \u2603 snow\nsecond line \u00e9";

TEST(ClipboardTest, WhileSdlVideoRunsTheTextGoesThroughSdl) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const auto previous = setClipboardBackend(std::make_shared<SdlClipboard>());
    setClipboardText(L"before");
    // SDL's dummy driver keeps the clipboard inside SDL, so no display is needed to cross the
    // UTF-8 boundary for real.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setClipboardBackend(previous);
        GTEST_SKIP() << "SDL video unavailable: " << SDL_GetError();
    }
    EXPECT_TRUE(setClipboardText(kText));
    char* raw = SDL_GetClipboardText();
    EXPECT_STREQ(raw, "\xF0\x9D\x84\x9E clef \xE2\x98\x83 snow\nsecond line \xC3\xA9");
    SDL_free(raw);
    EXPECT_EQ(getClipboardText(), kText);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    EXPECT_EQ(getClipboardText(), L"before");
    setClipboardBackend(previous);
}

}  // namespace
}  // namespace qm
