// Builds ".vec" byte streams operation by operation for the drawing tests.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace qm::test {

// Operations return the builder, so a drawing is written as one chain in stream order. Nothing is
// checked, which lets tests write unknown opcodes or cut operands short.
class VecBytes {
  public:
    // The 9-byte header and two 4-byte floats make 17 bytes before the first operation.
    VecBytes(float width, float height) : bytes_("HEADER-9B") {
        number(width);
        number(height);
    }

    VecBytes& op(char code) {
        bytes_.push_back(code);
        return *this;
    }
    // Written low byte first by shifting, whatever the host's byte order: 1.0f is 0x3F800000 and
    // becomes 00 00 80 3F.
    VecBytes& number(float v) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(char((bits >> (8 * i)) & 0xFF));
        }
        return *this;
    }
    VecBytes& move(float x, float y) { return op('m').number(x).number(y); }
    VecBytes& line(float x, float y) { return op('l').number(x).number(y); }
    VecBytes& fill(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        op('f');
        bytes_ += {char(r), char(g), char(b)};
        return *this;
    }
    // Three colour bytes and a float width give 7 operand bytes, against 3 for a fill.
    VecBytes& stroke(std::uint8_t r, std::uint8_t g, std::uint8_t b, float width) {
        op('s');
        bytes_ += {char(r), char(g), char(b)};
        return number(width);
    }
    VecBytes& end() { return op('p'); }

    // The reference lives only as long as the builder, so a test that uses a temporary builder
    // must copy the string or finish with it in the same expression.
    const std::string& str() const { return bytes_; }

  private:
    std::string bytes_;
};

}  // namespace qm::test
