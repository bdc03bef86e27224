/*
 * Splits notes into lines once, at construction, then serves each line on demand, as a built row
 * or as a height. The constructor records where the lines begin, and line() cuts a line out of the
 * shared text by those offsets. Both build() and measure() go through line() and isBullet(), so
 * they agree on a row's text and kind. Heights come from collapsed labels made by the same helpers
 * as the visible ones, so a change to a row's layout in build() has to be matched in measure().
 */
#include "frontend/note_line_rows.h"

#include <algorithm>
#include <utility>

#include <boost/make_shared.hpp>

#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/wrapped_label_height.h"

namespace qm {

namespace {

constexpr std::string_view kBullet = "* ";
// The dot's place in a bullet row, and where the row's text starts.
constexpr float kDotSize = 5;
constexpr float kDotInset = 8;
constexpr float kBulletTextInset = 20;

boost::shared_ptr<Label> paragraphLabel() {
    const auto label = NoteLineRows::wrappedLabel();
    label->setHorizontalAlignment(UIComponent::kAlignFill);
    return label;
}

boost::shared_ptr<Label> bulletLabel() {
    const auto label = NoteLineRows::wrappedLabel();
    label->anchorLeftRight(kBulletTextInset, 0);
    return label;
}

// substr() shortens the count at the end of the line, so a line of fewer than two characters
// compares unequal instead of throwing: "*" is a paragraph, "* " a bullet with empty text.
bool isBullet(std::string_view line) {
    return line.substr(0, kBullet.size()) == kBullet;
}

boost::shared_ptr<Label> collapsedProbe(LazyLineList& list, boost::shared_ptr<Label> label) {
    label->setVisibility(UIComponent::kCollapsed);
    list.addChild(label);
    return label;
}

}  // namespace

boost::shared_ptr<Label> NoteLineRows::wrappedLabel() {
    const auto label = boost::make_shared<Label>();
    label->setTextAlignment(Label::kAlignTextStart);
    label->setWrapMode(Label::kWrapWord);
    return label;
}

NoteLineRows::NoteLineRows(SharedUtf8Text notes) : notes_(std::move(notes)) {
    const std::string& text = notes_.str();
    // "a\nb\n" gives the starts 0 and 2; begin then equals the size, 4, and the loop ends. A blank
    // line is a row of its own: "a\n\nb" gives 0, 2 and 3. Empty notes give no starts.
    for (std::size_t begin = 0; begin < text.size();) {
        starts_.push_back(begin);
        const std::size_t feed = text.find('\n', begin);
        begin = feed == std::string::npos ? text.size() : feed + 1;
    }
}

// Defined here, where WrappedLabelHeight is complete; the header only declares it, and unique_ptr
// needs the whole type to delete it.
NoteLineRows::~NoteLineRows() = default;

// The index must be below count(). Before the last line, end is the place of the line feed, so the
// feed is already left out. The test end > start matters for a blank line: without it the feed
// before the line would be taken off a length of 0, which would wrap around.
std::string_view NoteLineRows::line(std::size_t index) const {
    const std::string& text = notes_.str();
    const std::size_t start = starts_[index];
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : text.size();
    // The last line may end the notes without a line feed.
    const std::size_t length = end - start - (end > start && text[end - 1] == '\n' ? 1 : 0);
    return withoutCarriageReturn(std::string_view(text).substr(start, length));
}

UIComponent::Ptr NoteLineRows::build(std::size_t index) {
    const std::string_view text = line(index);
    if (!isBullet(text)) {
        const auto paragraph = paragraphLabel();
        paragraph->setText(utf8ToWide(text));
        return paragraph;
    }
    const auto bullet = boost::make_shared<UIComponent>();
    bullet->setHorizontalAlignment(UIComponent::kAlignFill);
    const auto dot = boost::make_shared<UIComponent>();
    dot->setFixedSize(kDotSize, kDotSize);
    dot->setCornerRadius(2);
    dot->setBackgroundColor<styles::TextColor>();
    dot->anchorAll(kDotInset);
    bullet->addChild(dot);
    const auto label = bulletLabel();
    label->setText(utf8ToWide(text.substr(kBullet.size())));
    bullet->addChild(label);
    return bullet;
}

// The heights vector must already hold count() entries, since they are written by index. The
// probes join the list given at the first call and are reused later, so the rows belong to that
// one list.
void NoteLineRows::measure(LazyLineList& list, float width, std::vector<float>& heights) {
    if (!paragraphProbe_) {
        paragraphProbe_ = collapsedProbe(list, paragraphLabel());
        bulletProbe_ = collapsedProbe(list, bulletLabel());
        paragraphHeight_ = std::make_unique<WrappedLabelHeight>(*paragraphProbe_);
        bulletHeight_ = std::make_unique<WrappedLabelHeight>(*bulletProbe_);
    }
    paragraphHeight_->refresh();
    bulletHeight_->refresh();
    // A bullet row is as tall as its text, and at least as tall as the dot with its insets.
    const float dotExtent = kDotInset + kDotSize + kDotInset;
    if (!paragraphHeight_->hasRoom(width)) {
        // One line each, whatever the text.
        const float paragraph = paragraphHeight_->height(L"", width);
        // Each kind is measured once with empty text and the result reused, so no line is widened
        // here. The dot's extent is 8 + 5 + 8 = 21.
        const float bullet = std::max(dotExtent, bulletHeight_->height(L"", width - kBulletTextInset));
        for (std::size_t i = 0; i < starts_.size(); ++i)
            heights[i] = isBullet(line(i)) ? bullet : paragraph;
        return;
    }
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::string_view text = line(i);
        // The marker is cut and the inset taken off as in build(): at a width of 300 a bullet's
        // text wraps at 280.
        heights[i] = isBullet(text)
                         ? std::max(dotExtent, bulletHeight_->height(utf8ToWide(text.substr(kBullet.size())),
                                                                     width - kBulletTextInset))
                         : paragraphHeight_->height(utf8ToWide(text), width);
    }
}

}  // namespace qm
