// Fuzz harness of the SVG subset reader.
#include <cstdint>
#include <string_view>

#include "fuzz/drawing_checks.h"
#include "ui/widgets/svg_drawing_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // An input of 10 bytes may give at most 8 * 10 + 64 = 144 points, counting one extra per
    // element.
    qm::fuzz::checkDrawing(qm::readSvgDrawing(text), size, 8);
    return 0;
}
