// ActionBar: the foot of the product list. While plug-ins are chosen it counts them and offers Cancel
// and the action button; while tasks run it shows the status of the first one with the spinner; when
// they have ended it shows a closing message with a button that dismisses it.
#pragma once

#include <optional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "frontend/closing_line.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/plain_text_wrap.h"

namespace qm {

struct ActionBarRow;
class TextButton;

class ActionBar : public ButtonBar {
  public:
    // Collapsed buttons: Cancel, then the primary action button captioned "Install". Their clicks
    // are the list's to connect.
    ActionBar();
    ~ActionBar() override;

    // Shows or collapses the bar and its buttons, and sets the action button's caption and enabled
    // state and the text where the row gives them.
    void apply(const ActionBarRow& row);
    // The status of the running task on one line: with the spinner, or, when the task has none,
    // without the spinner and with the last text kept.
    void showStatus(const std::wstring& status);
    // The closing message, with the action button captioned to dismiss it ("Sweet!" after a run
    // that did everything). Only for the idle list. Its names fill at most two lines of the text's
    // width, fitted again whenever that width changes.
    void showFinished(const ClosingLine& message, const std::wstring& dismissCaption = L"Sweet!");
    void showFinished(const std::wstring& message, const std::wstring& dismissCaption = L"Sweet!");

    const boost::shared_ptr<TextButton>& cancelButton() const { return cancel_; }
    const boost::shared_ptr<TextButton>& actionButton() const { return action_; }

  private:
    // A text of one line, cut at the end when it is too long.
    void showLine(const std::wstring& text);
    void fitClosingLine();

    boost::shared_ptr<TextButton> cancel_;
    boost::shared_ptr<TextButton> action_;
    // Shown while set; its names are fitted to the text's width.
    std::optional<ClosingLine> closing_;
    float fittedWidth_ = -1;
    PlainTextWrap wrap_;
};

}  // namespace qm
