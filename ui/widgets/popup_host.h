// PopupHost: shows one content component above the rest of the interface on a backdrop that fills a
// parent component, and closes it on the triggers its close flags choose. It fades in when shown and
// fades out on close, then removes itself from its parent.
#pragma once

#include <cstdint>
#include <optional>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "sdk/src/common/util/event_token_provider.h"
#include "ui/gfx/color.h"
#include "ui/widgets/fade_container.h"

namespace qm {

class UI;
class UIWindow;
struct MouseEvent;

class PopupHost : public FadeContainer {
  public:
    // Bit set.
    enum CloseFlags : std::uint32_t {
        // A press on the backdrop (outside the content) closes the pop-up.
        CloseOnBackdropClick = 1,
        // Closes when the UI the host is attached to loses the keyboard.
        CloseOnDeactivate = 2,
        // Full opacity at once when attached, instead of a fade-in.
        ShowImmediately = 4,
        // Closing removes the host at once, without a fade-out.
        CloseImmediately = 8,
        // The backdrop lets presses through.
        Passive = 16,
    };

    // The content becomes the host's only child.
    explicit PopupHost(const UIComponent::Ptr& content);
    ~PopupHost() override;

    // Covers parent with a new host for content on a backdrop of the background colour (ARGB).
    static boost::shared_ptr<PopupHost> show(const UIComponent::Ptr& parent, const UIComponent::Ptr& content,
                                             std::uint32_t flags, gfx::Color background);

    // Stores the flags and rebuilds the subscriptions that depend on them.
    void setCloseFlags(std::uint32_t flags);
    std::uint32_t closeFlags() const { return closeFlags_; }
    // Only the first call has an effect.
    void close();
    // What removing the content does, for any caller: closes unless already closed.
    void requestClose();
    bool isClosed() const { return closed_; }
    const UIComponent::Ptr& content() const { return content_; }

  protected:
    // Presses with button 0 or 1 on the backdrop itself.
    virtual void onMouseDown(MouseEvent& event);

  private:
    void onAttached(UIComponent& component, boost::shared_ptr<UI> ui);
    void onDetaching(UIComponent& component, boost::shared_ptr<UI> ui);
    // Closes with the window that shows the host; a UI without a window closes the pop-up at once.
    void watchWindow(const boost::weak_ptr<UIWindow>& window);
    void onWindowChanged(UI& ui, boost::shared_ptr<UIWindow> window);
    void onContentRemoved(UIComponent& parent, int index, UIComponent::Ptr removed);
    // Owner of the subscriptions that last as long as the current attachment and flags.
    boost::shared_ptr<const void> attachmentOwner();

    // The host's own owner token; dies last.
    EventTokenProvider tokens_;
    UIComponent::Ptr content_;
    boost::weak_ptr<UIWindow> hostWindow_;
    std::uint32_t closeFlags_ = CloseOnBackdropClick;
    bool closed_ = false;
    std::optional<EventTokenProvider> attachmentToken_;
};

}  // namespace qm
