// Edges: four distances around a rectangle (a component's margin or padding).
#pragma once

namespace qm {

struct Edges {
    float top = 0;
    float right = 0;
    float bottom = 0;
    float left = 0;

    bool operator==(const Edges&) const = default;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

}  // namespace qm
