#include "frontend/report_line_rows.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"
#include "ui/widgets/label.h"
#include "ui/widgets/wrapped_label_height.h"

namespace qm {

namespace {

// Widens into `into`, byte by byte while the text is ASCII, as most of a log is.
void widen(std::string_view utf8, std::wstring& into) {
    into.clear();
    for (const char byte : utf8) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            into = utf8ToWide(utf8);
            return;
        }
        into.push_back(wchar_t(byte));
    }
}

}  // namespace

ReportLineRows::ReportLineRows(std::shared_ptr<const std::string> report) : report_(std::move(report)) {
    // One offset per line, which grows with the text: reserved at the exact count, not doubled.
    const std::string_view text = std::string_view(*report_).substr(0, kMaxIndexed);
    starts_.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    starts_.push_back(0);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        starts_.push_back(Offset(at + 1));
    }
}

ReportLineRows::~ReportLineRows() = default;

boost::shared_ptr<Label> ReportLineRows::makeLabel() {
    const auto label = boost::make_shared<Label>();
    label->setPadding(0, 65, 0, 65);
    label->setHorizontalAlignment(UIComponent::kAlignFill);
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    // Brackets in a log are text, not mark-up.
    label->setMarkupEnabled(false);
    label->setCached(false);
    return label;
}

std::string_view ReportLineRows::utf8Line(std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t end =
        index + 1 < starts_.size() ? starts_[index + 1] - 1 : std::min(report_->size(), kMaxIndexed);
    return withoutCarriageReturn(std::string_view(*report_).substr(start, end - start));
}

std::wstring ReportLineRows::line(std::size_t index) const {
    return utf8ToWide(utf8Line(index));
}

UIComponent::Ptr ReportLineRows::build(std::size_t index) {
    const auto label = makeLabel();
    label->setText(line(index));
    return label;
}

void ReportLineRows::measure(LazyLineList& list, float width, std::vector<float>& heights) {
    if (!probe_) {
        probe_ = makeLabel();
        probe_->setVisibility(UIComponent::kCollapsed);
        list.addChild(probe_);
        height_ = std::make_unique<WrappedLabelHeight>(*probe_);
    }
    height_->refresh();
    if (!height_->hasRoom(width)) {
        std::fill(heights.begin(), heights.end(), height_->height(L"", width));
        return;
    }
    std::wstring wide;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        widen(utf8Line(i), wide);
        heights[i] = height_->height(wide, width);
    }
}

}  // namespace qm
