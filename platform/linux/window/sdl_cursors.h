// SdlCursors: the SDL cursor shown for each toolkit cursor handle, made on first use and freed with
// the cache. Main thread only, while SDL video runs.
#pragma once

#include <map>

#include <SDL.h>

#include "ui/core/mouse_cursor.h"

namespace qm {

class SdlCursors {
  public:
    SdlCursors() = default;
    ~SdlCursors();
    SdlCursors(SdlCursors const&) = delete;
    SdlCursors& operator=(SdlCursors const&) = delete;

    // Null for a cursor without a handle or when SDL cannot make it.
    SDL_Cursor* get(MouseCursor const& cursor);

    // The SDL shape that stands for a toolkit shape.
    static SDL_SystemCursor systemShape(SystemMouseCursor shape);

  private:
    // One per handle; the handle is kept so its address stays unique.
    struct Entry {
        boost::shared_ptr<const PlatformCursor> handle;
        SDL_Cursor* cursor = nullptr;
    };
    std::map<PlatformCursor const*, Entry> cursors_;
};

}  // namespace qm
