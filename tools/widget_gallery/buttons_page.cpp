/*
 * Builds the buttons page as one vertical list of sections, each made by a helper below.
 * Interaction states cannot be shown live side by side, so stateShot() renders a separate small
 * tree for each, feeds it input and puts the resulting bitmap in the grid. Those renderings happen
 * while makeButtonsPage() runs, so the icons must be loadable by then. Spinners get constant
 * clocks to keep the pictures repeatable.
 */
#include "tools/widget_gallery/buttons_page.h"

#include <string>

#include <boost/make_shared.hpp>

#include "tools/widget_gallery/popup_section.h"
#include "tools/widget_gallery/render_page.h"
#include "ui/core/mouse_event.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/widgets/button_bar.h"
#include "ui/widgets/grid_container.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_icon.h"
#include "ui/widgets/primary_button_style.h"
#include "ui/widgets/progress_spinner.h"
#include "ui/widgets/static_bitmap.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"

namespace qm::gallery {
namespace {

constexpr gfx::Color kPage = 0xFF202428;
constexpr gfx::Color kText = 0xFFE8E8E8;

enum class State { Rest, Hovered, Pressed, Focused };

// Gives the sections one common look by setting the colours on the button itself rather than
// relying on the parent. The toggled text is as dark as the page and would hardly show on an
// unfilled button, so stateShot() replaces it in that case.
boost::shared_ptr<TextButton> styledButton(const std::wstring& text, const std::wstring& icon) {
    auto button = boost::make_shared<TextButton>();
    button->setStyle<styles::TextColor>(kText);
    button->setStyle<styles::TextColorHover>(0xFFFFC857);
    button->setStyle<TextButton::BackgroundColor>(0xFF30363C);
    button->setStyle<TextButton::HoveredBackgroundColor>(0xFF3E4A58);
    button->setStyle<TextButton::ClickedBackgroundColor>(0xFF14181C);
    button->setStyle<TextButton::ToggledTextColor>(kPage);
    button->setPadding(6, 12, 6, 12);
    button->setText(text);
    button->setIcon(icon);
    return button;
}

UIComponent::Ptr heading(const std::wstring& text) {
    auto label = boost::make_shared<Label>();
    label->setStyle<styles::TextColor>(0xFF9AA4AE);
    label->setText(text);
    return label;
}

// A picture of one button in one interaction state, made with real pointer and focus input: only one
// component of a window can be hovered or focused at a time.
UIComponent::Ptr stateShot(bool toggled, bool filled, State state) {
    // The holder is rendered apart from the page and inherits nothing from it, so it needs the
    // text style and background of its own to blend in.
    auto holder = boost::make_shared<UIComponent>();
    holder->applyStyles(bodyTextStyle);
    holder->backgroundColor = kPage;
    auto button = styledButton(L"Install", L"icons/done.vec");
    // Only the focus picture gets a focusable button, so focus cannot add to the look of the other
    // three.
    button->setFocusableWhenEnabled(state == State::Focused);
    button->fillWhenToggled = filled;
    if (!filled) {
        button->setStyle<TextButton::ToggledTextColor>(0xFF6CB4FF);
    }
    button->setToggled(toggled);
    holder->addChild(button);
    const auto picture = renderPage(holder, 1, [&](UI& ui) {
        // Read inside the callback, because the button has a place in the window only once the
        // holder has been laid out.
        const gfx::Rect r = button->windowRect();
        switch (state) {
            case State::Rest:
                break;
            case State::Hovered:
                // 4 pixels in from the corner is still within the button's own padding of 6 and
                // 12, so the point is over the button whatever its text.
                ui.dispatchMouseMoveTo(r.left + 4, r.top + 4);
                break;
            case State::Pressed:
                // The press carries no position, so the pointer has to be moved over the button
                // first. No release follows, which leaves the button held down when the picture is
                // taken.
                ui.dispatchMouseMoveTo(r.left + 4, r.top + 4);
                ui.dispatchMouseDown(MouseEvent::kLeft);
                break;
            case State::Focused:
                button->focus();
                break;
        }
    });
    auto shown = boost::make_shared<StaticBitmap>();
    shown->setProperty(shown->image, picture);
    shown->setVerticalAlignment(UIComponent::kAlignCenter);
    return shown;
}

UIComponent::Ptr statesGrid() {
    auto grid = boost::make_shared<GridContainer>(GridContainer::kRowByRow);
    // One column for the row's name and four for the states. Children fill the grid row by row, so
    // each row must add exactly five; the empty first title holds the corner above the names.
    grid->setColumns(5);
    grid->setSpacingX(16);
    grid->setSpacingY(8);
    for (const wchar_t* title : {L"", L"rest", L"hovered", L"pressed", L"focused"}) {
        grid->addChild(heading(title));
    }
    struct Row {
        const wchar_t* name;
        bool toggled;
        bool filled;
    };
    for (const Row row :
         {Row{L"plain", false, true}, Row{L"toggled", true, true}, Row{L"toggled, no fill", true, false}}) {
        auto name = heading(row.name);
        name->setVerticalAlignment(UIComponent::kAlignCenter);
        grid->addChild(name);
        // Must keep the order of the titles above, since only the position in the row ties a
        // picture to its heading.
        for (const State state : {State::Rest, State::Hovered, State::Pressed, State::Focused}) {
            grid->addChild(stateShot(row.toggled, row.filled, state));
        }
    }
    return grid;
}

UIComponent::Ptr iconPositions() {
    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(12);
    const wchar_t* names[] = {L"Left", L"Right", L"Above", L"Below", L"Overlaid"};
    // Relies on the position constants running from 0 to kIconOverlaid without gaps and in the
    // order of the names. A new position needs a new name, or the index runs past the array.
    for (std::int32_t position = 0; position <= TextButton::kIconOverlaid; ++position) {
        auto button = styledButton(names[position], L"icons/folder.vec");
        button->setIconPosition(position);
        if (position == TextButton::kIconOverlaid) {
            button->setIconColor(0xFF6CB4FF);
            button->setTextAlignment(Label::kAlignTextCenter);
            button->setFixedSize(90, 48);
        }
        button->setVerticalAlignment(UIComponent::kAlignCenter);
        row->addChild(button);
    }
    return row;
}

UIComponent::Ptr disabledRow() {
    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(12);
    auto plain = styledButton(L"Disabled", L"icons/cog.vec");
    plain->setEnabled(false);
    row->addChild(plain);
    // The disabled button comes first, then the enabled one for comparison; text and state both
    // follow from the same flag.
    for (const bool enabled : {false, true}) {
        auto primary = boost::make_shared<TextButton>();
        primary->applyStyles(primaryButtonStyle);
        // Set after the shared style, so these values win over any padding or height the style
        // brings.
        primary->setPadding(0, 20, 0, 20);
        primary->setFixedHeight(36);
        primary->setText(enabled ? L"Install" : L"Install (disabled)");
        primary->setEnabled(enabled);
        primary->setVerticalAlignment(UIComponent::kAlignCenter);
        row->addChild(primary);
    }
    auto loading = boost::make_shared<LoadingIcon>();
    loading->setText(L"Loading...");
    // A constant in place of running time holds the spinner at one angle.
    loading->spinner()->setClock([] { return std::int64_t(1'300'000'000); });
    row->addChild(loading);
    return row;
}

UIComponent::Ptr busyBar() {
    auto bar = boost::make_shared<ButtonBar>();
    // Stretches the bar over the page's full 680, as it is the one section added without side
    // margins.
    bar->setHorizontalAlignment(UIComponent::kAlignFill);
    bar->setBusy(true);
    bar->setText(L"Installing 2 plug-ins...");
    // A fixed moment of the turn, so that the picture is the same every time.
    bar->spinner()->setClock([] { return std::int64_t(2'100'000'000); });
    bar->addButton(false)->setText(L"Cancel");
    bar->addButton(true)->setText(L"Install");
    return bar;
}

}  // namespace

UIComponent::Ptr makeButtonsPage() {
    auto page = boost::make_shared<VListContainer>();
    page->applyStyles(bodyTextStyle);
    page->setStyle<styles::TextColor>(kText);
    page->setFixedWidth(680);
    page->setSpacing(12);
    page->setPadding(12, 0, 12, 0);
    page->backgroundColor = kPage;
    // The page has padding only above and below, so sections bring their own 12 at each side,
    // leaving 656 of the 680. Returning the component lets the call be nested in addChild().
    const auto indent = [](UIComponent::Ptr c) {
        c->setMargin(0, 12, 0, 12);
        return c;
    };
    page->addChild(indent(heading(L"Appearance")));
    page->addChild(indent(statesGrid()));
    page->addChild(indent(heading(L"Icon positions")));
    page->addChild(indent(iconPositions()));
    page->addChild(indent(heading(L"Disabled, primary and loading")));
    page->addChild(indent(disabledRow()));
    page->addChild(busyBar());
    page->addChild(indent(heading(L"Warning and error dialog")));
    page->addChild(indent(makePopupSection()));
    return page;
}

}  // namespace qm::gallery
