// makeUIWindow: how the toolkit and the widgets make a window without knowing the platform's. The
// program's entry installs the window host's factory; tests may install their own.
#pragma once

#include <functional>

#include <boost/shared_ptr.hpp>

namespace qm {

class UIWindow;

using UIWindowFactory = std::function<boost::shared_ptr<UIWindow>()>;

// A new, closed window from the installed factory. Throws std::runtime_error when none is installed.
boost::shared_ptr<UIWindow> makeUIWindow();

// Installs a factory (empty: none) and returns the previous one. Main thread.
UIWindowFactory setUIWindowFactory(UIWindowFactory factory);

}  // namespace qm
