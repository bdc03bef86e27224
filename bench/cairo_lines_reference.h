// The reference of the long-text benchmarks: a long UTF-8 text drawn the plain way, straight with
// Cairo: split into lines, every line measured (the height a scroll bar needs, with a line per
// wrap), and the lines in view drawn into a window-sized ARGB32 image.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qm::bench {

class CairoLinesReference {
  public:
    CairoLinesReference(const std::string& fontFile, int width, int height);
    ~CairoLinesReference();

    // Draws the first screenful from the top of the text; returns the text's whole height.
    double draw(std::string_view utf8);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::bench
