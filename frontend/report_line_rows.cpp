#include "frontend/report_line_rows.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"
#include "ui/widgets/label.h"
#include "ui/widgets/wrapped_label_height.h"

namespace qm {

namespace {

// UTF-8 widened a piece at a time: a line of hundreds of thousands of characters is measured without
// a wide copy of it.
constexpr std::size_t kPieceBytes = 1024;

// Appends the next piece of `rest` to `into`, cut between characters, and drops it from `rest`.
bool widenPiece(std::string_view& rest, std::wstring& into) {
    if (rest.empty())
        return false;
    std::size_t cut = std::min(kPieceBytes, rest.size());
    while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
        ++cut;
    const std::string_view piece = rest.substr(0, cut);
    rest.remove_prefix(cut);
    const std::size_t from = into.size();
    for (const char byte : piece) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            into.resize(from);
            into += utf8ToWide(piece);
            return true;
        }
        into.push_back(wchar_t(byte));
    }
    return true;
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
    if (!height_->countsInPieces()) {
        // Styles that only a laid-out label can measure.
        for (std::size_t i = 0; i < starts_.size(); ++i)
            heights[i] = height_->height(line(i), width);
        return;
    }
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        std::string_view rest = utf8Line(i);
        heights[i] = height_->height([&rest](std::wstring& into) { return widenPiece(rest, into); }, width);
    }
}

}  // namespace qm
