// Replays a short session on a small form (a panel, two text fields, a button with a ClickHandler):
// moves, presses, typing, Tab and Shift+Tab, as the window host would send them. Every slot call
// on the way is written as "component kind phase" and compared with input_golden.txt.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/source_folder.h"
#include "tests/ui/core/component_fixture.h"
#include "tests/ui/core/input_trace.h"
#include "ui/core/click_handler.h"
#include "ui/core/key_codes.h"

namespace qm {
namespace {

using testing::InputTrace;
using testing::make;
using Ptr = UIComponent::Ptr;

// A focusable field that keeps the characters typed into it.
class Field : public UIComponent {
  public:
    std::string text;

    Field() { setFocusable(true); }

    // Connected after the trace, so that the trace shows the slot before the field acts on it.
    void listen(InputTrace& trace, std::string name) {
        keyEvents(KeyEvent::kCharacter, kBubblePhase).connect(trace.token, [this, &trace, name](KeyEvent& e) {
            text += char(e.character());
            trace.lines.push_back(name + " now reads \"" + text + "\"");
            e.handled = true;
        });
    }
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InputReplay, AFormSessionMatchesTheGoldenTrace) {
    InputTrace trace;
    const auto ui = testing::makeUI();
    const Ptr root = ui->root();
    const Ptr panel = make();
    const auto name = boost::make_shared<Field>();
    const auto email = boost::make_shared<Field>();
    const Ptr button = make();
    root->setFixedSize(300, 200);
    root->addChild(panel);
    panel->setTabScope(true);
    panel->anchorTopLeft(20, 20);
    panel->setFixedSize(260, 160);
    for (auto [c, y] : {std::pair<Ptr, float>{name, 10}, {email, 50}, {button, 100}}) {
        panel->addChild(c);
        c->anchorTopLeft(10, y);
        c->setFixedSize(120, 30);
    }
    ui->processPendingUpdates();
    trace.watch("root", *root);
    trace.watch("panel", *panel);
    trace.watch("name", *name);
    trace.watch("email", *email);
    trace.watch("button", *button);
    trace.watchUnhandled(*ui);
    name->listen(trace, "name");
    email->listen(trace, "email");
    ClickHandler click;
    click.attach(button);
    click.clicked.connect(trace.token,
                          [&](UIComponent&, MouseEvent&) { trace.lines.push_back("button clicked"); });

    std::ostringstream out;
    const auto step = [&](const std::string& title, const auto& action) {
        action();
        out << "# " << title << "\n";
        for (const std::string& line : trace.take()) {
            out << line << "\n";
        }
    };
    // Field centres: name (90, 55), email (90, 95); button (90, 135).
    step("pointer onto the name field", [&] { ui->dispatchMouseMoveTo(90, 55); });
    step("press and release on it", [&] {
        ui->dispatchMouseDown(0);
        ui->dispatchMouseUp(0);
    });
    step("type \"hi\"", [&] {
        ui->dispatchText('h');
        ui->dispatchText('i');
    });
    step("Tab", [&] { ui->dispatchKeyDown(keys::Tab); });
    step("type \"x\"", [&] { ui->dispatchText('x'); });
    step("Shift+Tab", [&] {
        ui->dispatchModifiers(KeyModifiers(KeyModifiers::kShift));
        ui->dispatchKeyDown(keys::Tab);
        ui->dispatchKeyUp(keys::Tab);
        ui->dispatchModifiers(KeyModifiers());
    });
    step("pointer onto the button", [&] { ui->dispatchMouseMoveTo(90, 135); });
    step("click the button", [&] {
        ui->dispatchMouseDown(0);
        ui->dispatchMouseUp(0);
    });
    step("pointer leaves the window", [&] { ui->dispatchMouseExit(); });

    EXPECT_EQ(name->text, "hi");
    EXPECT_EQ(email->text, "x");
    const std::filesystem::path golden = test::sourceFolder(__FILE__) / "input_golden.txt";
    const std::string expected = readFile(golden);
    if (out.str() != expected) {
        std::ofstream("input_actual.txt") << out.str();
    }
    EXPECT_EQ(out.str(), expected) << "actual trace written to input_actual.txt in the test folder";
}

}  // namespace
}  // namespace qm
