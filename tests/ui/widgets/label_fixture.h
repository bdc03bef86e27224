// Labels laid out with the fixed-advance face: at size 10 every character advances 5 and its ink
// box runs from 0 to 5, so positions are exact. Line height 15, base line 12, cap line 4.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/widgets/label.h"

namespace qm::testing {

class FixedFontLabelTest : public ::testing::Test {
  protected:
    static constexpr float kAdvance = 5;

    void SetUp() override {
        Fonts::insert(L"Fixed", gfx::FontStyle{}, std::make_shared<gfx::FixedTypeface>());
    }
    void TearDown() override { Fonts::freeAll(); }

    static boost::shared_ptr<Label> makeLabel(const std::wstring& text) {
        auto label = boost::make_shared<Label>();
        label->setStyle<styles::TextTypeFace>(L"Fixed");
        label->setStyle<styles::TextSize>(10);
        label->setStyle<styles::TextLineHeight>(15);
        label->setStyle<styles::TextBaseLine>(12);
        label->setStyle<styles::TextCapLine>(4);
        label->setText(text);
        return label;
    }

    // Runs the label's change processing until nothing is pending (bounded).
    static void settle(Label& label) {
        for (int i = 0; i < 10 && label.hasPendingChanges(); ++i) {
            label.processChanges();
        }
        ASSERT_FALSE(label.hasPendingChanges());
    }
};

}  // namespace qm::testing
