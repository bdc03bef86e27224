#include "engine/shared_text.h"

#include <utility>

namespace qm {

SharedText::SharedText(std::wstring text) : text_(std::make_shared<const std::wstring>(std::move(text))) {}

const std::wstring& SharedText::empty() noexcept {
    static const std::wstring text;
    return text;
}

}  // namespace qm
