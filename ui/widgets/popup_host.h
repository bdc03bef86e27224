// PopupHost: shows one content component above the rest of the interface and closes it on the
// triggers its close flags choose. In the window, the host is a backdrop filling a parent component
// with the content as its only child. In a window of its own, the content is the root of a second UI
// shown in a pop-up window, and the host component carries the pop-up's lifetime, its fade and its
// modal-mode announcements where its owner puts it. Either way it fades in when shown and fades out on
// close, then removes itself from its parent. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/thread_callback.h"
#include "ui/core/ui_window.h"
#include "ui/gfx/color.h"
#include "ui/gfx/point.h"
#include "ui/widgets/fade_container.h"

namespace qm {

class UI;
struct MouseEvent;

class PopupHost : public FadeContainer {
  public:
    // Bit set.
    enum CloseFlags : std::uint32_t {
        // A press on the backdrop (outside the content) closes the pop-up; with an own window, also
        // losing the keyboard in the pop-up window.
        CloseOnBackdropClick = 1,
        // Closes when the UI the host is attached to loses the keyboard; with an own window, also when
        // the pop-up window's UI does.
        CloseOnDeactivate = 2,
        // Full opacity at once when attached, instead of a fade-in.
        ShowImmediately = 4,
        // Closing removes the host at once, without a fade-out.
        CloseImmediately = 8,
        // The host takes no presses and announces no modal mode.
        Passive = 16,
    };

    // Without a parent UI the content becomes the host's only child (the other arguments are not
    // read). With one, the content is shown in a window of its own of the given type, opened at
    // position (parent UI units) relative to the parent UI's window and kept on screen, at the parent
    // UI's scale (at most 1.5 with limitScale). Throws what opening the window throws.
    explicit PopupHost(const UIComponent::Ptr& content, const boost::shared_ptr<UI>& parentUI = nullptr,
                       gfx::Point position = {}, UIWindow::WindowType type = UIWindow::Borderless,
                       UIWindow::WindowFlags windowFlags = UIWindow::NoFlags, bool limitScale = false);
    ~PopupHost() override;

    // Covers parent with a new in-window host for content on a backdrop of the background colour (ARGB).
    static boost::shared_ptr<PopupHost> show(const UIComponent::Ptr& parent, const UIComponent::Ptr& content,
                                             std::uint32_t flags, gfx::Color background);

    // Stores the flags and rebuilds the subscriptions that depend on them.
    void setCloseFlags(std::uint32_t flags);
    std::uint32_t closeFlags() const { return closeFlags_; }
    // Only the first call has an effect.
    void close();
    // Closes unless already closed: with an own window later on the main loop, outside the window's
    // own event handling; otherwise at once.
    void requestClose();
    bool isClosed() const { return closed_; }
    bool hasOwnWindow() const { return hasOwnWindow_; }
    const UIComponent::Ptr& content() const { return content_; }
    // Empty for the in-window form and after closing.
    const boost::shared_ptr<UIWindow>& window() const { return window_; }
    const boost::shared_ptr<UI>& popupUI() const { return popupUI_; }

  protected:
    // Presses with button 0 or 1 on the host itself (the backdrop, not the content).
    virtual void onMouseDown(MouseEvent& event);

  private:
    void openWindow(const boost::shared_ptr<UI>& parentUI, gfx::Point position, UIWindow::WindowType type,
                    UIWindow::WindowFlags windowFlags, bool limitScale);
    void onAttached(UIComponent& component, boost::shared_ptr<UI> ui);
    void onDetaching(UIComponent& component, boost::shared_ptr<UI> ui);
    // Closes with the window that shows the host; a UI without a window closes the pop-up at once.
    void watchWindow(const boost::weak_ptr<UIWindow>& window);
    void onWindowChanged(UI& ui, boost::shared_ptr<UIWindow> window);
    void onContentRemoved(UIComponent& parent, int index, UIComponent::Ptr removed);
    // Announces a pop-up window opening (true) or going (false) to the host and its ancestors.
    void sendModalMode(bool modal);
    // Owner of the subscriptions that last as long as the current attachment and flags.
    boost::shared_ptr<const void> attachmentOwner();

    // The host's own owner token; dropped first on destruction, so that a window closing then calls
    // nothing here.
    boost::shared_ptr<const void> ownToken_;
    UIComponent::Ptr content_;
    boost::shared_ptr<UIWindow> window_;
    boost::shared_ptr<UI> popupUI_;
    boost::weak_ptr<UIWindow> hostWindow_;
    std::uint32_t closeFlags_ = CloseOnBackdropClick;
    ThreadCallback closeCallback_;
    bool hasOwnWindow_ = false;
    bool closed_ = false;
    std::optional<EventTokenProvider> attachmentToken_;
};

}  // namespace qm
