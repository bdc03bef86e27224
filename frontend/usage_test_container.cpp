#include "frontend/usage_test_container.h"

#include <boost/make_shared.hpp>

#include "engine/usage_tester.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/string_utils.h"
#include "ui/widgets/label_markup.h"
#include "ui/widgets/warning_container.h"

namespace qm {

namespace {

constexpr float kMinWarningWidth = 123;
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
        warning_->setText(kWarningLead + escapeMarkup(oneLineText(join(programs_, L", "))));
    }
}

}  // namespace qm
