#include "platform/linux/window/ui_window_sdl.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "platform/linux/file_dialog.h"
#include "platform/linux/window/ui_window_sdl_native.h"
#include "platform/linux/window/window_placement.h"
#include "sdk/src/common/util/callback_guard.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/pixel_rounding.h"
#include "ui/core/ui_root.h"

namespace qm {

namespace {

// Open windows by native handle, so that a child finds its parent.
std::map<void*, boost::weak_ptr<UIWindowSdl>>& openWindows() {
    static std::map<void*, boost::weak_ptr<UIWindowSdl>> windows;
    return windows;
}

Uint32 sdlWindowFlags(UIWindow::WindowType type, UIWindow::WindowFlags flags, bool highDpi) {
    Uint32 result = SDL_WINDOW_HIDDEN;
    switch (type) {
        case UIWindow::Borderless:
            result |= SDL_WINDOW_BORDERLESS;
            break;
        case UIWindow::Child:
            result |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
            break;
        case UIWindow::Panel:
            result |= SDL_WINDOW_UTILITY;
            break;
        default:
            break;
    }
    if ((flags & UIWindow::Resizable) != 0 && type != UIWindow::Child) {
        result |= SDL_WINDOW_RESIZABLE;
    }
    if (highDpi) {
        result |= SDL_WINDOW_ALLOW_HIGHDPI;
    }
    return result;
}

// A window side in points for a side in pixels; SDL windows are at least one point wide.
int pointsFor(float pixels, float backingScale) {
    float const points = roundHalfAwayFromZero(pixels / backingScale);
    return std::isfinite(points) ? static_cast<int>(std::clamp(points, 1.0f, 32767.0f)) : 1;
}

DesktopRect displayBounds(int display) {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(display, &r) != 0) {
        SDL_GetDisplayBounds(0, &r);
    }
    return {r.x, r.y, r.w, r.h};
}

// Empty when the display does not tell: the placement then takes the whole display.
DesktopRect usableBounds(int display) {
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(display, &r) != 0) {
        return {};
    }
    return {r.x, r.y, r.w, r.h};
}

// All 0 until a window manager has framed the window.
FrameExtents frameExtents(SDL_Window* window) {
    FrameExtents f;
    if (SDL_GetWindowBordersSize(window, &f.top, &f.left, &f.bottom, &f.right) != 0) {
        return {};
    }
    return f;
}

// The window's own rectangle, without its frame (points).
DesktopRect windowRect(SDL_Window* window) {
    DesktopRect r;
    SDL_GetWindowPosition(window, &r.x, &r.y);
    SDL_GetWindowSize(window, &r.width, &r.height);
    return r;
}

// The top-left corner of the first display, from which desktop coordinates count.
SDL_Point desktopOrigin() {
    SDL_Rect r{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &r);
    return {r.x, r.y};
}

}  // namespace

boost::shared_ptr<UIWindowSdl> makeUIWindowSdl() {
    return boost::make_shared<UIWindowSdl>(UIWindowSdl::Key{});
}

UIWindowSdl::UIWindowSdl(Key) : token_(boost::make_shared<const int>(0)) {
    tickTimer_.fired.connect(token_, [this](Timer&) { onTick(); });
    tick.setWatcher([this] { updateTickTimer(); });
}

UIWindowSdl::~UIWindowSdl() {
    tick.setWatcher(nullptr);
    if (native_) {
        close();
    }
}

