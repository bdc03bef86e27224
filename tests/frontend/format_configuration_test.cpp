/*
 * Builds FormatConfiguration rows on a test screen and checks how each one displays and edits a
 * single InstallLocation. A row receives a pointer into the fixture's configuration, so a click on
 * its checkbox is visible in that table and the tests read the flag back from there. Most checks
 * go through the checkbox and the details container, whose first child is the summary label. Rows
 * are attached and settled before anything is clicked or measured.
 */
#include "frontend/format_configuration.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "engine/configuration.h"
#include "frontend/form_validator_impl.h"
#include "sdk/src/common/util/utf.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/screen_fixture.h"
#include "ui/core/color_theme.h"
#include "ui/core/key_codes.h"
#include "ui/core/style_tags.h"
#include "ui/widgets/label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/vector_drawing.h"

namespace qm {
namespace {

class FormatConfigurationTest : public test::ScreenFixture {
  protected:
    // The row gets the address of the location, so pass an entry that outlives it, never a
    // temporary.
    boost::shared_ptr<FormatConfiguration> addRow(InstallLocation& location) {
        auto row = boost::make_shared<FormatConfiguration>(&location);
        row->setHorizontalAlignment(UIComponent::kAlignFill);
        ui->root()->addChild(row);
        settle();
        return row;
    }
    // Gives null when the first child of the details is not a Label, which is why the first test
    // asserts the result before using it.
    static boost::shared_ptr<Label> summary(const FormatConfiguration& row) {
        return boost::dynamic_pointer_cast<Label>(row.details()->children().at(0));
    }

