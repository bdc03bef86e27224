/*
 * Builds a vertical list of captioned demonstrations, each wrapped by section(). The scrolling
 * ones share a pattern: fill a Scroller's content(), set an offset, then hand the scroller to a
 * bar placed next to it. Offsets are negative to move the content up or left, and are applied
 * without animation. The edit box that shows the focus takes it when the page joins a UI, and
 * prepareScrollingPage() then runs one frame on the laid-out tree before it is drawn.
 */
#include "tools/widget_gallery/scrolling_page.h"

#include <string>

#include <boost/make_shared.hpp>

#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/widgets/edit_box.h"
#include "ui/widgets/folder_browse_box.h"
#include "ui/widgets/h_list_container.h"
#include "ui/widgets/label.h"
#include "ui/widgets/scrollbar.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/text_styles.h"
#include "ui/widgets/v_list_container.h"
#include "ui/widgets/v_scrollbar.h"

namespace qm::gallery {
namespace {

constexpr gfx::Color kPage = 0xFF202428;
constexpr gfx::Color kWell = 0xFF2C3136;
constexpr gfx::Color kRowColors[] = {0xFF3A4A5C, 0xFF34424F};

boost::shared_ptr<Label> caption(const std::wstring& text) {
    auto label = boost::make_shared<Label>();
    label->applyStyles(smallTextStyle);
    label->setStyle<styles::TextColor>(0xFFB8C0C8);
    label->setText(text);
    return label;
}

// One row of a list: a label on alternating backgrounds, as wide as the list.
UIComponent::Ptr listRow(int index) {
    auto label = boost::make_shared<Label>();
    label->applyStyles(bodyTextStyle);
    label->setStyle<styles::TextColor>(0xFFE8E8E8);
    label->setText(L"Plug-in " + std::to_wstring(index + 1));
    label->setTextAlignment(Label::kAlignTextStart);
    label->setPadding(0, 6, 0, 6);
    label->setFixedHeight(22);
    label->setHorizontalAlignment(UIComponent::kAlignFill);
    label->backgroundColor = kRowColors[index % 2];
    return label;
}

// A vertical scroller with its bar beside it, `height` tall.
UIComponent::Ptr withBar(const boost::shared_ptr<Scroller>& scroller, float height, bool autoHide) {
    auto bar = boost::make_shared<VScrollbar>();
    bar->setProperty(bar->autoHide, autoHide);
    bar->setVerticalAlignment(UIComponent::kAlignFill);
    bar->setScroller(scroller);

    auto pair = boost::make_shared<HListContainer>();
    // The fixed height gives the bar, which fills vertically, the same length as the scroller.
    pair->setFixedHeight(height);
    pair->addChild(scroller);
    pair->addChild(bar);
    return pair;
}

// A vertical scroller of the given size over rows, with a bar beside it, offset applied at once.
UIComponent::Ptr scrolledList(int rows, float width, float height, float offset, bool autoHide) {
    auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->setFixedSize(width, height);
    scroller->backgroundColor = kWell;
    auto list = boost::make_shared<VListContainer>();
    list->setSpacing(1);
    list->setHorizontalAlignment(UIComponent::kAlignFill);
    for (int i = 0; i < rows; ++i) {
        list->addChild(listRow(i));
    }
    // Each level has to fill: the content takes the scroller's width, the list the content's, and
    // the rows the list's. Without this link the rows would not be sure to reach the scroller's
    // edge.
    scroller->content()->setHorizontalAlignment(UIComponent::kAlignFill);
    scroller->content()->addChild(list);
    // Twenty rows of 22 with gaps of 1 are 459 tall, so in a view of 160 an offset of -150 shows
    // 150 to 310 and starts inside "Plug-in 7". Four rows are 91 tall and fit without scrolling.
    scroller->setScrollOffset(false, offset);
    return withBar(scroller, height, autoHide);
}

// A scroller over content six hundred times its height, scrolled to the end: the visible fraction of
// the bar would be a quarter of a point; the thumb keeps its shortest length at the bar's foot.
UIComponent::Ptr longContent(float width, float height) {
    auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->setFixedSize(width, height);
    scroller->backgroundColor = kWell;
    auto column = boost::make_shared<UIComponent>();
    column->setFixedHeight(height * 600);
    column->setHorizontalAlignment(UIComponent::kAlignFill);
    column->backgroundColor = kRowColors[0];
    scroller->content()->setHorizontalAlignment(UIComponent::kAlignFill);
    scroller->content()->addChild(column);
    // At a height of 160 the content is 96000 tall and its end is reached at -95840. The request
    // goes one view further and counts on the scroller to stop at the end.
    scroller->setScrollOffset(false, -height * 600);
    return withBar(scroller, height, true);
}

UIComponent::Ptr horizontalStrip() {
    auto scroller = boost::make_shared<Scroller>(Orientation::Horizontal);
    scroller->setFixedSize(300, 28);
    scroller->backgroundColor = kWell;
    auto strip = boost::make_shared<HListContainer>();
    strip->setSpacing(4);
    strip->setVerticalAlignment(UIComponent::kAlignFill);
    for (int i = 0; i < 12; ++i) {
        auto chip = listRow(i);
        // listRow() makes a row that fills a vertical list. In this strip a chip needs its own
        // width instead, so the fill is undone and the size replaced.
        chip->setHorizontalAlignment(UIComponent::kAlignStart);
        chip->setFixedSize(70, 28);
        strip->addChild(chip);
    }
    scroller->content()->setVerticalAlignment(UIComponent::kAlignFill);
    scroller->content()->addChild(strip);
    // Twelve chips of 70 with gaps of 4 are 884 wide. The view of 300 shows 260 to 560, so
    // "Plug-in 4" and "Plug-in 8" are cut at the edges.
    scroller->setScrollOffset(false, -260);

    auto bar = boost::make_shared<Scrollbar>();
    bar->setProperty(bar->orientation, Orientation::Horizontal);
    bar->setHorizontalAlignment(UIComponent::kAlignFill);
    bar->setScroller(scroller);

    auto column = boost::make_shared<VListContainer>();
    // Same width as the scroller, so the filling bar lines up with it.
    column->setFixedWidth(300);
    column->addChild(scroller);
    column->addChild(bar);
    return column;
}

// The text is already in the box when this returns, so a caller can place the caret by positions
// in it.
boost::shared_ptr<EditBox> editBox(const std::wstring& text, float width, float height) {
    auto box = boost::make_shared<EditBox>();
    box->applyStyles(bodyTextStyle);
    box->setStyle<styles::TextColor>(0xFFE8E8E8);
    box->backgroundColor = kWell;
    box->setPadding(3, 4, 3, 4);
    box->setFixedSize(width, height);
    // Tab moves on to the next widget, as in a form.
    box->setDisabledKeys(EditBox::kTabKey);
    box->setText(text);
    return box;
}

UIComponent::Ptr editBoxes() {
    // The single-line box takes the focus once it is shown, with "Synth" selected.
    auto single = editBox(L"Reed Synth", 150, 22);
    single->setMultiline(false);
    // The first call puts the caret before the S, at 5, and the second extends the selection from
    // there to the end of the text, at 10.
    single->moveCaret(5, false);
    single->moveCaret(10, true);
    // The box belongs to no UI yet, so the focus waits for the signal. The handler uses its
    // argument and captures nothing: holding `single` would make the box own itself and never be
    // freed.
    single->attached.connect(single, [](UIComponent& box, const boost::shared_ptr<UI>&) { box.focus(); });

    auto multi = editBox(L"Several lines: word wrap breaks this text at the box's edge", 150, 48);
    multi->setWrapMode(Label::kWrapWord);

    auto vertical = editBox(L"Vertical", 22, 48);
    vertical->setVertical(true);

    auto row = boost::make_shared<HListContainer>();
    row->setSpacing(16);
    row->addChild(single);
    row->addChild(multi);
    row->addChild(vertical);
    return row;
}

UIComponent::Ptr folderFields() {
    auto valid = boost::make_shared<FolderBrowseBox>();
    valid->applyStyles(bodyTextStyle);
    valid->setFixedWidth(300);
    valid->setPath("/Library/Audio/Plug-Ins/VST3");
    auto invalid = boost::make_shared<FolderBrowseBox>();
    invalid->applyStyles(bodyTextStyle);
    invalid->setFixedWidth(300);
    invalid->setPath("/no/such/folder/for/the/plug-ins");
    // The error state is set by hand, not derived here from the path.
    invalid->setInvalid(true);

    auto column = boost::make_shared<VListContainer>();
    column->setSpacing(6);
    column->addChild(valid);
    column->addChild(invalid);
    return column;
}

// A caption above a demonstration.
UIComponent::Ptr section(const std::wstring& title, UIComponent::Ptr body) {
    auto column = boost::make_shared<VListContainer>();
    column->setSpacing(4);
    column->addChild(caption(title));
    column->addChild(std::move(body));
    return column;
}

}  // namespace

UIComponent::Ptr makeScrollingPage() {
    auto page = boost::make_shared<VListContainer>();
    page->setSpacing(14);
    page->setPadding(12);
    page->backgroundColor = kPage;
    auto lists = boost::make_shared<HListContainer>();
    lists->setSpacing(24);
    lists->addChild(section(L"Scrolled list", scrolledList(20, 180, 160, -150, true)));
    lists->addChild(section(L"Fits, bar without auto-hide", scrolledList(4, 180, 160, 0, false)));
    lists->addChild(section(L"Long content, at its end", longContent(180, 160)));
    page->addChild(lists);
    page->addChild(section(L"Horizontal strip", horizontalStrip()));
    page->addChild(section(L"Edit boxes: single-line, multi-line, vertical", editBoxes()));
    page->addChild(section(L"Folder fields: valid, invalid", folderFields()));
    return page;
}

// Fits renderPage's beforeDraw, which runs after layout, when the single-line box has already
// asked for the focus. What the frame changes is processed again before drawing.
void prepareScrollingPage(UI& ui) {
    ui.frame(0);
}

}  // namespace qm::gallery