void UIWindowSdl::create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui) {
    if (native_ || !ui) {
        return;
    }
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    auto native = std::make_unique<Native>(*this, type, flags, ui);
    ui->processPendingUpdates();

    if (parent != nullptr) {
        auto const found = openWindows().find(parent);
        if (found != openWindows().end()) {
            native->parent = found->second;
        }
    }
    boost::shared_ptr<UIWindowSdl> const parentWindow = native->parent.lock();

    gfx::ISize const pixels = ui->pixelSize();
    float const scale = ui->backingScale();
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    if (type == Child && parentWindow) {
        SDL_GetWindowPosition(parentWindow->native_->window.get(), &x, &y);
    }
    native->window.reset(SDL_CreateWindow("", x, y, pointsFor(float(pixels.width), scale),
                                          pointsFor(float(pixels.height), scale),
                                          sdlWindowFlags(type, flags, highDpi_)));
    if (!native->window) {
        throw std::runtime_error(std::string("Cannot create a window: ") + SDL_GetError());
    }
    native->windowId = SDL_GetWindowID(native->window.get());
    native->x11 = X11Frame::of(native->window.get());
    if (native->x11) {
        // The server's word on the window's parent and frame comes only with its own messages.
        native->frameNews = std::make_unique<SysWmSubscription>(
            [&x11 = *native->x11](SDL_Event const& event) { return x11.concerns(event); });
    }
    {
        ServerFrame const now = serverFrame(*native);
        native->askedPosition = {now.window.x, now.window.y};
        native->seenAt = {native->askedPosition, native->askedPosition};
        native->judgedFrame = now.frame;
        native->judgedTop = now.topLevel;
    }
    if (type != Child && (flags & Resizable) != 0) {
        native->fitted = true;
        SDL_GetWindowSize(native->window.get(), &native->designSize.first, &native->designSize.second);
        place(*native, true, false);
    }

    // The UI's slots, silenced when the window closes.
    ui->needsRedraw.connect(native->token, [this](const gfx::Region& region) { requestRedraw(region); });
    ui->tickRequested.connect(native->token, [this] {
        if (native_ && native_->inFrame) {
            native_->armAfterFrame = true;
        } else if (native_) {
            native_->frames.arm();
        }
    });
    auto const armUnlessFraming = [this] {
        if (native_ && !native_->inFrame) {
            native_->frames.arm();
        }
    };
    ui->updateRequested.connect(native->token, armUnlessFraming);
    ui->redrawRequested.connect(native->token, armUnlessFraming);
    ui->pixelSizeChanged.connect(native->token, [this](const gfx::Size&) { onRootSizeChanged(); });
    ui->cursorChanged.connect(native->token, [this](MouseCursor cursor) { setCursor(cursor); });
    ui->dragPayloadEnded.connect(native->token, [this](boost::shared_ptr<MetaModePayload>) {
        if (native_) {
            native_->drag.reset();
        }
    });

    native->target = std::make_shared<EventTarget>(self);
    native->registration =
        std::make_unique<SdlWindowRegistration>(mainLoop(), native->windowId, native->target);

    native_ = std::move(native);
    openWindows()[native_->window.get()] = self;
    if (parentWindow && parentWindow->native_) {
        parentWindow->native_->children.push_back(self);
    }

    // The window's real backing scale is known only now.
    ui->setBackingScale(backingScaleFactor());
    ui->processPendingUpdates();
    if (!native_) {
        return;
    }
    updateTickTimer();
    ui->setWindow(self);
    ui->invalidateRect(gfx::Rect::makeWH(ui->root()->size().width, ui->root()->size().height));
    native_->frames.arm();
}

