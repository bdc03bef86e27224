// The clipboard: getClipboardText and setClipboardText. They use the injected ClipboardBackend (the
// program's entry injects the desktop's), and otherwise an InMemoryClipboard, so that a run without a
// desktop still copies and pastes within itself.
#pragma once

#include <memory>
#include <string>

#include "ui/core/clipboard_backend.h"

namespace qm {

// The clipboard's text; empty when it holds none.
std::wstring getClipboardText();
// Puts text on the clipboard, replacing what was there; true when it was accepted.
bool setClipboardText(const std::wstring& text);

// Injects a backend (null: back to the in-memory one) and returns the previous injection.
std::shared_ptr<ClipboardBackend> setClipboardBackend(std::shared_ptr<ClipboardBackend> backend);

}  // namespace qm
