// UIRoot: the component at the root of a UI's tree; attached to its UI from construction.
#pragma once

#include <boost/weak_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class UIRoot : public UIComponent {
  public:
    explicit UIRoot(boost::weak_ptr<UI> ui);
    ~UIRoot() override;
};

}  // namespace qm