void UIWindowSdl::place(Native& native, bool fit, bool move) {
    SDL_Window* window = native.window.get();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    UI& ui = *native.ui;
    UIRoot& root = *ui.root();
    float const s = ui.scale();
    std::pair<int, int> wanted{w, h};
    std::pair<int, int> minimum{w, h};
    if (fit) {
        auto const atLeastOne = [](float v) {
            return std::isfinite(v) ? std::max(1, static_cast<int>(v)) : 1;
        };
        wanted = native.designSize;
        minimum = {atLeastOne(std::ceil(root.minSize().width * s)),
                   atLeastOne(std::ceil(root.minSize().height * s))};
    }
    int const display = std::max(0, SDL_GetWindowDisplayIndex(window));
    ServerFrame const now = serverFrame(native);
    native.placedFrame = now.frame;
    DesktopRect const placed =
        placedWindow({displayBounds(display), usableBounds(display), native.placedFrame, wanted, minimum});

    if (placed.width != w || placed.height != h) {
        resizeRoot(root, {float(placed.width) / s, float(placed.height) / s});
        ui.processPendingUpdates();
        // An open window follows its root by itself; a window being made does not yet.
        gfx::ISize const pixels = ui.pixelSize();
        float const b = ui.backingScale();
        int const pw = pointsFor(float(pixels.width), b);
        int const ph = pointsFor(float(pixels.height), b);
        SDL_GetWindowSize(window, &w, &h);
        if (pw != w || ph != h) {
            SDL_SetWindowSize(window, pw, ph);
        }
    }
    if (move) {
        // Where the window already is, a move would only wait on the display for nothing.
        if (now.window.x != placed.x || now.window.y != placed.y) {
            moveWindow(native, placed.x, placed.y);
        }
    }
}

ServerFrame UIWindowSdl::serverFrame(Native const& native) {
    if (native.x11) {
        if (auto const told = native.x11->read()) {
            return *told;
        }
    }
    return {windowRect(native.window.get()), frameExtents(native.window.get()), 0};
}

void UIWindowSdl::onFrameNews() {
    if (!native_) {
        return;
    }
    Native& native = *native_;
    ServerFrame const now = serverFrame(native);
    std::pair<int, int> const origin{now.window.x, now.window.y};
    bool const moved = origin != native.seenAt[1];
    bool const reframed = now.frame != native.judgedFrame || now.topLevel != native.judgedTop;
    // Every origin is recorded, whoever moved the window: the user may move it many times before a
    // window manager adopts it from the last place.
    if (moved) {
        native.seenAt = {native.seenAt[1], origin};
    }
    native.judgedFrame = now.frame;
    native.judgedTop = now.topLevel;
    if (moved && !movedAsAsked(native, now)) {
        // A window manager that frames the window shifts it by its frame from where it was (its
        // first or a new one after a restart, or one that told its frame before the shift). No user
        // moves a window that has not been on the screen yet: the window manager placed it.
        bool const shifted = leftByUser(now.window, now.frame, native.seenAt) != now.window;
        if (shifted) {
            fitToFrame(now);
            return;
        }
        if (native.exposed) {
            endProgramPlacing();
        }
    }
    if (reframed) {
        fitToFrame(now);
    }
}

void UIWindowSdl::fitToFrame(ServerFrame const& now) {
    Native& native = *native_;
    if (native.type == Child || (!native.fitted && !native.centred && !native.userPlaced)) {
        return;
    }
    if (!native.userPlaced && !native.frameSettled && now.frame != native.placedFrame) {
        // Placed once with the frame the window manager gave it; later changes (a maximised window
        // losing its frame, say) only keep the frame on the display.
        native.frameSettled = true;
        place(native, native.fitted, native.centred);
        return;
    }
    // The user's window stays where the user put it, over a panel or partly off the display even;
    // only a frame that would push it off the display keeps it on. Where the window manager's
    // adoption moved it says nothing of that.
    DesktopRect const screen = displayBounds(std::max(0, SDL_GetWindowDisplayIndex(native.window.get())));
    DesktopRect const left = leftByUser(now.window, now.frame, native.seenAt);
    if (keptInside(left, screen) == std::make_pair(left.x, left.y)) {
        keepFrameInside(now, screen, screen);
    }
}

void UIWindowSdl::moveWindow(Native& native, int x, int y) {
    ServerFrame const now = serverFrame(native);
    native.askedPosition = {x, y};
    native.askedFrame = now.frame;
    // SDL puts the frame's corner by the extents it was told, which a window manager may never
    // tell: the corner is asked for by the frame the server has.
    DesktopRect const corner = framedRect({x, y, 0, 0}, now.frame);
    auto const [sdlX, sdlY] = windowOrigin({corner.x, corner.y}, frameExtents(native.window.get()));
    SDL_SetWindowPosition(native.window.get(), sdlX, sdlY);
}

