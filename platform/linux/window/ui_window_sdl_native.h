// What an open UIWindowSdl holds: the SDL window and its share in SDL video, the bound UI, the event
// registration, the frame timer, the back buffer and the input state. Private to the window's sources.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "platform/linux/window/frame_timer.h"
#include "platform/linux/window/placement_tracker.h"
#include "platform/linux/window/sdl_cursors.h"
#include "platform/linux/window/sdl_input.h"
#include "platform/linux/window/sdl_loop_waiter.h"
#include "platform/linux/window/sdl_syswm_filter.h"
#include "platform/linux/window/sdl_video.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/window_placement.h"
#include "platform/linux/window/x11_frame.h"
#include "sdk/src/common/util/main_loop.h"
#include "sdk/src/common/util/timer.h"
#include "ui/core/os_drag_drop_payload.h"
#include "ui/core/ui.h"
#include "ui/gfx/raster_surface.h"

namespace qm {

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// Hands the waiter's events to the window while the window lives; the window stays alive while one
// is handled.
class UIWindowSdl::EventTarget final : public SdlEventTarget {
  public:
    explicit EventTarget(boost::weak_ptr<UIWindowSdl> window) : window_(std::move(window)) {}
    void handleSdlEvent(SDL_Event const& event) override {
        if (auto const window = window_.lock()) {
            window->handleEvent(event);
        }
    }

  private:
    boost::weak_ptr<UIWindowSdl> window_;
};

// Declared in the order they are made; destroyed the other way round, SDL video last.
struct UIWindowSdl::Native {
    Native(UIWindowSdl& owner, WindowType kind, WindowFlags windowFlags, boost::shared_ptr<UI> boundUi)
        : video(SdlVideo::acquire()),
          type(kind),
          flags(windowFlags),
          ui(std::move(boundUi)),
          frames(mainLoop(), [&owner](float dt) { owner.runFrame(dt); }) {}

    std::shared_ptr<SdlVideo> video;
    WindowType type;
    WindowFlags flags;
    boost::shared_ptr<UI> ui;
    std::unique_ptr<SDL_Window, SdlWindowDeleter> window;
    std::uint32_t windowId = 0;
    boost::weak_ptr<UIWindowSdl> parent;
    std::vector<boost::weak_ptr<UIWindowSdl>> children;
    std::shared_ptr<EventTarget> target;
    std::unique_ptr<SdlWindowRegistration> registration;
    FrameTimer frames;
    std::unique_ptr<gfx::RasterSurface> backBuffer;
    // Device pixels to render at the next frame.
    gfx::Region pending;
    // While a frame steps and updates the UI, damage goes into that frame; a tick asked for meanwhile
    // arms the next one once it is done.
    bool inFrame = false;
    bool armAfterFrame = false;
    SdlInputState input;
    SdlCursors cursors;
    MouseCursor cursor;
    // A window is mapped with its first frame, so it never appears empty. Until that frame is on
    // the screen, the cursor, the size limits and a request for the keyboard wait: each costs round
    // trips to the display, and the window's first contents come before them.
    bool mapped = false;
    bool firstFrameShown = false;
    bool focusPending = false;
    // The drag record of a drop in progress, and the files announced so far.
    boost::shared_ptr<OsDragRecord> drag;
    std::vector<std::string> dropPaths;
    // The window on its X server, when it has one: where its place and frame are read and heard of.
    std::optional<X11Frame> x11;
    // Lets into SDL's queue only the server's messages that x11 says are news of the window's place.
    std::unique_ptr<SysWmSubscription> frameNews;
    // Where the window goes, decided from the server's news; none for a child window.
    std::optional<PlacementTracker> placement;
    unsigned reparents = 0;
    // Looks again while the user holds a button with the frame out of reach: no window hears the
    // release.
    Timer releaseWatch;
    // The size last asked of SDL (points), so that its echo is not taken for a user resize.
    int requestedWidth = -1;
    int requestedHeight = -1;
    // Binds the UI's slots; reset when the window closes.
    boost::shared_ptr<const int> token = boost::make_shared<const int>(0);
};

}  // namespace qm
