/*
 * Runs a UI inside an SDL window: it creates the window, keeps its size, place, cursor and focus
 * in step with the UI, and takes everything down on closing. All that exists just while the window
 * is open hangs on native_, so an empty native_ means closed, and methods test it again after
 * calls that may run handlers. Placement is a round trip: news() gathers where the window is, the
 * placement object answers with a size or corner, and carryOut() applies that answer. Showing
 * comes in stages, with activation and the cursor held back until the first frame is shown.
 * Positions given to callers count from the first display's corner, while SDL's are absolute.
 */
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

// One witness for the whole process; while it is empty, witness() does nothing.
UIWindowSdl::PlacementWitness& placementWitness() {
    static UIWindowSdl::PlacementWitness witness;
    return witness;
}

// Open windows by native handle, so that a child finds its parent.
std::map<void*, boost::weak_ptr<UIWindowSdl>>& openWindows() {
    // Keyed by the SDL_Window pointer that nativeHandle() returns. The weak pointers keep no
    // window alive, and close() removes the entry before the SDL window is destroyed.
    static std::map<void*, boost::weak_ptr<UIWindowSdl>> windows;
    return windows;
}

Uint32 sdlWindowFlags(UIWindow::WindowType type, UIWindow::WindowFlags flags, bool highDpi) {
    // Windows start hidden and are shown by mapWindow(), so their size and place can be settled
    // before anyone sees them.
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
    // For example 301 pixels at scale 2 are 150.5 points, which become 151.
    float const points = roundHalfAwayFromZero(pixels / backingScale);
    // Infinity and NaN are caught before the cast, which is undefined for them. A side of 0 pixels
    // gives 1 point.
    return std::isfinite(points) ? static_cast<int>(std::clamp(points, 1.0f, 32767.0f)) : 1;
}

DesktopRect displayBounds(int display) {
    SDL_Rect r{0, 0, 0, 0};
    // A display index that is no longer valid falls back to the first display.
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
    // If the first display starts at x = 1920, a window that SDL has at 2000 is at 80 for the
    // callers. Code that goes back to SDL must add this origin again.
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
    // Taken off first, so that a change of the tick's listeners cannot reach a window that is
    // being destroyed.
    tick.setWatcher(nullptr);
    if (native_) {
        close();
    }
}

void UIWindowSdl::create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui) {
    // A window that is already open, or a missing UI, leaves everything as it is.
    if (native_ || !ui) {
        return;
    }
    boost::shared_ptr<UIWindowSdl> const self = boost::shared_from_raw(this);
    // Built aside and moved into native_ near the end: if SDL cannot make the window, the
    // exception leaves this object closed, and signals raised meanwhile find no native_ to act on.
    auto native = std::make_unique<Native>(*this, type, flags, ui);
    // Run before pixelSize() is read below, so that the window is made for the UI's current size.
    ui->processPendingUpdates();

    if (parent != nullptr) {
        // An unknown handle is no error: the window is then made without a parent.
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
        // A window found in openWindows() is open, so its native_ can be used here. The child
        // starts at its parent's origin until setOrigin() moves it.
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
        // The subscription below keeps a reference to the X11Frame. It stays good when native is
        // moved into native_, because the pointer moves and not the object.
        native->x11->prepare();
        // The server's word on the window's parent and frame comes only with its own messages.
        native->frameNews = std::make_unique<SysWmSubscription>(
            [&x11 = *native->x11](SDL_Event const& event) { return x11.concerns(event); });
    }
    // Children get no placement, and its absence is what setOrigin() and keepOnScreen() go by
    // later.
    if (type != Child) {
        int w = 0, h = 0;
        SDL_GetWindowSize(native->window.get(), &w, &h);
        bool const fit = (flags & Resizable) != 0;
        // A window that cannot be resized gets its present size as the minimum too, so there is no
        // room to shrink it.
        native->placement.emplace(std::make_pair(w, h), fit ? minimumSize(*native) : std::make_pair(w, h),
                                  fit);
        if (fit) {
            if (auto const now = news(*native)) {
                PlacementAnswer const answer = native->placement->open(*now);
                witness("open", *native, *now, answer);
                carryOut(*native, answer);
            }
        }
    }

    // The UI's slots, silenced when the window closes.
    native->releaseWatch.fired.connect(native->token, [this](Timer&) { onFrameNews(); });
    ui->needsRedraw.connect(native->token, [this](const gfx::Region& region) { requestRedraw(region); });
    // A tick asked for during a frame is noted for when that frame is over, instead of arming the
    // next one in the middle of it.
    ui->tickRequested.connect(native->token, [this] {
        if (native_ && native_->inFrame) {
            native_->armAfterFrame = true;
        } else if (native_) {
            native_->frames.arm();
        }
    });
    // Unlike a tick request, an update or redraw raised inside a frame arms nothing.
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
    // From here on a window created with this handle as its parent finds this one.
    openWindows()[native_->window.get()] = self;
    if (parentWindow && parentWindow->native_) {
        parentWindow->native_->children.push_back(self);
    }

    // The window's real backing scale is known only now.
    ui->setBackingScale(backingScaleFactor());
    ui->processPendingUpdates();
    // The updates may run handlers that close the window again; the lines below would then use an
    // empty native_.
    if (!native_) {
        return;
    }
    updateTickTimer();
    ui->setWindow(self);
    ui->invalidateRect(gfx::Rect::makeWH(ui->root()->size().width, ui->root()->size().height));
    native_->frames.arm();
}

