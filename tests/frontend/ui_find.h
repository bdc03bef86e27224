// Finding components by what they say, for window tests and journeys.
#pragma once

#include <boost/pointer_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

#include "ui/core/ui_component.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"

namespace qm::test {

// The first component below `root` (itself included) that is a Label or TextButton with this text.
inline boost::shared_ptr<UIComponent> findText(const boost::shared_ptr<UIComponent>& root,
                                               const std::wstring& text) {
    if (const auto label = boost::dynamic_pointer_cast<Label>(root); label && label->text() == text)
        return root;
    if (const auto button = boost::dynamic_pointer_cast<TextButton>(root); button && button->text() == text)
        return root;
    for (const auto& child : root->children()) {
        if (auto found = findText(child, text))
            return found;
    }
    return {};
}

}  // namespace qm::test
