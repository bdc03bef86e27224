/*
 * Connects the updater to a progress window through two hooks, open and close. Opening builds the
 * progress component and its UI tree, asks a factory for a window and creates that window around
 * the tree; only a window that really opened is stored in openWindow(). Closing takes the stored
 * window out and closes it, and the window's closed signal stops the event loop. Failure to get a
 * window is logged and otherwise ignored.
 */
#include "app/updater_window.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>

#include "app/updater.h"
#include "app/updater_progress.h"
#include "app/updater_progress_ui.h"
#include "app/updater_window_hooks.h"
#include "platform/linux/display_presence.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/ui.h"
#include "ui/core/ui_window.h"
#include "ui/widgets/label.h"

namespace qm {

namespace {

// What an open progress window holds. Only one updater runs at a time.
struct OpenWindow {
    boost::shared_ptr<UpdaterProgress> progress;
    boost::shared_ptr<UI> ui;
    boost::shared_ptr<UIWindow> window;
    // Binds the label to the updater's status for as long as the window is open.
    boost::shared_ptr<const void> token = boost::make_shared<const int>(0);
};

// An empty optional means that no progress window is open.
std::optional<OpenWindow>& openWindow() {
    static std::optional<OpenWindow> open;
    return open;
}

void closeProgressWindow(Updater& /*updater*/) {
    // Taken out first: closing emits "closed", whose handler must find nothing left to close.
    std::optional<OpenWindow> open = std::exchange(openWindow(), std::nullopt);
    if (open) {
        // The local still holds the window, its tree and the token while close() runs its
        // handlers.
        open->window->close();
    }
}

void openProgressWindow(Updater& updater, const UpdaterWindowFactory& makeWindow) {
    closeProgressWindow(updater);
    OpenWindow open;
    open.progress = boost::make_shared<UpdaterProgress>(updater.startTime());
    // The label starts with the current text; the connection below brings later changes.
    open.progress->label()->setText(updater.statusText());
    const boost::shared_ptr<Label> label = open.progress->label();
    updater.statusChanged.connect(open.token, [label](const std::wstring& text) { label->setText(text); });
    open.ui = makeUpdaterProgressUI(open.progress);

    // Stands as the reason when the factory gives null or create() leaves the window closed
    // without throwing.
    std::wstring problem = L"no window";
    try {
        open.window = makeWindow ? makeWindow() : nullptr;
        if (open.window) {
            open.window->create(UIWindow::Borderless, UIWindow::NoFlags, nullptr, open.ui);
        }
    } catch (const std::exception& e) {
        problem = utf8ToWide(e.what());
        // Drops a window whose create() threw, so the test below treats it as none.
        open.window.reset();
    }
    if (!open.window || !open.window->isOpen()) {
        logWarning(L"The progress window cannot be shown (" + problem +
                   L"); the update check goes on without it");
        // Nothing has been stored yet, so openWindow() stays empty and a later close does nothing.
        return;
    }
    open.window->setTitle(L"Quillmarsh Installer");
    open.window->centerOnScreen();
    const boost::shared_ptr<const void> updaterToken = boost::shared_from_raw(&updater);
    // A close request goes to the updater; the window is not closed here.
    open.window->closeRequested.then(updaterToken, &updater, &Updater::closeWindow);
    open.window->closed.connect(updaterToken, [](UIWindow&) { stopEventLoop(); });
    open.window->bringToFront();
    openWindow() = std::move(open);
}

}  // namespace

void installUpdaterWindowHooks(UpdaterWindowFactory makeWindow) {
    UpdaterWindowHooks hooks;
    hooks.open = [makeWindow = std::move(makeWindow)](Updater& updater) {
        openProgressWindow(updater, makeWindow);
    };
    hooks.close = closeProgressWindow;
    setUpdaterWindowHooks(std::move(hooks));
}

void installUpdaterWindowHooks() {
    installUpdaterWindowHooks([]() -> boost::shared_ptr<UIWindow> {
        if (!hasDisplay()) {
            // openProgressWindow catches this, and the text becomes the reason in its warning. The
            // display is looked for at opening, not when the hooks are installed.
            throw std::runtime_error("no display");
        }
        return makeUIWindowSdl();
    });
}

}  // namespace qm
