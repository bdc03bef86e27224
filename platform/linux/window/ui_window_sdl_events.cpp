// UIWindowSdl's events: input translated for the UI, the after-event pass, close requests, exposure,
// resizes, scale changes and dropped files.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/ui_window_sdl_native.h"
#include "ui/core/application_menu.h"
#include "ui/core/ui_root.h"

namespace qm {

// Forwards translated input to the UI; a key-down that no component took goes to the menus.
class UIWindowSdl::UiSink final : public InputSink {
  public:
    // Both the UI and the menu are borrowed, so whoever builds a sink must keep their owners alive
    // for as long as it is used.
    UiSink(UI& ui, const MenuItem* menu) : ui_(ui), menu_(menu) {}

    void setPointerSource(int source) override { ui_.setPointerSource(source); }
    void dispatchModifiers(std::uint32_t modifiers) override {
        ui_.dispatchModifiers(KeyModifiers(modifiers));
    }
    void dispatchMouseMoveTo(float x, float y) override { ui_.dispatchMouseMoveTo(x, y); }
    bool dispatchMouseDown(int button) override { return ui_.dispatchMouseDown(button); }
    void dispatchMouseUp(int button) override { ui_.dispatchMouseUp(button); }
    bool dispatchDoubleClick(int button) override { return ui_.dispatchDoubleClick(button); }
    void dispatchMouseExit() override { ui_.dispatchMouseExit(); }
    void dispatchWheel(float dx, float dy, bool natural) override { ui_.dispatchWheel(natural, {dx, dy}); }
    bool dispatchKeyDown(int key) override { return ui_.dispatchKeyDown(key); }
    bool dispatchKeyUp(int key) override { return ui_.dispatchKeyUp(key); }
    bool dispatchText(char32_t character) override {
        return ui_.dispatchText(static_cast<std::int32_t>(character));
    }
    void gainKeyFocus() override { ui_.gainKeyFocus(); }
    void loseKeyFocus() override { ui_.loseKeyFocus(); }
    void unhandledKeyDown(std::uint32_t modifiers, int key) override {
        activateMenuShortcut(menu_, KeyModifiers(modifiers), key);
    }

  private:
    UI& ui_;
    const MenuItem* menu_;
};

// Any handler below can run UI code that closes the window and resets native_, so code that goes
// on after such a call tests native_ again or works from its own shared pointers.
void UIWindowSdl::handleEvent(const SDL_Event& event) {
    if (!native_) {
        return;
    }
    switch (event.type) {
        case SDL_WINDOWEVENT:
            handleWindowEvent(event);
            break;
        case SDL_SYSWMEVENT:
            // Without an X server x11 is empty and these messages are dropped. The reparent count
            // goes up first, so onFrameNews already runs with the new total.
            if (native_->x11 && native_->x11->concerns(event)) {
                native_->reparents += native_->x11->reparents(event) ? 1 : 0;
                onFrameNews();
            }
            break;
        case SDL_DROPBEGIN:
        case SDL_DROPFILE:
        case SDL_DROPCOMPLETE:
            onDrop(event);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            translateInput(event);
            break;
        default:
            break;
    }
}

// Refreshes scale, modifiers and held buttons from SDL before each event, then lets
// translateSdlInput call back into the sink. Focus changes and the pointer leaving come through
// here too, so they also end with the after-event pass.
void UIWindowSdl::translateInput(const SDL_Event& event) {
    SdlInputState& state = native_->input;
    state.scale = backingScaleFactor();
    state.keyMods = static_cast<std::uint16_t>(SDL_GetModState());
    state.heldButtons = SDL_GetMouseState(nullptr, nullptr);
    // The menu tree stays alive while its item runs, even if the item replaces it.
    boost::shared_ptr<MenuItem> const menu = menu_;
    // The sink holds a plain reference, so this copy keeps the UI alive even if a handler closes
    // the window in mid-dispatch.
    boost::shared_ptr<UI> const ui = native_->ui;
    UiSink sink(*ui, menu.get());
    translateSdlInput(event, state, sink);
    afterEvent();
}

void UIWindowSdl::handleWindowEvent(const SDL_Event& event) {
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // Nothing is closed here: the signal's listeners decide whether the window goes.
            closeRequested.emit(*this);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // An exposure only shows again what was last rendered and asks for no new frame.
            // Before the first frame there is no back buffer and nothing to copy.
            if (native_->backBuffer) {
                gfx::ISize const size = native_->backBuffer->size();
                copyToScreen(gfx::Region(gfx::IRect::makeWH(size.width, size.height)));
            }
            onFrameNews();
            break;
        case SDL_WINDOWEVENT_SHOWN:
            activateIfShown();
            onFrameNews();
            break;
        case SDL_WINDOWEVENT_MOVED:
            onFrameNews();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL sends this event for sizes set by the program as well as by the user;
            // onUserResize tells them apart. The scale is checked afterwards, since a resize can
            // come with a new one.
            onUserResize(event.window.data1, event.window.data2);
            updateBackingScale();
            onFrameNews();
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            updateBackingScale();
            break;
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            translateInput(event);
            break;
        default:
            break;
    }
}

