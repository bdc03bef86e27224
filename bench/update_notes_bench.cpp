// The update screen's release-notes column with very long notes (100,000 lines by default), side
// by side with the same notes drawn straight with Cairo (bench/cairo_lines_reference.h). The
// project's run builds the column as the update screen does (scroller, title, notes list, one
// ReleaseInfoItem given the release) and ends with its first frame in a window-sized back buffer;
// the column is destroyed after the clock stops. The reference lays out and draws the notes' text:
// it takes the column's font size, line pitch and text width from a notes line the column built,
// measures each character once per font with the same face and text options, wraps at the same word
// breaks, indents bullet rows ("* ") as the column does and turns only the rows in view into glyphs.
// It draws the mark-up of a heading ("[b|brings]") as written, where the column draws the word bold;
// headings are short and never wrap. Both sides must give every line the same height; when one
// differs a FAIL line says so and the run ends with 1. The time ratio has no target: it is printed
// only. Then the resident memory that the open column adds, and the peak on the way, against the
// notes' size (no target either: printed only). The release exists before, as the catalogue holds it.
//
//   update_notes_bench [--pairs 15] [--warmup 1] [--sizes 100]   (thousands of lines)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/make_shared.hpp>

#include "bench/cairo_lines_reference.h"
#include "bench/label_text_layout.h"
#include "bench/side_by_side.h"
#include "frontend/release_info_item.h"
#include "frontend/style_presets.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/style_tags.h"
#include "ui/core/ui.h"
#include "ui/core/ui_root.h"
#include "ui/gfx/raster_surface.h"
#include "ui/gfx/region.h"
#include "ui/widgets/label.h"
#include "ui/widgets/lazy_line_list.h"
#include "ui/widgets/scroller.h"
#include "ui/widgets/v_list_container.h"

namespace qm {
namespace {

// The right column of a 1200-wide update screen.
constexpr int kWidth = 720;
constexpr int kHeight = 700;

// Maker's notes: headings, paragraphs and bullet points, now and then a bold word.
std::wstring makeNotes(std::size_t lines) {
    std::wstring notes;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 25 == 0) {
            notes += L"Version 2." + std::to_wstring(i / 25) + L" [b|brings] these changes:\n";
        } else if (i % 5 == 0) {
            notes += L"Presets made with an older version load as before and sound the same.\n";
        } else {
            notes += L"* Fixed a rare crash when a project with " + std::to_wstring(i) +
                     L" tracks was closed while its presets were loading\n";
        }
    }
    return notes;
}

struct OpenColumn {
    boost::shared_ptr<UI> ui;
    boost::shared_ptr<ReleaseInfoItem> item;
};

OpenColumn openColumn(const Release& release, gfx::RasterSurface& surface) {
    OpenColumn open;
    open.ui = boost::make_shared<UI>();
    open.ui->root()->setFixedSize(kWidth, kHeight);
    const auto scroller = boost::make_shared<Scroller>(Orientation::Vertical);
    scroller->anchorAll(0);
    scroller->content()->setHorizontalAlignment(UIComponent::kAlignFill);
    const auto title = boost::make_shared<Label>();
    title->setText(L"Release Notes");
    title->applyStyles(titleTextStyle());
    title->setPadding(70, 65, 20, 20);
    scroller->content()->addChild(title);
    const auto notesList = boost::make_shared<VListContainer>();
    notesList->setHorizontalAlignment(UIComponent::kAlignFill);
    notesList->setPadding(150, 65, 70, 20);
    scroller->content()->addChild(notesList);
    open.item = boost::make_shared<ReleaseInfoItem>();
    open.item->setRelease(release);
    notesList->addChild(open.item);
    open.ui->root()->addChild(scroller);
    open.ui->processPendingUpdates();
    open.ui->render(surface.canvas(), gfx::Region(gfx::IRect::makeWH(kWidth, kHeight)));
    return open;
}

