// LoadingIcon: a caption above a spinner, shown while something loads.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

class Label;
class ProgressSpinner;

class LoadingIcon : public UIComponent {
  public:
    LoadingIcon();
    ~LoadingIcon() override;

    void setText(const std::wstring& text);

    const boost::shared_ptr<Label>& label() const { return label_; }
    const boost::shared_ptr<ProgressSpinner>& spinner() const { return spinner_; }

  private:
    boost::shared_ptr<Label> label_;
    boost::shared_ptr<ProgressSpinner> spinner_;
};

}  // namespace qm
