// ClosingLine: the line that ends a run of product tasks: "Done!", or sentences that each name
// products after a lead ("Could not install: "). A run over a large catalogue can name hundreds of
// products; fitted to a few lines of a given width, each sentence keeps its first names and counts
// the others (" and 12 more").
#pragma once

#include <string>
#include <vector>

namespace qm {

class PlainTextWrap;

class ClosingLine {
  public:
    struct Sentence {
        // Ends where the first name begins, e.g. "Could not install: ".
        std::wstring lead;
        // In the order they are named.
        std::vector<std::wstring> names;
    };

    // A line that names nothing, e.g. "Done!".
    explicit ClosingLine(std::wstring plain);
    explicit ClosingLine(std::vector<Sentence> sentences);

    // Every name: what the log keeps.
    std::wstring text() const;

    // The text as one word-wrapped paragraph in at most `maxLines` lines of `available` points,
    // measured with `wrap`'s font. Each sentence keeps at least its first name, cut with an ellipsis
    // to a third of a line when longer, or shorter where the first names would not keep to the lines;
    // after that the names stand in order for as long as the text fits. Without room (nothing laid
    // out yet) the whole text.
    std::wstring fitted(PlainTextWrap& wrap, float available, int maxLines = 2) const;

    const std::vector<Sentence>& sentences() const { return sentences_; }

    // Product names in the order the product list shows them (natural order), as sentences name them.
    static std::vector<std::wstring> inListOrder(std::vector<std::wstring> names);

  private:
    std::wstring plain_;
    std::vector<Sentence> sentences_;
};

}  // namespace qm
