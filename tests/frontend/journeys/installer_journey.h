// InstallerJourney: a Journey through the real installer program: its entry runs with the journey's
// arguments, the driver finds the window and its components through the controller registered for
// the run, and clicks components where the window shows them.
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/shared_ptr.hpp>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program_entry.h"
#include "frontend/super_soaker.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/ui_find.h"
#include "tests/support/journey.h"
#include "tests/support/journey_catalogue.h"
#include "tests/support/wait_until.h"
#include "ui/core/ui.h"
#include "ui/core/ui_component.h"
#include "ui/core/ui_root.h"
#include "ui/core/ui_window.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/popup_host.h"

namespace qm::test {

// Main thread: the controller of the run, or null before and after it.
inline SuperSoaker* runningController() {
    return ContextScope::isRegistered<SuperSoaker>() ? ContextScope::get<SuperSoaker>() : nullptr;
}

// Main thread: the window's place on the screen in device pixels.
inline std::optional<gfx::IRect> installerWindowRect() {
    SuperSoaker* controller = runningController();
    if (!controller || !controller->window() || !controller->window()->isOpen())
        return std::nullopt;
    const gfx::Point at = controller->window()->windowPosition();
    const gfx::ISize pixels = controller->ui()->pixelSize();
    return gfx::IRect::makeXYWH(int(at.x), int(at.y), pixels.width, pixels.height);
}

// Runs the installer's entry with the arguments (the program path first, as the journey's own) and
// the script; returns the exit code.
inline int runInstallerJourney(Journey& journey, const std::vector<std::string>& arguments,
                               const std::function<void(JourneyDriver&)>& drive) {
    std::vector<std::string> argv{boost::filesystem::read_symlink("/proc/self/exe").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return journey.run([&] { return programMain(argv); }, drive, installerWindowRect);
}

// Main thread: whether every component of the tree holds.
inline bool everyComponent(const boost::shared_ptr<UIComponent>& component,
                           const std::function<bool(const UIComponent&)>& holds) {
    if (!holds(*component))
        return false;
    for (const auto& child : component->children()) {
        if (!everyComponent(child, holds))
            return false;
    }
    return true;
}

// Main thread: no component holds changes not yet laid out.
inline bool noPendingChanges(const boost::shared_ptr<UIComponent>& component) {
    return everyComponent(component, [](const UIComponent& c) { return !c.hasPendingChanges(); });
}

// Main thread: every change is laid out and drawn.
inline bool uiSettled() {
    const auto& ui = runningController()->ui();
    return noPendingChanges(ui->root()) && ui->dirtyRegion().isEmpty();
}

// Main thread: every change is drawn and every fade and slide has ended (no component waits for an
// animation step); for screenshots.
inline bool uiAtRest() {
    return uiSettled() && everyComponent(runningController()->ui()->root(),
                                         [](const UIComponent& c) { return !c.tickPending(); });
}

// Main thread: the pop-up hosts over the window (the error dialogs), oldest first.
inline std::vector<boost::shared_ptr<PopupHost>> dialogHosts() {
    std::vector<boost::shared_ptr<PopupHost>> found;
    for (const auto& child : runningController()->ui()->root()->children()) {
        if (auto host = boost::dynamic_pointer_cast<PopupHost>(child))
            found.push_back(std::move(host));
    }
    return found;
}

// Driver thread: waits until a Label or TextButton with the text is in the window.
inline bool waitForText(JourneyDriver& driver, const std::wstring& text) {
    return driver.waitFor([&] {
        SuperSoaker* controller = runningController();
        return controller && findText(controller->ui()->root(), text) != nullptr;
    });
}

// Main thread: where the component with the text is on the screen in device pixels, once laid out.
// Nothing while a layout is pending: a component just shown still has the place of its last layout.
inline std::optional<gfx::IRect> screenRectOfTextNow(const std::wstring& text) {
    SuperSoaker* controller = runningController();
    const auto component = controller ? findText(controller->ui()->root(), text) : nullptr;
    const std::optional<gfx::IRect> window = installerWindowRect();
    if (!component || !window || controller->ui()->root()->size().width <= 0 ||
        !noPendingChanges(controller->ui()->root()))
        return std::nullopt;
    const gfx::Rect rect = component->windowRect();
    const float scale = float(controller->ui()->pixelSize().width) / controller->ui()->root()->size().width;
    const auto found =
        gfx::IRect::makeLTRB(window->left + int(rect.left * scale), window->top + int(rect.top * scale),
                             window->left + int(rect.right * scale), window->top + int(rect.bottom * scale));
    return found.isEmpty() ? std::nullopt : std::optional<gfx::IRect>(found);
}

// Driver thread: waits until the component with the text is laid out and returns its place on the
// screen; throws when it never is.
inline gfx::IRect screenRectOfText(JourneyDriver& driver, const std::wstring& text) {
    std::optional<gfx::IRect> found;
    driver.waitFor([&] { return (found = screenRectOfTextNow(text)).has_value(); });
    if (!found)
        throw std::runtime_error("nothing shows the text " + wideToUtf8(text));
    return *found;
}

// Driver thread: clicks the centre of the component with the text, as the window shows it.
inline void clickText(JourneyDriver& driver, const std::wstring& text) {
    const gfx::IRect rect = screenRectOfText(driver, text);
    driver.input().moveTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    driver.input().click(1);
}

// Driver thread: waits until the screen shows only the colour in the rectangle: what was drawn there
// is gone.
inline bool waitUntilCleared(JourneyDriver& driver, const gfx::IRect& rect,
                             std::uint32_t colour = 0xff000000) {
    return waitUntil([&] {
        for (const std::uint32_t pixel :
             driver.input().capture(rect.left, rect.top, int(rect.width()), int(rect.height()))) {
            if (pixel != colour)
                return false;
        }
        return true;
    });
}

// Driver thread: waits until the screen shows something other than the background colour where the
// component with the text is: the window has drawn it.
inline bool waitUntilDrawn(JourneyDriver& driver, const std::wstring& text,
                           std::uint32_t background = 0xff000000) {
    const gfx::IRect rect = screenRectOfText(driver, text);
    return waitUntil([&] {
        for (const std::uint32_t pixel :
             driver.input().capture(rect.left, rect.top, int(rect.width()), int(rect.height()))) {
            if (pixel != background)
                return true;
        }
        return false;
    });
}

// Driver thread: once every change is drawn, whether the screen shows in the area (window points) what
// a whole new drawing of the UI shows there: no change left a piece of an older picture behind.
inline bool screenShowsWholeDrawing(JourneyDriver& driver, const std::function<gfx::Rect()>& area) {
    struct Expected {
        gfx::IRect screen;
        std::vector<std::uint32_t> pixels;
    };
    std::optional<Expected> expected;
    if (!driver.waitFor([&] {
            if (!uiSettled())
                return false;
            const auto& ui = runningController()->ui();
            const std::optional<gfx::IRect> window = installerWindowRect();
            const gfx::ISize size = ui->pixelSize();
            const auto surface = gfx::RasterSurface::make(size);
            if (!window || !surface)
                return false;
            const float scale = float(size.width) / ui->root()->size().width;
            const gfx::Rect points = area();
            gfx::IRect device = gfx::IRect::makeLTRB(
                int(std::floor(points.left * scale)), int(std::floor(points.top * scale)),
                int(std::ceil(points.right * scale)), int(std::ceil(points.bottom * scale)));
            if (!device.intersect(gfx::IRect::makeWH(size.width, size.height)))
                return false;
            ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(size.width, size.height)));
            Expected made{device, {}};
            made.screen.offset(window->left, window->top);
            for (int y = device.top; y < device.bottom; ++y) {
                for (int x = device.left; x < device.right; ++x)
                    made.pixels.push_back(surface->pixelAt(x, y) | 0xff000000u);
            }
            expected = std::move(made);
            return true;
        })) {
        ADD_FAILURE() << "the window never came to rest";
        return false;
    }
    const gfx::IRect& r = expected->screen;
    const std::vector<std::uint32_t> shown =
        driver.input().capture(r.left, r.top, int(r.width()), int(r.height()));
    return shown == expected->pixels;
}

// Driver thread: waits until the controller runs and shows the product list at rest (Idle).
inline bool waitForIdle(JourneyDriver& driver) {
    return driver.waitFor([] {
        SuperSoaker* controller = runningController();
        return controller && controller->mode() == InstallerMode::Idle;
    });
}

// Driver thread: asks the window to close, as its close button does.
inline void requestClose(JourneyDriver& driver) {
    driver.onMainThread([] {
        if (SuperSoaker* controller = runningController())
            controller->window()->closeRequested.emit(*controller->window());
    });
}

}  // namespace qm::test