std::pair<int, int> UIWindowSdl::minimumSize(Native const& native) {
    UIRoot const& root = *native.ui->root();
    float const s = native.ui->scale();
    auto const atLeastOne = [](float v) { return std::isfinite(v) ? std::max(1, static_cast<int>(v)) : 1; };
    // Rounded up so that the content's minimum still fits: 100.2 at scale 1.5 is 150.3 and gives
    // 151.
    return {atLeastOne(std::ceil(root.minSize().width * s)),
            atLeastOne(std::ceil(root.minSize().height * s))};
}

std::optional<PlacementNews> UIWindowSdl::news(Native const& native) {
    SDL_Window* window = native.window.get();
    // SDL reports a failure as a negative index, which becomes the first display.
    int const display = std::max(0, SDL_GetWindowDisplayIndex(window));
    DesktopRect const bounds = displayBounds(display);
    if (!native.x11) {
        // Without an X server SDL's word is all there is.
        PlacementNews n;
        n.window = windowRect(window);
        n.frame = frameExtents(window);
        n.screen = bounds;
        n.workArea = usableBounds(display);
        return n;
    }
    std::optional<ServerFrame> const told = native.x11->read();
    // No answer from the server means no news, and the callers then leave the window where it is
    // rather than place it by guesswork.
    if (!told) {
        return std::nullopt;
    }
    // The display as SDL knows it, within the screen the server has now (which RandR may have shrunk).
    PlacementNews n;
    n.window = told->window;
    n.frame = told->frame;
    n.holder = told->frameWindow;
    n.reparents = native.reparents;
    n.screen = placementArea(told->root, bounds);
    n.workArea = told->workArea;
    n.pointerHeld = told->pointerHeld;
    return n;
}

void UIWindowSdl::carryOut(Native& native, PlacementAnswer const& answer) {
    SDL_Window* window = native.window.get();
    if (answer.size) {
        UI& ui = *native.ui;
        float const s = ui.scale();
        // The answer is in scaled units and the root in its own: 900 by 600 at scale 1.5 makes a
        // root of 600 by 400.
        resizeRoot(*ui.root(), {float(answer.size->first) / s, float(answer.size->second) / s});
        ui.processPendingUpdates();
        // An open window follows its root by itself; a window being made does not yet.
        gfx::ISize const pixels = ui.pixelSize();
        float const b = ui.backingScale();
        int const pw = pointsFor(float(pixels.width), b);
        int const ph = pointsFor(float(pixels.height), b);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // An open window may have followed its root already; the comparison spares it a second
        // request for the same size.
        if (pw != w || ph != h) {
            native.requestedWidth = pw;
            native.requestedHeight = ph;
            SDL_SetWindowSize(window, pw, ph);
        }
    }
    if (answer.corner) {
        // SDL puts the frame's corner by the extents it was told: the window's origin is given by
        // them, so that the corner lands where it is asked.
        auto const [x, y] = windowOrigin(*answer.corner, frameExtents(window));
        SDL_SetWindowPosition(window, x, y);
    }
}

void UIWindowSdl::onFrameNews() {
    if (!native_ || !native_->placement) {
        return;
    }
    // Without news the placement is not told anything, and the release watch is not started again
    // either.
    if (auto const now = news(*native_)) {
        PlacementAnswer const answer = native_->placement->hear(*now);
        witness("hear", *native_, *now, answer);
        carryOut(*native_, answer);
        if (native_->placement->awaitsRelease()) {
            // The timer's handler is this method, so the watch goes on from pass to pass and ends
            // by itself once no release is awaited.
            native_->releaseWatch.start(100, false);
        }
    }
}

void UIWindowSdl::setPlacementWitness(PlacementWitness witness) {
    placementWitness() = std::move(witness);
}

void UIWindowSdl::witness(char const* request, Native const& native, PlacementNews const& news,
                          PlacementAnswer const& answer) {
    // Opening, frame news and centring report here; keepOnScreen() and setOrigin() carry out their
    // answers without it.
    if (placementWitness()) {
        placementWitness()(request, news, answer, static_cast<int>(native.placement->verdict()));
    }
}

