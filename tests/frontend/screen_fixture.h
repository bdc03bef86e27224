// ScreenFixture: a full-size screen in a UI without a display. The test font set, the theme colours
// on the root with the window's light text, the bundle's "EULA.txt" and check-box icons in a private
// resources folder, update passes until nothing is queued, clicks and keys routed as the window would
// route them, and a PNG of the whole UI in the build folder.
#pragma once

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/style_presets.h"
#include "tests/frontend/ui_clicks.h"
#include "tests/support/fake_millis_clock.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/source_folder.h"
#include "tests/support/test_fonts.h"
#include "ui/core/color_theme.h"
#include "ui/core/fonts.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"

namespace qm::test {

class ScreenFixture : public ::testing::Test {
  protected:
    static constexpr float kWidth = 1425;
    static constexpr float kHeight = 675;

    ScreenFixture() {
        // Before any member of a screen test asks Paths for its folders: they are read once a process.
        processSandboxRoot();
        useTestFontSet();
        Fonts::freeAll();
        applyColorTheme(ThemeColors{});
        resources.write("EULA.txt", sourceFile("app/resources/EULA.txt"));
        resources.write("icons/checkbox_checked.vec", sourceFile("app/icons/checkbox_checked.svg"));
        resources.write("icons/checkbox_unchecked.vec", sourceFile("app/icons/checkbox_unchecked.svg"));
        ui->root()->setFixedSize(kWidth, kHeight);
        ui->root()->applyStyles(rootStyles());
        ui->root()->applyStyles(lightTextStyle());
        ui->updateRequested.connect(token, [this] { updatePending = true; });
    }
    ~ScreenFixture() override { Fonts::freeAll(); }

    // A file of the source tree, read whole.
    static std::string sourceFile(const std::string& relative) {
        std::ifstream in(sourceFolder(__FILE__).parent_path().parent_path() / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    void show(const UIComponent::Ptr& screen) {
        screen->anchorAll(0);
        ui->root()->addChild(screen);
        settle();
    }

    // Update passes until nothing is queued (what one pass anchors is laid out by the next).
    void settle() {
        updatePending = true;
        for (int i = 0; i < 20 && updatePending; ++i) {
            updatePending = false;
            ui->processPendingUpdates();
        }
    }

    // A few frames after the last change: nothing asks for a tick or an update pass.
    void expectIdle() {
        clock.advance(17);
        ui->frame(1.0f / 60);
        settle();
        const auto watch = boost::make_shared<const int>(0);
        int requests = 0;
        ui->tickRequested.connect(watch, [&requests] { ++requests; });
        ui->updateRequested.connect(watch, [&requests] { ++requests; });
        for (int i = 0; i < 3; ++i) {
            clock.advance(17);
            ui->frame(1.0f / 60);
            ui->processPendingUpdates();
        }
        EXPECT_EQ(requests, 0) << "an open screen that nobody touches stays idle";
    }

    void click(const UIComponent& component) {
        clickCentre(*ui, component);
        settle();
    }

    void press(std::int32_t key) {
        ui->dispatchKeyDown(key);
        ui->dispatchKeyUp(key);
        settle();
    }

    // The first Label or TextButton below root (itself included) that shows exactly this text.
    static UIComponent::Ptr findText(const UIComponent::Ptr& root, const std::wstring& text) {
        if (const auto label = boost::dynamic_pointer_cast<Label>(root); label && label->text() == text)
            return root;
        if (const auto button = boost::dynamic_pointer_cast<TextButton>(root);
            button && button->text() == text)
            return root;
        for (const auto& child : root->children()) {
            if (auto found = findText(child, text))
                return found;
        }
        return {};
    }

    template <class T>
    static boost::shared_ptr<T> find(const UIComponent::Ptr& root, const std::wstring& text) {
        return boost::dynamic_pointer_cast<T>(findText(root, text));
    }

    // The whole UI, rendered; written to name in the working folder (the build's tests folder).
    std::shared_ptr<const gfx::Image> render(const std::string& name) {
        const gfx::ISize size{int(ui->root()->size().width), int(ui->root()->size().height)};
        const auto surface = gfx::RasterSurface::make(size);
        EXPECT_NE(surface, nullptr);
        if (!surface)
            return nullptr;
        ui->render(surface->canvas(), gfx::Region(gfx::IRect::makeWH(size.width, size.height)));
        auto picture = surface->makeImageSnapshot();
        EXPECT_TRUE(picture->writePng(name.c_str()));
        return picture;
    }

    FakeMillisClock clock;
    const TestResources resources;
    boost::shared_ptr<UI> ui = boost::make_shared<UI>();
    boost::shared_ptr<const int> token = boost::make_shared<const int>(0);
    bool updatePending = false;
};

}  // namespace qm::test
