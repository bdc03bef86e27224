// The reference of the long-text benchmarks: a long UTF-8 text laid out and drawn the plain way,
// straight with Cairo and FreeType: split into lines, every line word-wrapped and measured with a
// table of each character's advance and ink edge (the metrics the project's text takes from the
// same face, with the same options), and only the rows in view turned into glyphs and drawn into a
// window-sized ARGB32 image. What both sides do per character is the same; the heights of the lines
// are kept, so that a benchmark can check that both sides laid out the same text alike.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::bench {

// How the project lays the text out; a benchmark reads it from the project's own labels.
struct TextLayout {
    double fontSize = 12;
    double lineHeight = 15;
    double leading = 0;
    double baseLine = 12;
    // The text's edges in the picture: lines start at `left` and wrap `width` further right.
    double left = 65;
    double width = 870;
    // Lines that start with this prefix are bullet rows: shown without it, `bulletInset` further
    // right and that much narrower, at least `bulletMinHeight` tall. Empty: no bullets.
    std::string bulletPrefix;
    double bulletInset = 0;
    double bulletMinHeight = 0;
};

class CairoLinesReference {
  public:
    CairoLinesReference(const std::string& fontFile, int width, int height, TextLayout layout = {});
    ~CairoLinesReference();

    void setLayout(const TextLayout& layout);

    // Lays out every line and draws the first screenful from the top of the text; returns the text's
    // whole height.
    double draw(std::string_view utf8);

    // The height of each line of the last draw, in order.
    const std::vector<float>& lineHeights() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::bench