void UIWindowSdl::close() {
    if (!native_) {
        return;
    }
    closeChildren();
    // A child's closed handlers may have closed this window too, and then the work is done.
    if (!native_) {
        return;
    }
    // From here on the window counts as closed.
    std::unique_ptr<Native> native = std::move(native_);
    openWindows().erase(native->window.get());
    if (auto const parent = native->parent.lock(); parent && parent->native_) {
        // Expired entries go as well. When the destructor is what closes the window, its own entry
        // can no longer be locked and is caught by that same test.
        std::erase_if(parent->native_->children, [this](const boost::weak_ptr<UIWindowSdl>& child) {
            auto const alive = child.lock();
            return !alive || alive.get() == this;
        });
    }
    warpPending_ = false;
    // The UI may have been given to another window meanwhile, whose link must stay.
    if (native->ui->window().get() == this) {
        native->ui->setWindow(nullptr);
    }
    // Silences the UI's slots before the objects they work on are destroyed.
    native->token.reset();
    tickTimer_.stop();
    if (cursorHidden_) {
        cursorHidden_ = false;
        // SDL's cursor visibility holds for the whole process, so a hidden cursor would stay
        // hidden over the other windows.
        SDL_ShowCursor(SDL_ENABLE);
    }
    native.reset();
    // Comes last, so that handlers find the window fully closed, with isOpen() false and no native
    // handle.
    closed.emit(*this);
}

void UIWindowSdl::closeChildren() {
    // The list is moved out because each closing child edits its parent's list, which would upset
    // a loop running over it.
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
    // Keeps the object alive until the loop returns, since the condition reads it after each pass
    // even if the last owner outside lets go.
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
    // The menu is just stored, whether or not the window is open; nothing here displays it.
    menu_ = menu;
    return true;
}

std::wstring UIWindowSdl::openFileDialog(const std::wstring&, const std::wstring& fileType,
                                         const std::wstring& title) {
    // The first argument is ignored, and the dialog starts without a suggested file name.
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
    // No ticks while the chooser is up. updateTickTimer() starts them again afterwards, unless the
    // window was closed or nobody listens.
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
    // Mapping raises the window; activating it waits for its first frame and for the server to show it.
    native_->focusPending = true;
    activateIfShown();
    return true;
}

void UIWindowSdl::activateIfShown() {
    // The exchange stands last on purpose: the request is used up when the other two conditions
    // hold and otherwise stays pending.
    if (native_->firstFrameShown && (SDL_GetWindowFlags(native_->window.get()) & SDL_WINDOW_SHOWN) != 0 &&
        std::exchange(native_->focusPending, false)) {
        SDL_RaiseWindow(native_->window.get());
        // Without a window manager nothing else gives the window the keyboard.
        SDL_SetWindowInputFocus(native_->window.get());
    }
}

bool UIWindowSdl::centerOnScreen() {
    if (!native_) {
        return false;
    }
    if (native_->placement) {
        // True is returned for any open window, also for a child, which has no placement, or when
        // the server gives no news.
        if (auto const now = news(*native_)) {
            PlacementAnswer const answer = native_->placement->centre(*now);
            witness("centre", *native_, *now, answer);
            carryOut(*native_, answer);
        }
    }
    return true;
}

bool UIWindowSdl::keepOnScreen(gfx::Point point, bool pointGivesScreen) {
    if (!native_ || !native_->placement) {
        return false;
    }
    SDL_Window* window = native_->window.get();
    // The window's own display is the default, and it also stands when the point lies on none of
    // the displays.
    int display = std::max(0, SDL_GetWindowDisplayIndex(window));
    if (pointGivesScreen) {
        gfx::Point const onDesktop = toScreen(point);
        SDL_Point const origin = desktopOrigin();
        // toScreen() counts from the first display's corner but displayBounds() is absolute, so
        // the origin is added back. Rounding down keeps points left of or above zero on their
        // side: -0.5 becomes -1, not 0.
        int const px = static_cast<int>(std::floor(onDesktop.x)) + origin.x;
        int const py = static_cast<int>(std::floor(onDesktop.y)) + origin.y;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            if (displayBounds(i).contains(px, py)) {
                display = i;
                break;
            }
        }
    }
    if (auto const now = news(*native_)) {
        carryOut(*native_,
                 native_->placement->keepInside(*now, displayBounds(display), usableBounds(display)));
    }
    return true;
}