// Runs the UI's pending updates, then delivers a waiting warp as a mouse move, and repeats because
// that move can cause more updates or another warp. It ends at the first pass that finds no warp
// pending, or once the window is closed.
void UIWindowSdl::afterEvent() {
    while (native_) {
        boost::shared_ptr<UI> const ui = native_->ui;
        ui->processPendingUpdates();
        if (!warpPending_ || !native_) {
            return;
        }
        // Cleared before the dispatch, so a warp requested by the move's own handlers is kept for
        // the next round.
        warpPending_ = false;
        // Takes UI units to device pixels: with scale 1.5 and backing scale 2, a warp to (100, 50)
        // is sent as (300, 150).
        float const s = ui->scale() * ui->backingScale();
        ui->dispatchMouseMove(warpX_ * s, warpY_ * s, 0, 0);
    }
}

// Takes a size in window points and divides by the UI scale to get root units: 1200 points at
// scale 1.5 make a root 800 wide.
void UIWindowSdl::onUserResize(int width, int height) {
    if (!native_) {
        return;
    }
    // Both sides must match. The record is then reset to -1, which no real size equals, so a later
    // user resize to the same size is handled normally.
    if (width == native_->requestedWidth && height == native_->requestedHeight) {
        // The echo of a size this window asked for.
        native_->requestedWidth = native_->requestedHeight = -1;
        return;
    }
    boost::shared_ptr<UI> const ui = native_->ui;
    UIRoot& root = *ui->root();
    float const s = ui->scale();
    gfx::Size const next{float(width) / s, float(height) / s};
    gfx::Size const old = root.size();
    if ((native_->flags & Resizable) != 0) {
        resizeRoot(root, next);
    }
    // Damages only the strips between the old and new edges. Growing from 800x600 to 1000x700
    // marks x 800 to 1000 over the full new height, then y 600 to 700 over the full new width.
    ui->invalidateRect(gfx::Rect::makeLTRB(std::min(next.width, old.width), 0,
                                           std::max(next.width, old.width), next.height));
    ui->invalidateRect(gfx::Rect::makeLTRB(0, std::min(next.height, old.height), next.width,
                                           std::max(next.height, old.height)));
    ui->processPendingUpdates();
    if (!native_) {
        return;
    }
    // The root kept a size of its own (its limits, or a window that does not resize it): the window
    // follows the root.
    gfx::ISize const pixels = ui->pixelSize();
    float const b = backingScaleFactor();
    int const w = std::max(1, static_cast<int>(std::lround(pixels.width / b)));
    int const h = std::max(1, static_cast<int>(std::lround(pixels.height / b)));
    // Without the test for positive pixels, an empty root would shrink the window to 1x1, because
    // w and h are raised to at least 1. The request is recorded before SDL is called, so that its
    // echo is recognised.
    if ((w != width || h != height) && pixels.width > 0 && pixels.height > 0) {
        native_->requestedWidth = w;
        native_->requestedHeight = h;
        SDL_SetWindowSize(native_->window.get(), w, h);
    }
    native_->frames.arm();
}

void UIWindowSdl::resizeRoot(UIRoot& root, gfx::Size next) {
    // A fixed size would win over the new one: the window's size becomes the fixed size, within the
    // root's limits.
    gfx::Size const fixed = root.fixedSize();
    // The lower limit is applied last and so wins if the two conflict, a case std::clamp does not
    // allow. A fixed width with limits 300 to 600 and a new width of 700 becomes 600; a negative
    // side is not fixed and stays -1.
    auto const limit = [](float v, float low, float high) { return std::max(low, std::min(v, high)); };
    if (fixed.width >= 0 || fixed.height >= 0) {
        root.setFixedSize(
            fixed.width >= 0 ? limit(next.width, root.minSize().width, root.maxSize().width) : -1,
            fixed.height >= 0 ? limit(next.height, root.minSize().height, root.maxSize().height) : -1);
    }
    root.setSize(next);
}

