// ErrorDialog: the panel that tells the user an operation failed: a warning icon, "Something went
// wrong.", the error's message, the support hint, technical details that unfold in a scrolling area,
// a link that copies the full report to the clipboard and, unless the error is fatal, "Ok". Built from
// the Error alone; it tells nobody that it closes: "Ok" removes it from its host.
#pragma once

#include "ui/core/ui_component.h"

namespace qm {

struct Error;

class ErrorDialog : public UIComponent {
  public:
    // Details at most this high; longer ones scroll.
    static constexpr float kMaxDetailsHeight = 200;

    ErrorDialog(const Error& error, bool fatal);
    ~ErrorDialog() override;
};

}  // namespace qm
