/*
 * Maps the address of a cursor's handle to an SDL system cursor, so a repeated lookup returns the
 * same pointer. Callers only borrow it, since the destructor frees them all.
 */
#include "platform/linux/window/sdl_cursors.h"

namespace qm {

SdlCursors::~SdlCursors() {
    for (auto& [key, entry] : cursors_) {
        SDL_FreeCursor(entry.cursor);
    }
}

SDL_Cursor* SdlCursors::get(MouseCursor const& cursor) {
    auto const& handle = cursor.handle();
    if (!handle) {
        return nullptr;
    }
    auto const found = cursors_.find(handle.get());
    if (found != cursors_.end()) {
        return found->second.cursor;
    }
    SDL_Cursor* made = SDL_CreateSystemCursor(systemShape(handle->shape));
    // A failed creation is not stored, so the next call for this handle tries again.
    if (made != nullptr) {
        cursors_.emplace(handle.get(), Entry{handle, made});
    }
    return made;
}

SDL_SystemCursor SdlCursors::systemShape(SystemMouseCursor shape) {
    switch (shape) {
        case SystemMouseCursor::PointingHand:
        // SDL's system cursors have a single hand, so both hand shapes share it.
        case SystemMouseCursor::OpenHand:
            return SDL_SYSTEM_CURSOR_HAND;
        case SystemMouseCursor::IBeam:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case SystemMouseCursor::Crosshair:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case SystemMouseCursor::ResizeLeftRight:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case SystemMouseCursor::ResizeUpDown:
            return SDL_SYSTEM_CURSOR_SIZENS;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace qm
