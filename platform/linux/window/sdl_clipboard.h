// SdlClipboard: the desktop's clipboard through SDL while SDL's video subsystem runs (text crosses as
// UTF-8, on the main thread); before and after, the text stays in this process.
#pragma once

#include "ui/core/clipboard_backend.h"
#include "ui/core/in_memory_clipboard.h"

namespace qm {

class SdlClipboard final : public ClipboardBackend {
  public:
    std::wstring text() override;
    // Text holding U+0000 is cut there: SDL takes a C string.
    bool setText(const std::wstring& text) override;

  private:
    InMemoryClipboard withoutVideo_;
};

}  // namespace qm
