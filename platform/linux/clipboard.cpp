/*
 * Each call picks its backend afresh under backendMutex, then works on it after the lock is
 * released, through a shared_ptr that keeps it alive even if another thread swaps the injection
 * meanwhile.
 */
#include "platform/linux/clipboard.h"

#include <SDL.h>

#include <mutex>
#include <utility>

#include "platform/linux/in_memory_clipboard.h"
#include "platform/linux/sdl_clipboard.h"

namespace qm {
namespace {

std::mutex backendMutex;
std::shared_ptr<ClipboardBackend> injectedBackend;

std::shared_ptr<ClipboardBackend> backendInForce() {
    static const auto inMemory = std::make_shared<InMemoryClipboard>();
    static const auto desktop = std::make_shared<SdlClipboard>();
    std::lock_guard lock(backendMutex);
    if (injectedBackend)
        return injectedBackend;
    // Asked on each call, so the choice changes once SDL's video starts; nothing here carries text
    // over from one backend to the other.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 ? std::shared_ptr<ClipboardBackend>(desktop) : inMemory;
}

}  // namespace

std::wstring getClipboardText() {
    return backendInForce()->text();
}

bool setClipboardText(const std::wstring& text) {
    return backendInForce()->setText(text);
}

std::shared_ptr<ClipboardBackend> setClipboardBackend(std::shared_ptr<ClipboardBackend> backend) {
    std::lock_guard lock(backendMutex);
    return std::exchange(injectedBackend, std::move(backend));
}

}  // namespace qm
