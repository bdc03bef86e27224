/*
 * Passes clipboard calls to an injected backend, or to an in-memory one while none is set.
 */
#include "ui/core/clipboard.h"

#include <mutex>
#include <utility>

#include "ui/core/in_memory_clipboard.h"

namespace qm {
namespace {

std::mutex backendMutex;
std::shared_ptr<ClipboardBackend> injectedBackend;

std::shared_ptr<ClipboardBackend> backendInForce() {
    static const auto inMemory = std::make_shared<InMemoryClipboard>();
    std::lock_guard lock(backendMutex);
    if (injectedBackend)
        return injectedBackend;
    return inMemory;
}

}  // namespace

std::wstring getClipboardText() {
    // The lock is already released here, and the shared pointer keeps the backend alive through
    // the call.
    return backendInForce()->text();
}

bool setClipboardText(const std::wstring& text) {
    return backendInForce()->setText(text);
}

std::shared_ptr<ClipboardBackend> setClipboardBackend(std::shared_ptr<ClipboardBackend> backend) {
    std::lock_guard lock(backendMutex);
    // Hands back the previous backend so that a caller can restore it.
    return std::exchange(injectedBackend, std::move(backend));
}

}  // namespace qm
