// Edit boxes in a UI, laid out with the fixed-advance face (every character 5 wide at size 10, line
// height 15), with the clock and the clipboard held by the test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "ui/core/clipboard.h"
#include "sdk/src/common/util/clock.h"
#include "ui/core/fonts.h"
#include "ui/core/in_memory_clipboard.h"
#include "ui/core/key_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/widgets/edit_box.h"
#include "ui/widgets/label.h"

namespace qm::testing {

class EditBoxTest : public ::testing::Test {
  protected:
    static constexpr float kAdvance = 5;
    static constexpr float kLineHeight = 15;

    static std::int64_t& now() {
        static std::int64_t value = 0;
        return value;
    }
    static std::int64_t fakeNow() { return now(); }

    void SetUp() override {
        Fonts::insert(L"Fixed", gfx::FontStyle{}, std::make_shared<gfx::FixedTypeface>());
        now() = 1'000'000;
        setCurrentTimeMillisSource(&EditBoxTest::fakeNow);
        previousClipboard = setClipboardBackend(clipboard);
        ui->root()->setFixedSize(400, 300);
        ui->root()->setTabScope(true);
        styleFixed(*ui->root());
    }
    void TearDown() override {
        setClipboardBackend(previousClipboard);
        setCurrentTimeMillisSource(nullptr);
        ui.reset();
        Fonts::freeAll();
    }

    static void styleFixed(UIComponent& component) {
        component.setStyle<styles::TextTypeFace>(L"Fixed");
        component.setStyle<styles::TextSize>(10);
        component.setStyle<styles::TextLineHeight>(kLineHeight);
        component.setStyle<styles::TextBaseLine>(12);
        component.setStyle<styles::TextCapLine>(4);
        component.setStyle<styles::TextColor>(0xFF102030);
    }

    // A box of 200 x 15 at (10, 10) holding text, laid out.
    boost::shared_ptr<EditBox> addBox(const std::wstring& text = {}) {
        auto box = boost::make_shared<EditBox>();
        box->anchorTopLeft(10, 10);
        box->setFixedSize(200, kLineHeight);
        ui->root()->addChild(box);
        box->setText(text);
        settle();
        return box;
    }

    void settle() { ui->processPendingUpdates(); }
    // One frame: the ticks that were asked for.
    void frame() {
        settle();
        ui->frame(0.016f);
        settle();
    }
    void advance(std::int64_t ms) { now() += ms; }

    // Presses a key; true when a component handled it (an unhandled Tab still moves the focus).
    bool key(std::int32_t code, std::uint32_t modifiers = 0) {
        bool unhandled = false;
        const auto token = boost::make_shared<const int>(0);
        ui->unhandledKey[KeyEvent::kKeyDown].connect(token, [&](KeyEvent&) { unhandled = true; });
        ui->dispatchModifiers(KeyModifiers(modifiers));
        ui->dispatchKeyDown(code);
        ui->dispatchKeyUp(code);
        ui->dispatchModifiers(KeyModifiers());
        settle();
        return !unhandled;
    }
    void type(const std::wstring& text) {
        for (const wchar_t c : text) {
            ui->dispatchText(std::int32_t(c));
        }
        settle();
    }

    // A window x that the label maps to the caret before character i of a box at x 10 (its
    // character lookup leans towards the earlier character).
    static float atCharacter(int i) { return 10 + float(i) * kAdvance + 2; }

    static void select(EditBox& box, std::int32_t anchor, std::int32_t caret) {
        box.moveCaret(anchor, false);
        box.moveCaret(caret, true);
    }

    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    std::shared_ptr<InMemoryClipboard> clipboard = std::make_shared<InMemoryClipboard>();
    std::shared_ptr<ClipboardBackend> previousClipboard;
};

}  // namespace qm::testing
