/*
 * Holds its UI weakly, so the root never keeps it alive.
 */
#include "ui/core/ui_root.h"

namespace qm {

UIRoot::UIRoot(boost::weak_ptr<UI> ui) {
    ui_ = std::move(ui);
}

UIRoot::~UIRoot() = default;

}  // namespace qm
