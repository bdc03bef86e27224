// Converts an icon drawn in the SVG subset into the ".vec" operation stream the bundle ships:
//     svg2vec INPUT.svg OUTPUT.vec
// Fails when the input holds no drawing element, so a broken icon stops the build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "ui/widgets/svg_drawing_reader.h"
#include "ui/widgets/vector_drawing_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.svg OUTPUT.vec\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const qm::DrawingData drawing = qm::readSvgDrawing(text);
    bool drawn = false;
    for (const qm::DrawingElement& e : drawing.elements) {
        drawn = drawn || (!e.path.isEmpty() && (e.fill || e.stroke));
    }
    if (!drawn || drawing.width <= 0 || drawing.height <= 0) {
        std::fprintf(stderr, "%s: %s holds no drawing with a size\n", argv[0], argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << qm::writeVectorDrawing(drawing);
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
