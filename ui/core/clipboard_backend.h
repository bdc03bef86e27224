// ClipboardBackend: where getClipboardText and setClipboardText keep the text: the desktop's
// clipboard, or a stand-in where there is no display.
#pragma once

#include <string>

namespace qm {

class ClipboardBackend {
  public:
    virtual ~ClipboardBackend() = default;
    // The text on the clipboard; empty when it holds none.
    virtual std::wstring text() = 0;
    // Replaces what is on the clipboard; true when it was accepted.
    virtual bool setText(const std::wstring& text) = 0;
};

}  // namespace qm
