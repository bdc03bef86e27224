// InMemoryClipboard: the clipboard of a run without a display: the text stays in this process.
#pragma once

#include <mutex>
#include <string>

#include "ui/core/clipboard_backend.h"

namespace qm {

class InMemoryClipboard final : public ClipboardBackend {
  public:
    std::wstring text() override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    bool setText(const std::wstring& text) override {
        std::lock_guard lock(mutex_);
        text_ = text;
        return true;
    }

  private:
    std::mutex mutex_;
    std::wstring text_;
};

}  // namespace qm