bool UIWindowSdl::movedAsAsked(Native const& native, ServerFrame const& now) {
    // The program asks for the frame's corner, by the extents it knows, where the window goes, and
    // SDL asks again when it shows the window. A bare server puts the window itself there; a window
    // manager puts its frame there, the window inside it.
    std::pair<int, int> const asked = native.askedPosition;
    DesktopRect const corner = framedRect({asked.first, asked.second, 0, 0}, native.askedFrame);
    DesktopRect const cornerNow = framedRect({asked.first, asked.second, 0, 0}, now.frame);
    std::pair<int, int> const moved{now.window.x, now.window.y};
    return moved == asked || moved == std::make_pair(corner.x, corner.y) ||
           moved == std::make_pair(cornerNow.x, cornerNow.y) ||
           moved == windowOrigin({corner.x, corner.y}, now.frame);
}

void UIWindowSdl::endProgramPlacing() {
    native_->userPlaced = true;
    native_->fitted = false;
    native_->centred = false;
}

void UIWindowSdl::keepFrameInside(ServerFrame const& now, DesktopRect const& display,
                                  DesktopRect const& area) {
    DesktopRect const frame = framedRect(now.window, now.frame);
    auto const kept = keptOnScreen(frame, area, display);
    if (kept != std::make_pair(frame.x, frame.y)) {
        auto const [x, y] = windowOrigin(kept, now.frame);
        moveWindow(*native_, x, y);
    }
}

void UIWindowSdl::close() {
    if (!native_) {
        return;
    }
    closeChildren();
    if (!native_) {
        return;
    }
    // From here on the window counts as closed.
    std::unique_ptr<Native> native = std::move(native_);
    openWindows().erase(native->window.get());
    if (auto const parent = native->parent.lock(); parent && parent->native_) {
        std::erase_if(parent->native_->children, [this](const boost::weak_ptr<UIWindowSdl>& child) {
            auto const alive = child.lock();
            return !alive || alive.get() == this;
        });
    }
    warpPending_ = false;
    if (native->ui->window().get() == this) {
        native->ui->setWindow(nullptr);
    }
    native->token.reset();
    tickTimer_.stop();
    if (cursorHidden_) {
        cursorHidden_ = false;
        SDL_ShowCursor(SDL_ENABLE);
    }
    native.reset();
    closed.emit(*this);
}

void UIWindowSdl::closeChildren() {
    std::vector<boost::weak_ptr<UIWindowSdl>> const children = std::move(native_->children);
    for (auto const& weak : children) {
        if (auto const child = weak.lock()) {
            child->close();
        }
    }
}

bool UIWindowSdl::isOpen() const {
    return native_ != nullptr;
}

void UIWindowSdl::runModal() {
    if (!native_) {
        return;
    }
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    // Ends when the window closes (or when the loop is told to stop).
    mainLoop().runUntil([this] { return !isOpen(); }, std::chrono::hours(24 * 365 * 10));
}

bool UIWindowSdl::setTitle(const std::wstring& title) {
    if (!native_ || native_->type == Child) {
        return false;
    }
    SDL_SetWindowTitle(native_->window.get(), wideToUtf8(title).c_str());
    return true;
}

bool UIWindowSdl::setMenu(const boost::shared_ptr<MenuItem>& menu) {
    menu_ = menu;
    return true;
}

std::wstring UIWindowSdl::openFileDialog(const std::wstring&, const std::wstring& fileType,
                                         const std::wstring& title) {
    return runFileDialog(false, {}, fileType, title);
}

