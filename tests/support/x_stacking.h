// XStacking: what a journey needs to see which window is in front. The titles of the mapped
// top-level windows in stacking order, and a plain window of the driver's own that it can raise over
// the program's window.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// The WM_NAME of every mapped child of the root window, bottom first ("" for a window without one).
// Throws std::runtime_error when the display cannot be opened.
std::vector<std::string> mappedTopLevelTitles(const std::string& display);

// True when a window titled `upper` lies above every window titled `lower` in the list.
bool isAbove(const std::vector<std::string>& titles, const std::string& upper, const std::string& lower);

// A mapped, raised top-level window on its own display connection, gone with the object.
class XDriverWindow {
  public:
    // Throws std::runtime_error when the display cannot be opened.
    XDriverWindow(const std::string& display, const std::string& title, int x, int y, int width, int height);
    ~XDriverWindow();
    XDriverWindow(const XDriverWindow&) = delete;
    XDriverWindow& operator=(const XDriverWindow&) = delete;

    // Puts it on top again.
    void raise();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qm::test
