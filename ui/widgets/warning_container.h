// WarningContainer: one word-wrapped warning on the alert colour that opens while its text is not
// empty and closes, still showing its last words, when the text is cleared.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "ui/widgets/expand_container.h"

namespace qm {

class Label;

class WarningContainer : public ExpandContainer {
  public:
    // Starts collapsed.
    WarningContainer();
    ~WarningContainer() override;

    // An empty text collapses the warning and leaves the old text in the label.
    void setText(const std::wstring& text);
    const boost::shared_ptr<Label>& label() const { return label_; }

  private:
    boost::shared_ptr<Label> label_;
};

}  // namespace qm
