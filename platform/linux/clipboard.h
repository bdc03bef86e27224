// The clipboard: getClipboardText and setClipboardText. They use the injected ClipboardBackend when
// there is one, the desktop's clipboard (SdlClipboard) while SDL's video subsystem runs, and otherwise
// an InMemoryClipboard, so that a run without a display still copies and pastes within itself.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/clipboard_backend.h"

namespace qm {

// The clipboard's text; empty when it holds none.
std::wstring getClipboardText();
// Puts text on the clipboard, replacing what was there; true when it was accepted.
bool setClipboardText(const std::wstring& text);

// Injects a backend (null: back to the automatic choice) and returns the previous injection.
std::shared_ptr<ClipboardBackend> setClipboardBackend(std::shared_ptr<ClipboardBackend> backend);

}  // namespace qm
