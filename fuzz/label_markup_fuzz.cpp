// Fuzz harness of the label's mark-up and layout: the input is the text (one character per byte,
// byte 0x7F standing for the mark-up escape, after four bytes that choose the modes and the width),
// laid out with the fixed-advance face at widths taken from the input.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>

#include "ui/core/fonts.h"
#include "ui/core/style_tags.h"
#include "ui/gfx/fixed_typeface.h"
#include "ui/widgets/label.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check(const qm::Label& label) {
    const auto length = std::int64_t(label.displayText().size());
    const auto inside = [&](const auto& span) {
        return span.start >= 0 && span.length >= 0 && span.start + span.length <= length;
    };
    for (const qm::LabelLine& paragraph : label.paragraphs()) {
        for (const qm::LabelSpan& span : paragraph.spans) {
            require(inside(span));
        }
    }
    for (const qm::LabelLine& line : label.lines()) {
        require(line.start >= 0 && line.start + line.count <= length);
        for (const qm::LabelRun& run : line.runs) {
            require(inside(run));
            require(run.spanIndex >= 0 && std::size_t(run.spanIndex) < line.spans.size());
            require(std::isfinite(run.box.left) && std::isfinite(run.box.top) &&
                    std::isfinite(run.box.right) && std::isfinite(run.box.bottom));
        }
    }
    require(std::isfinite(label.textWidth()) && std::isfinite(label.textHeight()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool fontReady = [] {
        qm::Fonts::insert(L"Fixed", {}, std::make_shared<qm::gfx::FixedTypeface>());
        return true;
    }();
    (void)fontReady;
    if (size < 4) {
        return 0;
    }
    std::wstring text(data + 4, data + size);
    for (wchar_t& c : text) {
        c = c == 0x7F ? qm::kMarkupEscape : c;
    }
    auto label = boost::make_shared<qm::Label>();
    label->setStyle<qm::styles::TextTypeFace>(L"Fixed");
    label->setStyle<qm::styles::TextSize>(10);
    label->setStyle<qm::styles::TextCase>(data[0] & 3);
    label->setMarkupEnabled((data[0] & 4) == 0);
    label->setVertical((data[0] & 8) != 0);
    label->setTextAlignment(data[1] & 3);
    label->setWrapMode((data[1] >> 2) % 3);
    label->setText(text);
    // A few widths from the input: narrower than a character, a few characters, wide.
    for (const float width : {float(data[2]) / 16, float(data[2]), float(data[3]) * 4}) {
        label->setSize(width, width);
        label->rebuildParagraphs();
        check(*label);
        label->characterAtPoint(width / 2, float(data[3]));
        label->characterPosition(int(data[3]) - 8);
    }
    return 0;
}
