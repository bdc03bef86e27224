/*
 * Builds the byte string in one pass: a header, then for each paintable element its path, fill
 * rule, fill and stroke, closed by 'p'. OperationWriter appends the bytes and flips each y by the
 * drawing's height, while writePath translates the verbs and tracks the contour's start and
 * current point. Layout and byte order mirror what readVectorDrawing expects, so the two must
 * change together.
 */
#include "ui/widgets/vector_drawing_writer.h"

#include <bit>
#include <cstdint>

namespace qm {
namespace {

class OperationWriter {
  public:
    OperationWriter(std::string& out, float height) : out_(out), height_(height) {}

    void op(char code) { out_.push_back(code); }
    // Lowest byte first, the order in which the reader's word() joins them.
    void number(float v) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
    }
    // y counts from the bottom in the file.
    void point(gfx::Point p) {
        number(p.x);
        number(height_ - p.y);
    }
    void rgb(gfx::Color c) {
        // 0x80112233 goes out as 11 22 33.
        out_.push_back(static_cast<char>((c >> 16) & 0xFF));
        out_.push_back(static_cast<char>((c >> 8) & 0xFF));
        out_.push_back(static_cast<char>(c & 0xFF));
    }

  private:
    std::string& out_;
    float height_;
};

// next advances by the points each verb uses: one for Move and Line, two for Quad, three for
// Cubic, none for Close.
void writePath(OperationWriter& w, const gfx::Path& path) {
    const auto& points = path.points();
    std::size_t next = 0;
    gfx::Point start;
    gfx::Point current;
    for (const gfx::Path::Verb verb : path.verbs()) {
        switch (verb) {
            case gfx::Path::Verb::Move:
                start = current = points[next++];
                w.op('m');
                w.point(current);
                break;
            case gfx::Path::Verb::Line:
                current = points[next++];
                w.op('l');
                w.point(current);
                break;
            case gfx::Path::Verb::Quad: {
                // From (0, 0) with control (3, 3) to (6, 0), c1 comes out as (2, 2) and c2 as (4,
                // 2).
                const gfx::Point q = points[next++];
                const gfx::Point end = points[next++];
                // The cubic with the same curve: controls two thirds of the way to the quadratic's.
                const gfx::Point c1{current.x + (q.x - current.x) * 2 / 3,
                                    current.y + (q.y - current.y) * 2 / 3};
                const gfx::Point c2{end.x + (q.x - end.x) * 2 / 3, end.y + (q.y - end.y) * 2 / 3};
                w.op('c');
                w.point(c1);
                w.point(c2);
                w.point(end);
                current = end;
                break;
            }
            case gfx::Path::Verb::Cubic:
                w.op('c');
                w.point(points[next]);
                w.point(points[next + 1]);
                w.point(points[next + 2]);
                current = points[next + 2];
                next += 3;
                break;
            case gfx::Path::Verb::Close:
                w.op('l');
                w.point(start);
                // A curve right after the close begins at the contour's start, and Quad computes
                // c1 from current.
                current = start;
                break;
        }
    }
}

}  // namespace

std::string writeVectorDrawing(const DrawingData& drawing) {
    // Nine characters, which puts the width at offset 9 and the height at 13, where the reader
    // looks for them.
    std::string out = "QMDRAWING";
    OperationWriter w(out, drawing.height);
    w.number(drawing.width);
    w.number(drawing.height);
    for (const DrawingElement& element : drawing.elements) {
        if (element.path.isEmpty() || (!element.fill && !element.stroke)) {
            continue;
        }
        writePath(w, element.path);
        if (element.path.fillType() == gfx::FillType::EvenOdd) {
            w.op('X');
            // The reader takes a non-zero number here as EvenOdd.
            w.number(1.0f);
        }
        if (element.fill) {
            w.op('f');
            w.rgb(element.fill->color());
        }
        if (element.stroke) {
            w.op('s');
            w.rgb(element.stroke->color());
            w.number(element.stroke->strokeWidth());
        }
        // Without it the next element's path and paints would run into this one.
        w.op('p');
    }
    return out;
}

}  // namespace qm
