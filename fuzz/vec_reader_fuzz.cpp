// Fuzz harness of the drawing reader on ".vec" operation streams.
#include <cstdint>
#include <string_view>

#include "fuzz/drawing_checks.h"
#include "ui/widgets/vector_drawing_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Skip the SVG road here: the SVG harness covers it.
    if (!bytes.empty() && bytes.front() == '<') {
        return 0;
    }
    qm::fuzz::checkDrawing(qm::readVectorDrawing(bytes), size, 1);
    return 0;
}
