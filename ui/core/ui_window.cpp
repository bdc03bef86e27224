/*
 * Turns a close request into a call to the virtual close() and gives the remaining operations
 * inert defaults. Actions do nothing or report false, and lookups give empty, null or zero values,
 * except where zero would distort a caller's arithmetic: the desktop size and the backing scale.
 */
#include "ui/core/ui_window.h"

#include <cfloat>

#include <boost/make_shared.hpp>

#include "ui/core/ui.h"

namespace qm {

UIWindow::UIWindow() : token_(boost::make_shared<const int>(0)) {
    // The flag is read and close() dispatched when the request arrives, so a later
    // setCloseOnRequest(false) still counts and a host's override runs, although the base
    // constructor connects the handler.
    closeRequested.connect(token_, [this](UIWindow&) {
        if (closeOnRequest_) {
            close();
        }
    });
}

UIWindow::~UIWindow() = default;

bool UIWindow::setTitle(const std::wstring&) {
    return false;
}

bool UIWindow::setIcon(const std::wstring&) {
    return false;
}

bool UIWindow::setMenu(const boost::shared_ptr<MenuItem>&) {
    return false;
}

std::wstring UIWindow::openFileDialog(const std::wstring&, const std::wstring&, const std::wstring&) {
    return {};
}

std::wstring UIWindow::saveFileDialog(const std::wstring&, const std::wstring&, const std::wstring&,
                                      const std::wstring&) {
    return {};
}

void UIWindow::prepareBringToFront() {}

bool UIWindow::bringToFront() {
    return false;
}

bool UIWindow::centerOnScreen() {
    return false;
}

bool UIWindow::keepOnScreen(gfx::Point, bool) {
    return false;
}

bool UIWindow::warpMouse(float*, float*) {
    return false;
}

bool UIWindow::showCursor() {
    return false;
}

bool UIWindow::hideCursor() {
    return false;
}

void UIWindow::create(WindowType, WindowFlags, void*, boost::shared_ptr<UI>) {}

void UIWindow::close() {}

bool UIWindow::isOpen() const {
    return false;
}

// Returns at once, as the base is never open and has no closing to await.
void UIWindow::runModal() {}

gfx::Point UIWindow::windowPosition() const {
    return {0, 0};
}

gfx::Point UIWindow::toScreen(gfx::Point) const {
    return {0, 0};
}

void UIWindow::setOrigin(gfx::Point) {}

// Unbounded rather than zero, so limiting a width to it changes nothing: min(800, FLT_MAX) is 800.
gfx::Size UIWindow::desktopSize() const {
    return {FLT_MAX, FLT_MAX};
}

void* UIWindow::nativeHandle() const {
    return nullptr;
}

boost::shared_ptr<UI> UIWindow::ui() const {
    return nullptr;
}

float UIWindow::backingScaleFactor() const {
    return 1.0f;
}

void UIWindow::setHighDpi(bool) {}

void UIWindow::setChainResponderToParent(bool) {}

void UIWindow::setCursorLock(bool) {}

bool UIWindow::canLockCursor() const {
    return false;
}

}  // namespace qm
