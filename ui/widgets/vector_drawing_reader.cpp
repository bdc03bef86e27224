/*
 * Turns the bytes of a drawing into a DrawingData, either by passing data that begins with '<' to
 * the SVG reader or by decoding a binary operation stream. After a fixed header, one loop reads an
 * opcode, checks that its operands are there and applies it to an ElementBuilder. Path and paint
 * operations gather in the builder's current element, which 'p' or the end of the data closes and
 * appends if it is usable. The unchecked reads of OperandReader rely on the sizes given by
 * operandSize.
 */
#include "ui/widgets/vector_drawing_reader.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/widgets/svg_drawing_reader.h"

namespace qm {
namespace {

// Nine leading bytes, then width and height as four-byte floats: 9 + 4 + 4 = 17.
constexpr std::size_t kHeaderSize = 17;
constexpr std::size_t kWidthOffset = 9;
constexpr std::size_t kHeightOffset = 13;

// Bounds-checked little-endian reads from the operation stream.
class OperandReader {
  public:
    OperandReader(std::string_view data, std::size_t position) : data_(data), position_(position) {}

    bool atEnd() const { return position_ >= data_.size(); }
    std::size_t position() const { return position_; }
    // Does not check for the end itself: the caller asks has() first, which also keeps position_
    // within the size, so the unsigned subtraction there cannot wrap.
    std::uint8_t byte() { return static_cast<std::uint8_t>(data_[position_++]); }
    // Whether count more bytes are there.
    bool has(std::size_t count) const { return data_.size() - position_ >= count; }

    // Low byte first, whatever the machine's own order: 00 00 80 3F gives 0x3F800000, which
    // number() returns as 1.0.
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t(byte()) << (8 * i);
        }
        return v;
    }
    float number() { return std::bit_cast<float>(word()); }

  private:
    std::string_view data_;
    std::size_t position_;
};

float readFloatAt(std::string_view data, std::size_t offset) {
    return OperandReader(data, offset).number();
}

class ElementBuilder {
  public:
    explicit ElementBuilder(DrawingData& drawing) : drawing_(drawing) {}

    gfx::Path& path() { return element_.path; }
    void setFill(gfx::Color c) {
        gfx::Paint paint(c);
        paint.setStyle(gfx::Paint::Style::Fill);
        element_.fill = paint;
    }
    void setStroke(gfx::Color c, float width) {
        gfx::Paint paint(c);
        paint.setStyle(gfx::Paint::Style::Stroke);
        // Kept beside the paint for end() to test; a later stroke in the same element replaces
        // both.
        strokeFinite_ = std::isfinite(width);
        paint.setStrokeWidth(width);
        element_.stroke = paint;
    }

    // Appends the element when it has a path and a paint, then starts an empty one.
    void end() {
        const bool painted = element_.fill || element_.stroke;
        if (!element_.path.isEmpty() && painted && element_.path.isFinite() && strokeFinite_) {
            drawing_.elements.push_back(std::move(element_));
        }
        // Reset even when nothing was appended, so a dropped element leaves no path or paint to
        // the next one.
        element_ = DrawingElement{};
        strokeFinite_ = true;
    }

  private:
    DrawingData& drawing_;
    DrawingElement element_;
    bool strokeFinite_ = true;
};

gfx::Color opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
}

// Bytes each opcode needs after itself; 0 for the one-byte ones.
std::size_t operandSize(std::uint8_t op) {
    // Must match what the switch in readVectorDrawing reads: a point is two floats, 8 bytes, so
    // 'c' needs 3 * 8 = 24, and 's' needs three colour bytes and a float, 3 + 4 = 7.
    switch (op) {
        case 'm':
        case 'l':
        case 'L':
            return 8;
        case 'c':
        case 'C':
            return 24;
        case 'v':
        case 'V':
        case 'y':
        case 'Y':
            return 16;
        case 'X':
            return 4;
        case 'f':
            return 3;
        case 's':
            return 7;
        default:
            return 0;
    }
}

}  // namespace

DrawingData readVectorDrawing(std::string_view data) {
    DrawingData drawing;
    if (data.empty()) {
        return drawing;
    }
    if (data.front() == '<') {
        return readSvgDrawing(data);
    }
    if (data.size() < kHeaderSize) {
        return drawing;
    }
    const float width = readFloatAt(data, kWidthOffset);
    const float height = readFloatAt(data, kHeightOffset);
    if (!std::isfinite(width) || !std::isfinite(height)) {
        return drawing;
    }
    drawing.width = width;
    drawing.height = height;

    ElementBuilder element(drawing);
    OperandReader in(data, kHeaderSize);
    gfx::Point current;
    const auto point = [&] {
        const float x = in.number();
        const float y = in.number();
        // y is stored from the bottom: with height 100, a stored 30 becomes 70.
        return gfx::Point{x, height - y};
    };
    while (!in.atEnd()) {
        const std::uint8_t op = in.byte();
        if (!in.has(operandSize(op))) {
            // Cut inside its operands: reading ends as at the end of the data, without this operation.
            break;
        }
        switch (op) {
            case 'm':
                current = point();
                element.path().moveTo(current);
                break;
            case 'l':
            case 'L':
                current = point();
                element.path().lineTo(current);
                break;
            case 'c':
            case 'C': {
                // Read into locals because the order in which function arguments are evaluated is
                // not fixed, and each point() moves the reader on.
                const gfx::Point c1 = point();
                const gfx::Point c2 = point();
                current = point();
                element.path().cubicTo(c1, c2, current);
                break;
            }
            case 'v':
            case 'V': {
                // Only the second control and the end are stored; the first control is the current
                // point, so current may change only after cubicTo.
                const gfx::Point c2 = point();
                const gfx::Point end = point();
                element.path().cubicTo(current, c2, end);
                current = end;
                break;
            }
            case 'y':
            case 'Y': {
                const gfx::Point c1 = point();
                current = point();
                element.path().cubicTo(c1, current, current);
                break;
            }
            case 'X':
                // The mask removes the sign bit, so 0.0 and -0.0 both select Winding, while 1.0
                // selects EvenOdd.
                element.path().setFillType((in.word() & 0x7FFFFFFFu) != 0 ? gfx::FillType::EvenOdd
                                                                          : gfx::FillType::Winding);
                break;
            case 'f': {
                const std::uint8_t r = in.byte();
                const std::uint8_t g = in.byte();
                const std::uint8_t b = in.byte();
                element.setFill(opaque(r, g, b));
                break;
            }
            case 's': {
                const std::uint8_t r = in.byte();
                const std::uint8_t g = in.byte();
                const std::uint8_t b = in.byte();
                element.setStroke(opaque(r, g, b), in.number());
                break;
            }
            case 'p':
                element.end();
                break;
            default:
                break;
        }
    }
    // Keeps a last element that has no 'p'; right after a 'p' the builder is empty and this adds
    // nothing.
    element.end();
    return drawing;
}

}  // namespace qm
