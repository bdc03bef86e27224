// UIWindowSdl: the toolkit's window on SDL. It shows one UI in an SDL window, renders the UI's dirty
// region into a back buffer in frames paced at 1/60 s that run only while something is pending, copies
// the changed rectangles to the screen, and hands the window's input, focus, resizes and dropped files
// to the UI. Main thread only. Made by makeUIWindowSdl, owned through a boost::shared_ptr.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "sdk/src/common/util/timer.h"
#include "ui/core/mouse_cursor.h"
#include "ui/core/ui_window.h"
#include "ui/gfx/region.h"

union SDL_Event;
struct SDL_Window;

namespace qm {

struct PlacementAnswer;
struct PlacementNews;
class UIRoot;
class UIWindowSdl;

boost::shared_ptr<UIWindowSdl> makeUIWindowSdl();

class UIWindowSdl : public UIWindow {
  public:
    // Only makeUIWindowSdl constructs: create needs the window owned by a shared pointer.
    struct Key {
      private:
        Key() = default;
        friend boost::shared_ptr<UIWindowSdl> makeUIWindowSdl();
    };

    explicit UIWindowSdl(Key);
    // Closes an open window, which emits closed.
    ~UIWindowSdl() override;

    bool setTitle(const std::wstring& title) override;
    // The tree's shortcuts serve key-downs that no component takes, before the application menu's.
    bool setMenu(const boost::shared_ptr<MenuItem>& menu) override;
    std::wstring openFileDialog(const std::wstring& folder, const std::wstring& fileType,
                                const std::wstring& title) override;
    std::wstring saveFileDialog(const std::wstring& fileName, const std::wstring& folder,
                                const std::wstring& fileType, const std::wstring& title) override;
    // Raises the window and gives it the keyboard.
    bool bringToFront() override;
    bool centerOnScreen() override;
    bool keepOnScreen(gfx::Point point, bool pointGivesScreen) override;
    bool warpMouse(float* x, float* y) override;
    bool showCursor() override;
    bool hideCursor() override;
    // Normal, Borderless, Panel (a utility window) or Child (borderless, placed in its parent's
    // coordinates and closed with it). The parent is the nativeHandle of an open window. Throws
    // std::runtime_error when no video driver can start.
    void create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui) override;
    void close() override;
    bool isOpen() const override;
    // Runs the main loop until this window closes.
    void runModal() override;
    gfx::Point windowPosition() const override;
    gfx::Point toScreen(gfx::Point point) const override;
    void setOrigin(gfx::Point point) override;
    gfx::Size desktopSize() const override;
    void* nativeHandle() const override;
    boost::shared_ptr<UI> ui() const override;
    float backingScaleFactor() const override;
    void setHighDpi(bool on) override;
    void setChainResponderToParent(bool chain) override;
    bool chainResponderToParent() const { return chainResponderToParent_; }

    // Adds device pixels to the region the next frame renders and arms the frame.
    void requestRedraw(const gfx::Region& region);
    // The UI's size in pixels changed: the window follows and is repainted whole.
    void onRootSizeChanged();
    void setCursor(const MouseCursor& cursor);

    // Tests and the placement recorder: told of each request to the placement ("open", "centre" or
    // "hear"), the news it came with, the answer and who was judged the mover; on the main thread.
    using PlacementWitness =
        std::function<void(char const* request, PlacementNews const&, PlacementAnswer const&, int mover)>;
    static void setPlacementWitness(PlacementWitness witness);

    // A copy of the back buffer: premultiplied ARGB rows of *width pixels; empty while closed or
    // before the first frame.
    std::vector<std::uint32_t> backBufferPixels(int* width, int* height) const;

  private:
    struct Native;
    class EventTarget;
    class UiSink;

    // Event handling (ui_window_sdl_events.cpp).
    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    void translateInput(const SDL_Event& event);
    void onUserResize(int width, int height);
    static void resizeRoot(UIRoot& root, gfx::Size next);
    // The window's minimum size (points).
    static std::pair<int, int> minimumSize(Native const& native);
    // What the server says now of the window's place, frame and desktop (SDL's word without an X
    // server); nothing while the server cannot tell.
    static std::optional<PlacementNews> news(Native const& native);
    // Heard on every change of the window's place, frame or desktop: the placement decides.
    void onFrameNews();
    // Resizes and moves the window as the placement answered.
    static void carryOut(Native& native, PlacementAnswer const& answer);
    static void witness(char const* request, Native const& native, PlacementNews const& news,
                        PlacementAnswer const& answer);
    void onDrop(const SDL_Event& event);
    void afterEvent();
    void updateBackingScale();
    void applySizeLimits();

    // Frames (ui_window_sdl_frame.cpp).
    void runFrame(float dt);
    bool prepareBackBuffer(gfx::ISize size);
    void copyToScreen(const gfx::Region& region);
    // Maps the window once, when its first frame is ready to be shown.
    void mapWindow();
    // Raises the window and gives it the keyboard, as asked, once its first frame is drawn and the
    // server shows it.
    void activateIfShown();
    // Gives the window what waited for its first frame: its size limits, the raise and keyboard
    // focus asked for, the cursor.
    void onFirstFrameShown();
    void applyCursor();

    void updateTickTimer();
    void onTick();
    void closeChildren();
    std::wstring runFileDialog(bool save, const std::wstring& fileName, const std::wstring& fileType,
                               const std::wstring& title);

    std::unique_ptr<Native> native_;
    Timer tickTimer_;
    bool highDpi_ = true;
    bool chainResponderToParent_ = false;
    // A warp in UI units that the after-event pass delivers as a move.
    float warpX_ = 0;
    float warpY_ = 0;
    bool warpPending_ = false;
    boost::shared_ptr<MenuItem> menu_;
    // Whether hideCursor hid the pointer, which closing shows again.
    bool cursorHidden_ = false;
    // Binds the tick timer's handler; dies with the window.
    boost::shared_ptr<const void> token_;
};

}  // namespace qm