boost::shared_ptr<LazyLineList> notesLines(const OpenColumn& open) {
    for (const auto& child : open.item->notesList()->children()) {
        if (auto lines = boost::dynamic_pointer_cast<LazyLineList>(child))
            return lines;
    }
    std::fprintf(stderr, "the column shows no notes\n");
    std::exit(1);
}

// How the column lays out its notes, for the reference to do the same.
bench::TextLayout notesLayout(const OpenColumn& open) {
    bench::TextLayout layout = bench::builtRowLayout(notesLines(open)->builtRows(), 0, "notes column");
    // Bullet rows: the dot, 5 high with an inset of 8 all round, then the text 20 in.
    layout.bulletPrefix = "* ";
    layout.bulletInset = 20;
    layout.bulletMinHeight = 21;
    return layout;
}

}  // namespace
}  // namespace qm

int main(int argc, char** argv) {
    using namespace qm;
    const bench::Options options = bench::parseOptions(argc, argv, {100});
    const std::string fontFile = bench::useProductFonts();
    const auto surface = gfx::RasterSurface::make({kWidth, kHeight});
    std::unique_ptr<bench::CairoLinesReference> made;
    bool failed = false;

    for (const int thousands : options.sizes) {
        Release release;
        release.version = 0x20000;
        release.day = 19000;
        const std::wstring notes = makeNotes(std::size_t(thousands) * 1000);
        const std::string utf8 = wideToUtf8(notes);
        release.notes = SharedUtf8Text(utf8);
        // The notes end with a line feed, which starts no further line in the column.
        const std::string_view text =
            std::string_view(utf8).substr(0, utf8.size() - (utf8.ends_with('\n') ? 1 : 0));
        std::vector<float> columnHeights;
        {
            const OpenColumn open = openColumn(release, *surface);
            if (!made) {
                // The face the column draws its notes in.
                const std::string face = bench::builtRowFaceFile(notesLines(open)->builtRows(), fontFile);
                made = std::make_unique<bench::CairoLinesReference>(face, kWidth, kHeight);
            }
            made->setLayout(notesLayout(open));
            const boost::shared_ptr<LazyLineList> lines = notesLines(open);
            for (std::size_t i = 0; i < lines->rowCount(); ++i)
                columnHeights.push_back(lines->rowHeight(i));
        }
        (void)made->draw(text);
        if (const auto differ = bench::firstLineHeightDifference(columnHeights, made->lineHeights())) {
            std::printf(
                "FAIL: the sides lay the notes out differently: %zu and %zu lines, first difference at line "
                "%zu\n",
                columnHeights.size(), made->lineHeights().size(), differ->line);
            failed = true;
        } else {
            std::printf("both sides lay out the %zu lines of the notes alike\n", columnHeights.size());
        }

        const auto project = [&] {
            const auto start = std::chrono::steady_clock::now();
            const OpenColumn open = openColumn(release, *surface);
            return bench::secondsSince(start);
        };
        const auto cairo = [&] {
            const auto start = std::chrono::steady_clock::now();
            (void)made->draw(text);
            return bench::secondsSince(start);
        };
        const bench::PairResult result = bench::runInterleaved(options.pairs, options.warmup, project, cairo);
        bench::printPairs("update notes, " + std::to_string(thousands) + "k lines", result);

        bench::trimHeap();
        const std::size_t before = bench::residentBytes();
        bench::resetPeakResident();
        {
            const OpenColumn open = openColumn(release, *surface);
            const double added = double(bench::residentBytes() - before);
            const double peak = double(bench::peakResidentBytes() - before);
            std::printf(
                "%-34s notes %.1f MB as UTF-8, %.1f MB as wide text  resident added %.1f MB (%.2fx UTF-8)  "
                "peak added %.1f MB (%.2fx)\n",
                "", double(utf8.size()) / 1e6, double(notes.size() * sizeof(wchar_t)) / 1e6, added / 1e6,
                added / double(utf8.size()), peak / 1e6, peak / double(utf8.size()));
        }
    }
    return failed ? 1 : 0;
}
