#include "ui/widgets/popup_host.h"

#include <boost/make_shared.hpp>

#include "ui/core/mouse_event.h"
#include "ui/core/ui.h"
#include "ui/core/ui_window.h"

namespace qm {

PopupHost::PopupHost(const UIComponent::Ptr& content) : content_(content) {
    setKeepChildrenInside(true);
    const auto owner = tokens_.eventToken();
    addChild(content_);
    childRemoved.then(owner, this, &PopupHost::onContentRemoved);
    mouseEvents(MouseEvent::kButtonDown, kBubblePhase).then(owner, this, &PopupHost::onMouseDown);
    attached.then(owner, this, &PopupHost::onAttached);
    willDetach.then(owner, this, &PopupHost::onDetaching);
    // Pop-ups take presses during a drag too.
    setPayloadFiltered(false);
}

PopupHost::~PopupHost() {
    attachmentToken_.reset();
}

boost::shared_ptr<PopupHost> PopupHost::show(const UIComponent::Ptr& parent, const UIComponent::Ptr& content,
                                             std::uint32_t flags, gfx::Color background) {
    const auto host = boost::make_shared<PopupHost>(content);
    host->anchorAll(0);
    host->setCloseFlags(flags);
    host->setProperty(host->backgroundColor, background);
    parent->addChild(host);
    return host;
}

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
    } else {
        setVisibility(kVisible);
        setMouseEnabled(false);
    }
    // Drops every subscription made for the old flags.
    attachmentToken_.emplace();
    if (const boost::shared_ptr<UI> attachedTo = ui(); attachedTo && (flags & CloseOnDeactivate) != 0) {
        attachedTo->keyFocusLost.then(attachmentOwner(), this, &PopupHost::close);
    }
}

void PopupHost::onMouseDown(MouseEvent& event) {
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
    ui->windowChanged.then(tokens_.eventToken(), this, &PopupHost::onWindowChanged);
    if (const boost::shared_ptr<UIWindow> window = ui->window()) {
        watchWindow(window);
    }
}

void PopupHost::onDetaching(UIComponent&, boost::shared_ptr<UI>) {
    attachmentToken_.reset();
}

void PopupHost::watchWindow(const boost::weak_ptr<UIWindow>& window) {
    const auto owner = tokens_.eventToken();
    if (const boost::shared_ptr<UIWindow> old = hostWindow_.lock()) {
        old->closed.disconnect(owner);
    }
    hostWindow_ = window;
    if (const boost::shared_ptr<UIWindow> current = hostWindow_.lock()) {
        current->closed.then(owner, this, &PopupHost::close);
    } else {
        close();
    }
}

void PopupHost::onWindowChanged(UI&, boost::shared_ptr<UIWindow> window) {
    watchWindow(window);
}

void PopupHost::onContentRemoved(UIComponent&, int, UIComponent::Ptr removed) {
    if (removed == content_) {
        requestClose();
    }
}

void PopupHost::requestClose() {
    if (!closed_) {
        close();
    }
}

void PopupHost::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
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
