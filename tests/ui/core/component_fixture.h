// Helpers of the component tests: owned components, a UI, and one update pass.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"

namespace qm::testing {

template <class T = UIComponent, class... Args>
boost::shared_ptr<T> make(Args&&... args) {
    return boost::make_shared<T>(std::forward<Args>(args)...);
}

inline boost::shared_ptr<UI> makeUI() {
    return boost::make_shared<UI>();
}

// Counts the emissions of a slot with any arguments, for as long as the counter lives.
struct Counter {
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
    int count = 0;
    template <class... Args>
    void watch(EventSlot<Args...>& slot) {
        slot.connect(token, [this](Args...) { ++count; });
    }
};

}  // namespace qm::testing
