// A vector outline of contours built from lines and Bezier curves, with its fill rule.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/gfx/matrix.h"
#include "ui/gfx/point.h"
#include "ui/gfx/rect.h"

namespace qm::gfx {

class RRect;

enum class FillType : std::uint8_t { Winding, EvenOdd };

class Path {
  public:
    enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

    FillType fillType() const { return fillType_; }
    void setFillType(FillType t) { fillType_ = t; }

    // A drawing verb without a preceding moveTo starts at the end of the last contour, or at (0, 0).
    Path& moveTo(Point p);
    Path& moveTo(float x, float y) { return moveTo({x, y}); }
    Path& lineTo(Point p);
    Path& lineTo(float x, float y) { return lineTo({x, y}); }
    Path& quadTo(Point control, Point end);
    Path& cubicTo(Point control1, Point control2, Point end);
    Path& close();

    // Closed shapes are traced clockwise on screen (x right, y down), starting at the top left.
    Path& addRect(const Rect& r);
    Path& addRRect(const RRect& rr);
    Path& addCircle(Point center, float radius);
    Path& addOval(const Rect& bounds);
    Path& addPath(const Path& other);

    bool isEmpty() const { return verbs_.empty(); }
    bool isFinite() const;
    // The bounds of every point, control points included.
    Rect bounds() const;
    Point lastPoint() const { return points_.empty() ? Point{} : points_.back(); }

    void transform(const Matrix& m);
    Path makeTransform(const Matrix& m) const;
    void reset();

    // A contour as a polyline whose curves are split into lines no farther than tolerance from
    // the curve; closed or not, its end joins its start when filled.
    struct Polyline {
        std::vector<Point> points;
        bool closed = false;
    };
    std::vector<Polyline> toPolylines(float tolerance = 0.25f) const;

    const std::vector<Verb>& verbs() const { return verbs_; }
    // Move and Line take one point, Quad two, Cubic three, Close none.
    const std::vector<Point>& points() const { return points_; }

    bool operator==(const Path& o) const {
        return fillType_ == o.fillType_ && verbs_ == o.verbs_ && points_ == o.points_;
    }

  private:
    void injectMoveIfNeeded();

    std::vector<Verb> verbs_;
    std::vector<Point> points_;
    FillType fillType_ = FillType::Winding;
    // Where a verb without its own moveTo starts: the last contour's start.
    Point lastMove_;
    bool needsMove_ = true;
};

}  // namespace qm::gfx
