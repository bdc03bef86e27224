/*
 * Keeps one program-wide factory, empty until set, which makeUIWindow calls afresh for each
 * window.
 */
#include "ui/core/ui_window_factory.h"

#include <stdexcept>
#include <utility>

#include "ui/core/ui_window.h"

namespace qm {
namespace {

// Built on first use, so installing works even during another file's static initialization.
UIWindowFactory& installedFactory() {
    static UIWindowFactory factory;
    return factory;
}

}  // namespace

boost::shared_ptr<UIWindow> makeUIWindow() {
    if (!installedFactory()) {
        throw std::runtime_error("No window factory is installed");
    }
    return installedFactory()();
}

UIWindowFactory setUIWindowFactory(UIWindowFactory factory) {
    return std::exchange(installedFactory(), std::move(factory));
}

}  // namespace qm