    // GoogleTest creates a new fixture object for each test, so flags and folders edited in one
    // test do not reach the next.
    Configuration configuration;
};

TEST_F(FormatConfigurationTest, EachConfigurableRowShowsItsFormatAndWhereItGoes) {
    struct Case {
        std::wstring caption;
        bool on;
    };
    // Paired by index with the configurable locations, so the order here must follow the table;
    // the flags are the defaults of an unedited configuration.
    const std::vector<Case> cases = {{L"AU", true}, {L"VST", false}, {L"VST3", true}, {L"AAX", false}};
    // These pointers stay valid only while nothing is added to or removed from
    // configuration.locations.
    std::vector<InstallLocation*> configurable;
    for (InstallLocation& location : configuration.locations) {
        if (location.configurable)
            configurable.push_back(&location);
    }
    // Must be an ASSERT: the loop below indexes configurable by the positions in cases.
    ASSERT_EQ(configurable.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        InstallLocation& location = *configurable[i];
        const auto row = addRow(location);
        const TextButton& box = *row->checkbox();
        EXPECT_EQ(box.text(), cases[i].caption);
        EXPECT_EQ(location.enabled, cases[i].on);
        EXPECT_EQ(box.icon(), cases[i].on ? L"icons/checkbox_checked.vec" : L"icons/checkbox_unchecked.vec");
        EXPECT_EQ(box.horizontalAlignment(), UIComponent::kAlignFill);
        EXPECT_EQ(box.styles().value<styles::TextSize>(), 19);
        EXPECT_EQ(box.styles().value<styles::TextBaseLine>(), 19);
        EXPECT_EQ(box.styles().value<styles::TextCapLine>(), 5);
        EXPECT_EQ(box.styles().value<styles::TextLineHeight>(), 23);
        EXPECT_EQ(box.styles().value<TextButton::IconScale>(), 1.25f);
        EXPECT_EQ(box.iconWidth(), 50);
        EXPECT_EQ(box.iconHeight(), -1);
        EXPECT_EQ(box.iconOffset(), (gfx::Point{0, 2}));
        EXPECT_GT(box.iconDrawing()->drawing().width, 0) << "the icon resource was loaded";

        EXPECT_EQ(row->details()->margin().left, 54);
        EXPECT_EQ(row->details()->margin().right, 0);
        EXPECT_EQ(row->details()->spacing(), 5);
        EXPECT_EQ(row->details()->visibility(),
                  cases[i].on ? UIComponent::kVisible : UIComponent::kCollapsed);
        const auto line = summary(*row);
        ASSERT_TRUE(line);
        // Checked for switched-off rows too: a collapsed line already carries its full text.
        EXPECT_EQ(line->text(),
                  cases[i].caption + L" plugins are installed in " + utf8ToWide(location.folder.string()));
        EXPECT_EQ(line->wrapMode(), Label::kWrapWord);
        EXPECT_EQ(line->styles().value<styles::TextColor>(), themeColors().unimportant_text);
        // Takes the row off the screen so that the next one is not laid out beneath it.
        row->removeFromParent();
    }
}

// VST starts switched off, so the three clicks turn it on, off and on again.
TEST_F(FormatConfigurationTest, AClickFlipsTheFlagTheIconAndTheLineThenFiresChangedBeforeEdited) {
    InstallLocation& vst = test::rowOf(configuration, PluginFormat::VST2);
    const boost::filesystem::path folder = vst.folder;
    const auto row = addRow(vst);
    const std::wstring line = summary(*row)->text();
    // Both signals append to one list, which makes their relative order testable; two entries per
    // click give four after the second.
    std::vector<std::string> fired;
    row->changed.connect(token, [&] { fired.push_back("changed"); });
    row->edited.connect(token, [&] { fired.push_back("edited"); });

    click(*row->checkbox());
    EXPECT_TRUE(vst.enabled);
    EXPECT_EQ(row->checkbox()->icon(), L"icons/checkbox_checked.vec");
    EXPECT_EQ(row->details()->visibility(), UIComponent::kVisible);
    EXPECT_GT(row->details()->size().height, 0) << "the line takes room";
    EXPECT_EQ(fired, (std::vector<std::string>{"changed", "edited"}));

    click(*row->checkbox());
    EXPECT_FALSE(vst.enabled);
    EXPECT_EQ(row->checkbox()->icon(), L"icons/checkbox_unchecked.vec");
    EXPECT_EQ(row->details()->visibility(), UIComponent::kCollapsed);
    // Equal heights also prove that the spacing of the details disappears along with the line.
    EXPECT_FLOAT_EQ(row->size().height, row->checkbox()->size().height) << "a collapsed line takes no room";
    EXPECT_EQ(fired.size(), 4u);

    click(*row->checkbox());
    EXPECT_EQ(summary(*row)->text(), line) << "the line keeps the folder it was built with";
    EXPECT_EQ(vst.folder, folder);
}

TEST_F(FormatConfigurationTest, ReturnOnTheFocusedBoxLeavesItAsItIs) {
    InstallLocation& au = test::rowOf(configuration, PluginFormat::AU);
    const auto row = addRow(au);
    int fired = 0;
    row->changed.connect(token, [&] { ++fired; });
    click(*row->checkbox());
    // Without focus the key press might never reach the box, and the checks after it would pass
    // for the wrong reason.
    ASSERT_TRUE(row->checkbox()->isFocused()) << "a click focuses the box";
    ASSERT_FALSE(au.enabled);

    press(keys::Enter);
    EXPECT_FALSE(au.enabled);
    // The single count comes from the click; Enter adds none.
    EXPECT_EQ(fired, 1);
}

TEST_F(FormatConfigurationTest, ValidationPassesAndTouchesNothing) {
    InstallLocation& aax = test::rowOf(configuration, PluginFormat::AAX);
    // A copy rather than a reference, so it still holds the old values if validation alters the
    // location.
    const InstallLocation before = aax;
    auto row = addRow(aax);
    const boost::shared_ptr<FormValidator> validator =
        boost::make_shared<detail::FormValidatorImpl<FormatConfiguration>>(row);
    // A weak pointer observes the row without owning it. Once the screen and the local pointer let
    // go, only the validator can be keeping it alive.
    const boost::weak_ptr<FormatConfiguration> watched = row;
    row->removeFromParent();
    row.reset();
    ASSERT_FALSE(watched.expired()) << "the validator keeps its row";
    EXPECT_TRUE(validator->validate());
    EXPECT_EQ(aax.enabled, before.enabled);
    EXPECT_EQ(aax.folder, before.folder);
}

TEST_F(FormatConfigurationTest, AFolderThatIsNotUtf8ShowsReplacementCharacters) {
    InstallLocation& au = test::rowOf(configuration, PluginFormat::AU);
    // The byte 0xFF never occurs in valid UTF-8. It is set before the row is built, and only the
    // displayed text swaps it for U+FFFD; the stored path keeps the raw byte.
    au.folder = std::string("/Plug\xff-Ins");
    const auto row = addRow(au);
    EXPECT_EQ(summary(*row)->text(), L"AU plugins are installed in /Plug\xfffd-Ins");
    EXPECT_EQ(au.folder.string(), std::string("/Plug\xff-Ins"));
}

}  // namespace
}  // namespace qm
