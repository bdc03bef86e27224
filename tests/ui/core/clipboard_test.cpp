/*
 * Checks that clipboard text survives a round trip, empty text included, and that a backend can be
 * swapped in and out.
 */
#include "ui/core/clipboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/core/in_memory_clipboard.h"

namespace qm {
namespace {

// Text with characters above U+FFFF, a line break and non-Latin letters.
const std::wstring kText = L"\U0001D11E clef \u2603 snow\nsecond line \u00e9";

TEST(ClipboardTest, WithoutADisplayTheTextStaysInThisProcess) {
    EXPECT_TRUE(setClipboardText(kText));
    EXPECT_EQ(getClipboardText(), kText);
    EXPECT_TRUE(setClipboardText(L""));
    EXPECT_EQ(getClipboardText(), L"");
}

TEST(ClipboardTest, InjectedBackendIsUsedUntilRemoved) {
    // This text goes to the backend in place before the swap. Finding it again at the end shows
    // that the injected one took the later write alone.
    setClipboardText(L"kept");
    auto injected = std::make_shared<InMemoryClipboard>();
    const auto previous = setClipboardBackend(injected);
    EXPECT_TRUE(setClipboardText(L"injected"));
    EXPECT_EQ(injected->text(), L"injected");
    setClipboardBackend(previous);
    EXPECT_EQ(getClipboardText(), L"kept");
}

}  // namespace
}  // namespace qm