gfx::Point UIWindowSdl::windowPosition() const {
    if (!native_) {
        return {0, 0};
    }
    // The frame's corner: where the server has it, or SDL without one.
    DesktopRect window;
    FrameExtents frame;
    if (native_->x11) {
        if (auto const told = native_->x11->read()) {
            window = told->window;
            frame = told->frame;
        }
    } else {
        window = windowRect(native_->window.get());
        frame = frameExtents(native_->window.get());
    }
    SDL_Point const origin = desktopOrigin();
    // With the content at x = 105, a left border of 5 and the origin at 0, the result is 100.
    return {float(window.x - frame.left - origin.x), float(window.y - frame.top - origin.y)};
}

gfx::Point UIWindowSdl::toScreen(gfx::Point point) const {
    if (!native_) {
        return {0, 0};
    }
    int x = 0, y = 0;
    // Measured from the content's corner, without the frame, unlike windowPosition().
    SDL_GetWindowPosition(native_->window.get(), &x, &y);
    SDL_Point const origin = desktopOrigin();
    float const scale = native_->ui->scale();
    // With the window at 2000, the origin at 1920 and scale 1.5, a point at x = 10 is at 80 + 15 =
    // 95.
    return {float(x - origin.x) + point.x * scale, float(y - origin.y) + point.y * scale};
}

void UIWindowSdl::setOrigin(gfx::Point point) {
    if (!native_) {
        return;
    }
    // Rounded rather than cut off, so that 99.9 becomes 100.
    int const dx = static_cast<int>(std::lround(point.x));
    int const dy = static_cast<int>(std::lround(point.y));
    if (!native_->placement) {
        // Children are placed in their parent's coordinates.
        int x = 0, y = 0;
        if (auto const parent = native_->parent.lock(); parent && parent->native_) {
            SDL_GetWindowPosition(parent->native_->window.get(), &x, &y);
        }
        SDL_SetWindowPosition(native_->window.get(), x + dx, y + dy);
        return;
    }
    SDL_Point const origin = desktopOrigin();
    if (auto const now = news(*native_)) {
        // The point is the frame's corner as windowPosition() gives it; with the origin added it
        // is absolute again.
        carryOut(*native_, native_->placement->moveTo(*now, {origin.x + dx, origin.y + dy}));
    }
}

gfx::Size UIWindowSdl::desktopSize() const {
    if (!native_) {
        return UIWindow::desktopSize();
    }
    gfx::Size size{0, 0};
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        DesktopRect const bounds = displayBounds(i);
        // The two sides are taken separately: displays of 1920 by 1080 and 1200 by 1920 give 1920
        // by 1920, which no single display has.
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
    // The target is also kept in the UI's own units, so both scales are divided out, and it is set
    // before SDL moves the pointer.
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
    // The same pointer serves as the key in openWindows(), so it can be passed to create() as the
    // parent.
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
    // A window 800 points wide with 1600 pixels gives 2. The width alone decides, and a width of 0
    // on either side gives 1 instead of a division by zero.
    return points > 0 && pixels > 0 ? float(pixels) / float(points) : 1.0f;
}

void UIWindowSdl::setHighDpi(bool on) {
    if (on == highDpi_) {
        return;
    }
    // SDL's high-DPI flag is set when a window is made. Switching an open window changes just the
    // scale its UI is told, and one made without the flag keeps 1.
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
    // Before the first frame the cursor is just remembered; onFirstFrameShown() applies it.
    if (native_->firstFrameShown) {
        applyCursor();
    }
}

void UIWindowSdl::applyCursor() {
    // Without an SDL cursor for this shape, the one on screen stays.
    if (SDL_Cursor* shown = native_->cursors.get(native_->cursor)) {
        SDL_SetCursor(shown);
    }
}

void UIWindowSdl::mapWindow() {
    // Makes repeated calls harmless: the window is shown once in its life. The caller must have an
    // open window.
    if (std::exchange(native_->mapped, true)) {
        return;
    }
    if (native_->x11) {
        native_->x11->show();
    } else {
        SDL_ShowWindow(native_->window.get());
    }
}

void UIWindowSdl::onFirstFrameShown() {
    // Set before the calls below, because activateIfShown() tests it and setCursor() goes by it
    // from now on.
    native_->firstFrameShown = true;
    onFrameNews();
    // Placing the window can resize the UI, whose handlers may close the window.
    if (!native_) {
        return;
    }
    applySizeLimits();
    activateIfShown();
    applyCursor();
}

void UIWindowSdl::updateTickTimer() {
    if (native_ && tick.hasHandlers()) {
        // A running timer is left alone, as starting it anew on each call would put off the next
        // tick.
        if (!tickTimer_.isScheduled()) {
            tickTimer_.start(1, true);
        }
    } else {
        tickTimer_.stop();
    }
}

void UIWindowSdl::onTick() {
    // A tick handler may close the window and drop the last reference to it; self keeps the object
    // valid for the timer update that follows.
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
