// UIWindow: the toolkit's abstract window, the platform surface that shows one UI and feeds it input.
// The base answers every operation as a window that is not open; the platform host overrides them.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>

#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/watched_event_slot.h"
#include "ui/gfx/point.h"
#include "ui/gfx/size.h"

namespace qm {

class MenuItem;
class UI;

class UIWindow : public boost::enable_shared_from_raw {
  public:
    enum WindowType : std::int32_t {
        Normal = 0,
        Borderless = 1,
        // No window of its own: the view lives inside the parent view.
        Child = 2,
        Panel = 3,
    };

    // Bit set.
    enum WindowFlags : std::uint32_t {
        NoFlags = 0,
        // A user resize resizes the root component.
        Resizable = 1,
        // Set by the pop-up host for its windows.
        Popup = 2,
    };

    // The user asked the platform window to close.
    EventSlot<UIWindow&> closeRequested;
    EventSlot<UIWindow&> closed;
    // Every millisecond while the window is open; a host may feed it only while it has handlers.
    WatchedEventSlot<UIWindow&> tick;

    // Closes the window on closeRequested while closeOnRequest is set.
    UIWindow();
    UIWindow(const UIWindow&) = delete;
    UIWindow& operator=(const UIWindow&) = delete;
    virtual ~UIWindow();

    // Cleared by a host that decides about closing itself.
    void setCloseOnRequest(bool close) { closeOnRequest_ = close; }
    bool closeOnRequest() const { return closeOnRequest_; }

    virtual bool setTitle(const std::wstring& title);
    // An icon file for the window; no platform here shows one.
    virtual bool setIcon(const std::wstring& path);
    virtual bool setMenu(const boost::shared_ptr<MenuItem>& menu);
    // The chosen path, or empty text on cancel.
    virtual std::wstring openFileDialog(const std::wstring& folder, const std::wstring& fileType,
                                        const std::wstring& title);
    virtual std::wstring saveFileDialog(const std::wstring& fileName, const std::wstring& folder,
                                        const std::wstring& fileType, const std::wstring& title);
    // Called by the pop-up host right before bringToFront.
    virtual void prepareBringToFront();
    virtual bool bringToFront();
    virtual bool centerOnScreen();
    // Moves the window inside the visible area of a screen; the point (UI units) picks the screen
    // when pointGivesScreen is set.
    virtual bool keepOnScreen(gfx::Point point, bool pointGivesScreen);
    // Moves the pointer to (x, y) in device pixels of the UI; both may be adjusted to where it lands.
    virtual bool warpMouse(float* x, float* y);
    virtual bool showCursor();
    virtual bool hideCursor();
    virtual void create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui);
    // Safe to call again.
    virtual void close();
    virtual bool isOpen() const;
    // Returns when this window closes.
    virtual void runModal();
    // The window's top-left corner on the desktop.
    virtual gfx::Point windowPosition() const;
    // A point of the UI (UI units) on the desktop.
    virtual gfx::Point toScreen(gfx::Point point) const;
    virtual void setOrigin(gfx::Point point);
    virtual gfx::Size desktopSize() const;
    virtual void* nativeHandle() const;
    virtual boost::shared_ptr<UI> ui() const;
    virtual float backingScaleFactor() const;
    virtual void setHighDpi(bool on);
    virtual void setChainResponderToParent(bool chain);
    virtual void setCursorLock(bool locked);
    // Whether the window can hold the pointer in place itself; otherwise the UI warps it back.
    virtual bool canLockCursor() const;

  private:
    bool closeOnRequest_ = true;
    // Binds the close-request handler; dies with the window.
    boost::shared_ptr<const void> token_;
};

}  // namespace qm
