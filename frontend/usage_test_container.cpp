#include "frontend/usage_test_container.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/usage_tester.h"
#include "sdk/src/common/util/context_scope.h"
#include "ui/widgets/label.h"
#include "ui/widgets/plain_text_wrap.h"
#include "ui/widgets/warning_container.h"

namespace qm {

namespace {

constexpr float kMinWarningWidth = 123;
// The names take at most two lines of the narrowest band (the smallest window less the band's
// padding), each name at most a fifth of them; the rest is counted.
constexpr float kNarrowestLine = 960;
constexpr float kMaxNameWidth = 2 * kNarrowestLine / 5;
constexpr wchar_t kSeparator[] = L", ";
constexpr wchar_t kEllipsis[] = L"\u2026";
constexpr wchar_t kWarningLead[] =
    L"The following programs seem to be currently using Quillmarsh files and may cause installation "
    L"issues if they are not closed:\n";

}  // namespace

UsageTestContainer::UsageTestContainer() {
    if (!ContextScope::isRegistered<UsageTester>()) {
        return;
    }
    warning_ = boost::make_shared<WarningContainer>();
    warning_->setHorizontalAlignment(kAlignFill);
    warning_->setVisibility(kCollapsed);
    warning_->setMinWidth(kMinWarningWidth);
    addChild(warning_);

    UsageTester& tester = *ContextScope::get<UsageTester>();
    const auto token = eventToken();
    tester.changed.then(token, this, &UsageTestContainer::setPrograms);
    programs_ = tester.programs();
    refreshWarning();
    onChange(&suppressed_).then(token, this, &UsageTestContainer::refreshWarning);
}

UsageTestContainer::~UsageTestContainer() = default;

void UsageTestContainer::setPrograms(const std::vector<std::wstring>& programs) {
    if (&programs != &programs_) {
        programs_ = programs;
    }
    refreshWarning();
}

void UsageTestContainer::refreshWarning() {
    if (!warning_) {
        return;
    }
    if (suppressed_ || programs_.empty()) {
        warning_->setText(L"");
    } else {
        warning_->setText(kWarningLead + namesText());
    }
}

std::wstring UsageTestContainer::namesText() {
    const gfx::Font font = warning_->font();
    const auto width = [&](std::wstring_view text) { return warning_->measureText(font, text); };
    const auto more = [](std::size_t n) { return L" and " + std::to_wstring(n) + L" more"; };
    PlainTextWrap wrap;
    wrap.setFont(font);
    std::wstring text;
    // As the label shows it: the lines are counted on it.
    std::wstring plain;
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        // A name stays on its line; an overlong one is cut.
        std::wstring name = oneLineText(programs_[i]);
        if (width(name) > kMaxNameWidth) {
            name.resize(
                Label::fitCharacters(font, name.data(), name.size(), kMaxNameWidth - width(kEllipsis)));
            name += kEllipsis;
        }
        const std::wstring entry = (i == 0 ? L"" : kSeparator) + name;
        const std::size_t after = programs_.size() - i - 1;
        // Word wrap leaves the ends of lines unused: the lines themselves are counted, with room for
        // the count of the names that would still follow.
        if (i > 0 && wrap.lineCount(plain + entry + (after > 0 ? more(after) : L""), kNarrowestLine) > 2) {
            return text + more(programs_.size() - i);
        }
        // A process name is shown as written, never read as mark-up.
        text += escapeMarkup(entry);
        plain += entry;
    }
    return text;
}

}  // namespace qm
