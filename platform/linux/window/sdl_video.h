// SdlVideo: a share in SDL's video subsystem. The first share starts it (no signal handlers of SDL's
// own, no quit event when the last window closes, clicks that focus a window also reach it); the
// last one shuts it down. Window surfaces are plain memory copied to the display, without a GL renderer.
// Main thread only.
#pragma once

#include <memory>

namespace qm {

class SdlVideo {
  public:
    // Throws std::runtime_error with SDL's error text when video cannot start (no display, no driver).
    static std::shared_ptr<SdlVideo> acquire();

    struct Key {
      private:
        Key() = default;
        friend class SdlVideo;
    };
    explicit SdlVideo(Key) {}
    ~SdlVideo();
    SdlVideo(SdlVideo const&) = delete;
    SdlVideo& operator=(SdlVideo const&) = delete;
};

}  // namespace qm
