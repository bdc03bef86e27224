// ErrorDialog: the panel that tells the user an operation failed: a warning icon, "Something went
// wrong.", the error's message, the support hint, technical details that unfold in a scrolling area,
// a link that copies the full report to the clipboard and, unless the error is fatal, "Ok". Built from
// the Error alone; it tells nobody that it closes: "Ok" removes it from its host. It stays inside its
// host: long message lines wrap, and what does not fit the host's height scrolls above the row of
// "Ok", which stays in view.
#pragma once

#include <boost/shared_ptr.hpp>

#include "ui/core/ui_component.h"

namespace qm {

struct Error;
class Scroller;

class ErrorDialog : public UIComponent {
  public:
    // Details at most this high; longer ones scroll.
    static constexpr float kMaxDetailsHeight = 200;
    // The message wraps within this width.
    static constexpr float kMessageWidth = 350;
    // Kept free between the dialog and each edge of its host.
    static constexpr float kHostMargin = 20;

    ErrorDialog(const Error& error, bool fatal);
    ~ErrorDialog() override;

    // Everything above the bottom row; scrolls when the host is too low for it.
    const boost::shared_ptr<Scroller>& body() const { return body_; }

  private:
    void watchHost();
    void fitInto(const UIComponent& host);

    boost::shared_ptr<Scroller> body_;
    // Handlers on the host live as long as the attachment they were made for.
    boost::shared_ptr<const int> hostToken_;
};

}  // namespace qm
