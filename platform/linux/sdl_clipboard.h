// SdlClipboard: the desktop's clipboard through SDL; text crosses as UTF-8. It needs SDL's video
// subsystem and runs on the main thread.
#pragma once

#include "platform/linux/clipboard_backend.h"

namespace qm {

class SdlClipboard final : public ClipboardBackend {
  public:
    std::wstring text() override;
    // Text holding U+0000 is cut there: SDL takes a C string.
    bool setText(const std::wstring& text) override;
};

}  // namespace qm