void UIWindowSdl::onRootSizeChanged() {
    if (!native_) {
        return;
    }
    boost::shared_ptr<UI> const ui = native_->ui;
    gfx::ISize const pixels = ui->pixelSize();
    if (pixels.width > 0 && pixels.height > 0) {
        float const b = backingScaleFactor();
        int const w = std::max(1, static_cast<int>(std::lround(pixels.width / b)));
        int const h = std::max(1, static_cast<int>(std::lround(pixels.height / b)));
        int cw = 0, ch = 0;
        SDL_GetWindowSize(native_->window.get(), &cw, &ch);
        // The limits go first, so that the old ones do not hold back the new size.
        applySizeLimits();
        // An unchanged size is not requested, as no echo would come to clear the record and a
        // later user resize could be mistaken for it.
        if (cw != w || ch != h) {
            native_->requestedWidth = w;
            native_->requestedHeight = h;
            SDL_SetWindowSize(native_->window.get(), w, h);
        }
    }
    ui->invalidateRegion(gfx::IRect::makeWH(pixels.width, pixels.height));
    native_->frames.arm();
}

void UIWindowSdl::updateBackingScale() {
    if (!native_) {
        return;
    }
    boost::shared_ptr<UI> const ui = native_->ui;
    float const b = backingScaleFactor();
    // Only a real change reaches the UI, so the frequent size events cost no needless update pass.
    if (b != ui->backingScale()) {
        ui->setBackingScale(b);
        ui->processPendingUpdates();
    }
}

// Turns the root's limits from UI units into window points. Windows that are not resizable get
// none.
void UIWindowSdl::applySizeLimits() {
    if (!native_ || (native_->flags & Resizable) == 0) {
        return;
    }
    UIRoot const& root = *native_->ui->root();
    float const s = native_->ui->scale();
    // Converting an infinite or NaN float to int is undefined, so those become 16384, and finite
    // values are kept within 1 to 16384.
    auto const side = [](float v) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, 1.0f, 16384.0f)) : 16384;
    };
    // The minimum rounds up so that the root always fits, while the maximum is cut down: 300.75
    // gives 301 as a minimum and 300 as a maximum.
    int const minWidth = side(std::ceil(root.minSize().width * s));
    int const minHeight = side(std::ceil(root.minSize().height * s));
    gfx::Size const max = root.maxSize();
    // A maximum counts only if both sides are below 16384; one unlimited side drops it for both.
    bool const bounded = max.width * s < 16384 && max.height * s < 16384;
    int const maxWidth = bounded ? side(max.width * s) : 0;
    int const maxHeight = bounded ? side(max.height * s) : 0;
    if (native_->placement) {
        native_->placement->setMinimum({minWidth, minHeight});
    }
    if (native_->x11) {
        native_->x11->setSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
        return;
    }
    SDL_SetWindowMinimumSize(native_->window.get(), minWidth, minHeight);
    if (bounded) {
        SDL_SetWindowMaximumSize(native_->window.get(), maxWidth, maxHeight);
    }
}

// Collects paths between the begin and complete events and plays the whole drag on completion.
// Relies on handleEvent having checked native_.
void UIWindowSdl::onDrop(const SDL_Event& event) {
    switch (event.type) {
        case SDL_DROPBEGIN:
            native_->dropPaths.clear();
            return;
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                native_->dropPaths.emplace_back(event.drop.file);
            }
            return;
        default:
            break;
    }
    // The list is moved out before any UI code runs, and the explicit clear leaves it empty
    // whatever state the move left. A drop that brought no files ends here.
    std::vector<std::string> paths = std::move(native_->dropPaths);
    native_->dropPaths.clear();
    if (paths.empty()) {
        return;
    }
    boost::shared_ptr<UI> const ui = native_->ui;
    auto record = boost::make_shared<OsDragRecord>();
    record->paths = std::move(paths);
    // SDL tells only where the files landed: the drag enters, moves there and is released at once.
    int mouseX = 0, mouseY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    SDL_GetWindowPosition(native_->window.get(), &windowX, &windowY);
    // Screen position less window position gives points, then device pixels: pointer at 500,
    // window at 300 and scale 2 give 400.
    float const b = backingScaleFactor();
    float const x = float(mouseX - windowX) * b;
    float const y = float(mouseY - windowY) * b;
    ui->beginInput();
    // The guard pairs beginInput with endInput on every way out, exceptions included. It is
    // declared after ui, so it runs while the UI is still held.
    struct EndInput {
        UI& ui;
        ~EndInput() { ui.endInput(); }
    } endInput{*ui};
    ui->beginDrag(OSDragDropMetaModePayload(record));
    // Starting the drag can run handlers that close the window.
    if (native_) {
        native_->drag = record;
    }
    ui->dispatchMouseMoveTo(x, y);
    ui->dispatchMouseUp(0);
    // Read only after the move and release, which give the UI its chance to settle on a target.
    // The reference is weak: with no target, or one already gone, nothing is dropped.
    if (auto const target = record->dropTarget.lock()) {
        // The target takes UI units, so the pixel scaling is undone: 400 pixels at scale 1.25 and
        // backing scale 2 become 160.
        float const s = ui->scale() * ui->backingScale();
        float dropX = x / s;
        float dropY = y / s;
        target->drop(&dropX, &dropY);
    }
    ui->endDrag();
}

}  // namespace qm