std::wstring UIWindowSdl::saveFileDialog(const std::wstring& fileName, const std::wstring&,
                                         const std::wstring& fileType, const std::wstring& title) {
    return runFileDialog(true, fileName, fileType, title);
}

std::wstring UIWindowSdl::runFileDialog(bool save, const std::wstring& fileName, const std::wstring& fileType,
                                        const std::wstring& title) {
    if (!native_) {
        return {};
    }
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    tickTimer_.stop();
    // The chooser takes the pointer: no button may stay pressed in the UI.
    boost::shared_ptr<UI> const ui = native_->ui;
    ui->dispatchMouseUp(0);
    ui->dispatchMouseUp(1);
    std::string const chosen = chooseFile({save, title, fileName, fileType});
    updateTickTimer();
    return utf8ToWide(chosen);
}

bool UIWindowSdl::bringToFront() {
    if (!native_) {
        return false;
    }
    if (!native_->firstFrameShown) {
        // Mapping raises the window; activating it waits for its first frame.
        native_->focusPending = true;
        return true;
    }
    SDL_RaiseWindow(native_->window.get());
    // Without a window manager nothing else gives the window the keyboard.
    SDL_SetWindowInputFocus(native_->window.get());
    return true;
}

bool UIWindowSdl::centerOnScreen() {
    if (!native_) {
        return false;
    }
    // Asked again, the program takes the placing back from the user.
    native_->userPlaced = false;
    native_->centred = true;
    place(*native_, false, true);
    return true;
}

bool UIWindowSdl::keepOnScreen(gfx::Point point, bool pointGivesScreen) {
    if (!native_ || native_->type == Child) {
        return false;
    }
    // The program has placed the window itself: the frame, once known, must not centre it again.
    native_->centred = false;
    SDL_Window* window = native_->window.get();
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (pointGivesScreen) {
        gfx::Point const onDesktop = toScreen(point);
        SDL_Point const origin = desktopOrigin();
        int const px = static_cast<int>(std::floor(onDesktop.x)) + origin.x;
        int const py = static_cast<int>(std::floor(onDesktop.y)) + origin.y;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            if (displayBounds(i).contains(px, py)) {
                display = i;
                break;
            }
        }
    }
    DesktopRect const screen = displayBounds(display);
    keepFrameInside(serverFrame(*native_), screen, placementArea(screen, usableBounds(display)));
    return true;
}

gfx::Point UIWindowSdl::windowPosition() const {
    if (!native_) {
        return {0, 0};
    }
    // Where the window has heard it is, less the frame the server has.
    int x = 0, y = 0;
    SDL_GetWindowPosition(native_->window.get(), &x, &y);
    FrameExtents const frame = serverFrame(*native_).frame;
    SDL_Point const origin = desktopOrigin();
    return {float(x - frame.left - origin.x), float(y - frame.top - origin.y)};
}

gfx::Point UIWindowSdl::toScreen(gfx::Point point) const {
    if (!native_) {
        return {0, 0};
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(native_->window.get(), &x, &y);
    SDL_Point const origin = desktopOrigin();
    float const scale = native_->ui->scale();
    return {float(x - origin.x) + point.x * scale, float(y - origin.y) + point.y * scale};
}

void UIWindowSdl::setOrigin(gfx::Point point) {
    if (!native_) {
        return;
    }
    native_->centred = false;
    int x = 0, y = 0;
    if (native_->type == Child) {
        // Children are placed in their parent's coordinates.
        if (auto const parent = native_->parent.lock(); parent && parent->native_) {
            SDL_GetWindowPosition(parent->native_->window.get(), &x, &y);
        }
    } else {
        FrameExtents const frame = serverFrame(*native_).frame;
        SDL_Point const origin = desktopOrigin();
        x = origin.x + frame.left;
        y = origin.y + frame.top;
    }
    moveWindow(*native_, x + static_cast<int>(std::lround(point.x)),
               y + static_cast<int>(std::lround(point.y)));
}

gfx::Size UIWindowSdl::desktopSize() const {
    if (!native_) {
        return UIWindow::desktopSize();
    }
    gfx::Size size{0, 0};
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        DesktopRect const bounds = displayBounds(i);
        size.width = std::max(size.width, float(bounds.width));
        size.height = std::max(size.height, float(bounds.height));
    }
    return size;
}

