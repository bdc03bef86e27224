// RecordingInputSink: writes every InputSink call as one line ("down 0", "text 97", "move 10,20") and
// answers "handled" for the calls a test names.
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/window/input_sink.h"

namespace qm::test {

// Turns input callbacks into an ordered text log that a test compares with the lines it expects.
// Calls carrying one number go through add, which logs them and looks the name up in handles; the
// others append to calls directly. The log grows until a test clears it, and handles stays as set,
// so an answer chosen for one event also holds for later ones.
class RecordingInputSink : public InputSink {
  public:
    std::vector<std::string> calls;
    // Call names ("down", "double", "key", "text", "keyup") that answer handled.
    std::set<std::string> handles;

    // The void callbacks drop the result of add, so putting "source", "mods" or "up" in handles
    // changes nothing.
    void setPointerSource(int source) override { add("source", source); }
    void dispatchModifiers(std::uint32_t modifiers) override { add("mods", modifiers); }
    void dispatchMouseMoveTo(float x, float y) override {
        std::ostringstream line;
        // A stream prints 20.0f as "20", where std::to_string would give "20.000000" and break the
        // expected lines.
        line << "move " << x << "," << y;
        calls.push_back(line.str());
    }
    bool dispatchMouseDown(int button) override { return add("down", button); }
    void dispatchMouseUp(int button) override { add("up", button); }
    bool dispatchDoubleClick(int button) override { return add("double", button); }
    void dispatchMouseExit() override { calls.push_back("exit"); }
    void dispatchWheel(float dx, float dy, bool natural) override {
        std::ostringstream line;
        line << "wheel " << dx << "," << dy << (natural ? " natural" : "");
        calls.push_back(line.str());
    }
    bool dispatchKeyDown(int key) override { return add("key", key); }
    bool dispatchKeyUp(int key) override { return add("keyup", key); }
    bool dispatchText(char32_t character) override { return add("text", static_cast<long>(character)); }
    void gainKeyFocus() override { calls.push_back("gain"); }
    void loseKeyFocus() override { calls.push_back("lose"); }
    void unhandledKeyDown(std::uint32_t modifiers, int key) override {
        calls.push_back("unhandled " + std::to_string(modifiers) + " " + std::to_string(key));
    }

  private:
    // Logs before it answers, so a refused call still shows up in calls.
    bool add(std::string const& name, long value) {
        calls.push_back(name + " " + std::to_string(value));
        return handles.count(name) != 0;
    }
};

}  // namespace qm::test
