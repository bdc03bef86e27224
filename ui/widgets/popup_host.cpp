/*
 * Shows content either in a window of its own, with a UI made for it, or inside an existing
 * component, and takes it down once. Window, focus, backdrop and content-removal events lead to
 * close(), directly or through requestClose(), and closed_ lets only the first call act.
 * Subscriptions hang on two tokens: ownToken_ lasts as long as the host, while attachmentToken_ is
 * renewed with the flags and dropped on detaching.
 */
#include "ui/widgets/popup_host.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "ui/core/color_theme.h"
#include "ui/core/deliver_event.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window_factory.h"
#include "ui/widgets/modal_mode_event.h"

namespace qm {

PopupHost::PopupHost(const UIComponent::Ptr& content, const boost::shared_ptr<UI>& parentUI,
                     gfx::Point position, UIWindow::WindowType type, UIWindow::WindowFlags windowFlags,
                     bool limitScale)
    : ownToken_(boost::make_shared<const int>(0)), content_(content), hasOwnWindow_(parentUI != nullptr) {
    setKeepChildrenInside(true);
    if (hasOwnWindow_) {
        openWindow(parentUI, position, type, windowFlags, limitScale);
    } else {
        addChild(content_);
        // The removal is watched on whichever component holds the content: the host here, the
        // pop-up's root in openWindow().
        childRemoved.then(ownToken_, this, &PopupHost::onContentRemoved);
    }
    mouseEvents(MouseEvent::kButtonDown, kBubblePhase).then(ownToken_, this, &PopupHost::onMouseDown);
    attached.then(ownToken_, this, &PopupHost::onAttached);
    willDetach.then(ownToken_, this, &PopupHost::onDetaching);
    // Pop-ups take presses during a drag too.
    setPayloadFiltered(false);
}

PopupHost::~PopupHost() {
    // The tokens go before the other members, so no subscription made with them outlives the start
    // of destruction.
    ownToken_.reset();
    attachmentToken_.reset();
}

// Runs within the constructor, before a shared_ptr owns the host, hence weak_from_raw for the
// style. The pointer is weak because the host owns the UI whose root carries that style; a shared
// one would be a cycle.
void PopupHost::openWindow(const boost::shared_ptr<UI>& parentUI, gfx::Point position,
                           UIWindow::WindowType type, UIWindow::WindowFlags windowFlags, bool limitScale) {
    window_ = makeUIWindow();
    // With limitScale a parent scale of 2 becomes 1.5, while 1.25 stays as it is.
    const float scale = limitScale ? std::min(1.5f, parentUI->scale()) : parentUI->scale();
    popupUI_ = boost::make_shared<UI>();
    const boost::shared_ptr<UIRoot>& root = popupUI_->root();
    root->clearFixedSize();
    root->addChild(content_);
    root->childRemoved.then(ownToken_, this, &PopupHost::onContentRemoved);
    root->applyStyles(rootStyles());
    // Everything inside the pop-up window inherits the host that owns it.
    root->setStyle<styles::OwningPopupHost>(boost::weak_ptr<PopupHost>(boost::weak_from_raw(this)));
    popupUI_->setScale(scale);
    if (type != UIWindow::Child) {
        window_->setChainResponderToParent(true);
    }
    const boost::shared_ptr<UIWindow> parentWindow = parentUI->window();
    window_->create(type, UIWindow::WindowFlags(windowFlags | UIWindow::Popup),
                    parentWindow ? parentWindow->nativeHandle() : nullptr, popupUI_);
    window_->setCloseOnRequest(false);
    // Both signals end in close(), so the content and the host go too, whether the window was
    // asked to close or has already closed.
    window_->closeRequested.then(ownToken_, this, &PopupHost::close);
    window_->closed.then(ownToken_, this, &PopupHost::close);
    // Laid out before it is shown.
    if (const boost::shared_ptr<UI> shown = window_->ui()) {
        shown->processPendingUpdates();
    }
    window_->setOrigin(parentWindow ? parentWindow->toScreen(position) : position);
    window_->keepOnScreen({0, 0}, true);
    // Tests the caller's own flags, since Popup was added to every window at creation.
    if ((windowFlags & UIWindow::Popup) == 0) {
        window_->prepareBringToFront();
        window_->bringToFront();
    }
    // The route by which requestClose() reaches close() when the host has its own window.
    closeCallback_.fired.then(ownToken_, this, &PopupHost::close);
}

boost::shared_ptr<PopupHost> PopupHost::show(const UIComponent::Ptr& parent, const UIComponent::Ptr& content,
                                             std::uint32_t flags, gfx::Color background) {
    const auto host = boost::make_shared<PopupHost>(content);
    host->anchorAll(0);
    // Set before the host joins the parent, because onAttached() reads the flags.
    host->setCloseFlags(flags);
    host->setProperty(host->backgroundColor, background);
    parent->addChild(host);
    return host;
}

// Makes the token on demand, since onDetaching() drops it and a later attachment needs a new one.
boost::shared_ptr<const void> PopupHost::attachmentOwner() {
    if (!attachmentToken_) {
        attachmentToken_.emplace();
    }
    return attachmentToken_->eventToken();
}

void PopupHost::setCloseFlags(std::uint32_t flags) {
    closeFlags_ = flags;
    if ((flags & Passive) == 0) {
        setMouseEnabled(true);
        setVisibility(kVisible);
    } else if (hasOwnWindow_) {
        // The content lives in the other UI, so the host itself need not show. Without a window
        // the content is the host's child, and the host must stay visible.
        setVisibility(kCollapsed);
    } else {
        setVisibility(kVisible);
        setMouseEnabled(false);
    }
    // Drops every subscription made for the old flags.
    attachmentToken_.emplace();
    // Covers flags changed while attached; for a host not yet attached, onAttached() makes this
    // subscription.
    if (const boost::shared_ptr<UI> attachedTo = ui(); attachedTo && (flags & CloseOnDeactivate) != 0) {
        attachedTo->keyFocusLost.then(attachmentOwner(), this, &PopupHost::close);
    }
    // For a pop-up with its own window, lost focus stands in for a click outside, so either flag
    // is enough.
    if (hasOwnWindow_ && popupUI_ && (flags & (CloseOnBackdropClick | CloseOnDeactivate)) != 0) {
        popupUI_->keyFocusLost.then(attachmentOwner(), this, &PopupHost::requestClose);
    }
}

void PopupHost::onMouseDown(MouseEvent& event) {
    // Presses on the content bubble up here as well; only one aimed at the host itself counts as a
    // backdrop click.
    if ((event.button() != 0 && event.button() != 1) || event.target.get() != this) {
        return;
    }
    if ((closeFlags_ & CloseOnBackdropClick) != 0) {
        close();
        if (event.bubbles) {
            event.handled = true;
        }
    }
}

void PopupHost::onAttached(UIComponent&, boost::shared_ptr<UI> ui) {
    if ((closeFlags_ & CloseOnDeactivate) != 0) {
        ui->keyFocusLost.then(attachmentOwner(), this, &PopupHost::close);
    }
    if ((closeFlags_ & ShowImmediately) != 0) {
        setOpacity(1, true);
        finish();
    }
    ui->windowChanged.then(ownToken_, this, &PopupHost::onWindowChanged);
    if (const boost::shared_ptr<UIWindow> window = ui->window()) {
        watchWindow(window);
    }
    // onDetaching() makes the same test, so Passive must not change in between if the two events
    // are to pair up.
    if (hasOwnWindow_ && (closeFlags_ & Passive) == 0) {
        sendModalMode(true);
    }
}

void PopupHost::onDetaching(UIComponent&, boost::shared_ptr<UI>) {
    // Runs before the host leaves the tree, while the event sent below can still bubble to its
    // ancestors.
    attachmentToken_.reset();
    if (hasOwnWindow_ && (closeFlags_ & Passive) == 0) {
        sendModalMode(false);
    }
}

void PopupHost::sendModalMode(bool modal) {
    ModalModeEvent event;
    event.bubbles = true;
    event.modal = modal;
    deliverEvent<ModalModeEvent>(sharedThis(), event);
}

void PopupHost::watchWindow(const boost::weak_ptr<UIWindow>& window) {
    if (const boost::shared_ptr<UIWindow> old = hostWindow_.lock()) {
        // Otherwise the closing of a window the host has left would still close it.
        old->closed.disconnect(ownToken_);
    }
    hostWindow_ = window;
    if (const boost::shared_ptr<UIWindow> current = hostWindow_.lock()) {
        current->closed.then(ownToken_, this, &PopupHost::close);
    } else {
        // A UI that loses its window closes the host. onAttached() calls this only with a window,
        // so attaching to a UI that has none yet does not.
        close();
    }
}

void PopupHost::onWindowChanged(UI&, boost::shared_ptr<UIWindow> window) {
    watchWindow(window);
}

void PopupHost::onContentRemoved(UIComponent&, int, UIComponent::Ptr removed) {
    // close() removes the content too, but by then closed_ is set and requestClose() returns at
    // once.
    if (removed == content_) {
        requestClose();
    }
}

void PopupHost::requestClose() {
    if (closed_) {
        return;
    }
    if (hasOwnWindow_) {
        closeCallback_.trigger();
    } else {
        close();
    }
}

void PopupHost::close() {
    if (closed_) {
        return;
    }
    // Set before anything is torn down, because the steps below can raise events that lead back
    // here.
    closed_ = true;
    if (window_) {
        // The local pointer keeps the window alive through its own close(), while handlers already
        // find window_ empty.
        const boost::shared_ptr<UIWindow> window = std::move(window_);
        window_.reset();
        window->close();
    }
    // The content is already gone when its removal is what started the closing.
    if (content_->isAttached()) {
        content_->removeFromParent();
    }
    // The fading backdrop takes no more presses.
    setMouseEnabled(false);
    setChildrenMouseEnabled(false);
    fadeOutAndRemove();
    if ((closeFlags_ & CloseImmediately) != 0) {
        finish();
    }
}

}  // namespace qm