bool UIWindowSdl::warpMouse(float* x, float* y) {
    if (!native_ || x == nullptr || y == nullptr) {
        return false;
    }
    float const b = backingScaleFactor();
    // The pointer lands on whole points: the caller learns where.
    float const px = roundHalfAwayFromZero(*x / b);
    float const py = roundHalfAwayFromZero(*y / b);
    *x = px * b;
    *y = py * b;
    float const s = native_->ui->scale() * native_->ui->backingScale();
    warpX_ = *x / s;
    warpY_ = *y / s;
    warpPending_ = true;
    SDL_WarpMouseInWindow(native_->window.get(), static_cast<int>(px), static_cast<int>(py));
    return true;
}

bool UIWindowSdl::showCursor() {
    if (!native_) {
        return false;
    }
    cursorHidden_ = false;
    SDL_ShowCursor(SDL_ENABLE);
    return true;
}

bool UIWindowSdl::hideCursor() {
    if (!native_) {
        return false;
    }
    cursorHidden_ = true;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void* UIWindowSdl::nativeHandle() const {
    return native_ ? native_->window.get() : nullptr;
}

boost::shared_ptr<UI> UIWindowSdl::ui() const {
    return native_ ? native_->ui : nullptr;
}

float UIWindowSdl::backingScaleFactor() const {
    if (!highDpi_ || !native_) {
        return 1.0f;
    }
    int points = 0, pixels = 0;
    SDL_GetWindowSize(native_->window.get(), &points, nullptr);
    SDL_GetWindowSizeInPixels(native_->window.get(), &pixels, nullptr);
    return points > 0 && pixels > 0 ? float(pixels) / float(points) : 1.0f;
}

void UIWindowSdl::setHighDpi(bool on) {
    if (on == highDpi_) {
        return;
    }
    highDpi_ = on;
    if (native_) {
        boost::shared_ptr<UI> const ui = native_->ui;
        ui->setBackingScale(backingScaleFactor());
        ui->processPendingUpdates();
    }
}

void UIWindowSdl::setChainResponderToParent(bool chain) {
    chainResponderToParent_ = chain;
}

void UIWindowSdl::setCursor(const MouseCursor& cursor) {
    if (!native_ || cursor == native_->cursor) {
        return;
    }
    native_->cursor = cursor;
    if (native_->firstFrameShown) {
        applyCursor();
    }
}

void UIWindowSdl::applyCursor() {
    if (SDL_Cursor* shown = native_->cursors.get(native_->cursor)) {
        SDL_SetCursor(shown);
    }
}

void UIWindowSdl::mapWindow() {
    if (!std::exchange(native_->mapped, true)) {
        SDL_ShowWindow(native_->window.get());
    }
}

void UIWindowSdl::onFirstFrameShown() {
    native_->firstFrameShown = true;
    onFrameNews();
    if (!native_) {
        return;
    }
    applySizeLimits();
    if (std::exchange(native_->focusPending, false)) {
        SDL_RaiseWindow(native_->window.get());
        SDL_SetWindowInputFocus(native_->window.get());
    }
    applyCursor();
}

void UIWindowSdl::updateTickTimer() {
    if (native_ && tick.hasHandlers()) {
        if (!tickTimer_.isScheduled()) {
            tickTimer_.start(1, true);
        }
    } else {
        tickTimer_.stop();
    }
}

void UIWindowSdl::onTick() {
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    runGuarded([this] {
        if (native_) {
            tick.emit(*this);
        }
    });
    // The timer runs only while someone listens.
    updateTickTimer();
}

}  // namespace qm
