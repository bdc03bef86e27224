/*
 * Builds a path as a list of verbs beside a list of points, and flattens it into polylines. The
 * shapes are composed from the same moveTo, lineTo, cubicTo and close calls that a caller can use.
 * Together lastMove_ and needsMove_ make each contour begin with a Move, which toPolylines relies
 * on when it adds to the last contour. Reading the lists back means walking the verbs and
 * advancing a point index by as many points as each verb takes.
 */
#include "ui/gfx/path.h"

#include <algorithm>
#include <cmath>

#include "ui/gfx/rrect.h"

namespace qm::gfx {

namespace {

// Control-point distance of a cubic quarter circle of radius 1.
constexpr float kCircleKappa = 0.5522847498f;
// Caps the points one curve can add; past it the chords are longer than the tolerance asks for.
constexpr int kMaxCurveSegments = 1000;

float length(Point v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Segments for a Bezier curve of the given degree so that the polyline stays within tolerance
// (Wang's bound on the second differences of the control points).
int segmentCount(float secondDifference, int degree, float tolerance) {
    // A second difference of 100 at tolerance 0.25 gives 100 for degree 2, so 10 segments, and 300
    // for degree 3, so 18.
    const double bound = degree * (degree - 1) / 8.0 * secondDifference / tolerance;
    // Written negated so that a NaN bound also gives one segment.
    if (!(bound > 1)) {
        return 1;
    }
    // The cap is applied in double, before the cast, as an infinite bound has no int value.
    return int(std::min<double>(std::ceil(std::sqrt(bound)), kMaxCurveSegments));
}

}  // namespace

void Path::injectMoveIfNeeded() {
    // True at first and after close(): the next contour then starts at (0, 0) or at the closed
    // contour's start.
    if (needsMove_) {
        moveTo(lastMove_);
    }
}

Path& Path::moveTo(Point p) {
    verbs_.push_back(Verb::Move);
    points_.push_back(p);
    lastMove_ = p;
    needsMove_ = false;
    return *this;
}

Path& Path::lineTo(Point p) {
    injectMoveIfNeeded();
    verbs_.push_back(Verb::Line);
    points_.push_back(p);
    return *this;
}

Path& Path::quadTo(Point control, Point end) {
    injectMoveIfNeeded();
    verbs_.push_back(Verb::Quad);
    points_.push_back(control);
    points_.push_back(end);
    return *this;
}

Path& Path::cubicTo(Point control1, Point control2, Point end) {
    injectMoveIfNeeded();
    verbs_.push_back(Verb::Cubic);
    points_.push_back(control1);
    points_.push_back(control2);
    points_.push_back(end);
    return *this;
}

Path& Path::close() {
    // A repeated close() adds no second verb, and on an empty path it adds none, so a Close has a
    // Move somewhere before it.
    if (!verbs_.empty() && verbs_.back() != Verb::Close) {
        verbs_.push_back(Verb::Close);
    }
    needsMove_ = true;
    return *this;
}

Path& Path::addRect(const Rect& r) {
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    return close();
}

Path& Path::addRRect(const RRect& rr) {
    if (rr.isEmpty()) {
        return *this;
    }
    if (rr.isRect()) {
        return addRect(rr.rect());
    }
    const Rect& r = rr.rect();
    const Point ul = rr.radii(RRect::UpperLeft);
    const Point ur = rr.radii(RRect::UpperRight);
    const Point lr = rr.radii(RRect::LowerRight);
    const Point ll = rr.radii(RRect::LowerLeft);
    const float k = kCircleKappa;
    moveTo(r.left + ul.x, r.top);
    // Each side is a line between the ends of its corner arcs, of zero length when the two radii
    // fill the side.
    lineTo(r.right - ur.x, r.top);
    if (ur.x > 0) {
        // For a radius of 10, each control point lies about 4.48 from the corner, along one of its
        // sides.
        cubicTo({r.right - ur.x * (1 - k), r.top}, {r.right, r.top + ur.y * (1 - k)},
                {r.right, r.top + ur.y});
    }
    lineTo(r.right, r.bottom - lr.y);
    if (lr.x > 0) {
        cubicTo({r.right, r.bottom - lr.y * (1 - k)}, {r.right - lr.x * (1 - k), r.bottom},
                {r.right - lr.x, r.bottom});
    }
    lineTo(r.left + ll.x, r.bottom);
    if (ll.x > 0) {
        cubicTo({r.left + ll.x * (1 - k), r.bottom}, {r.left, r.bottom - ll.y * (1 - k)},
                {r.left, r.bottom - ll.y});
    }
    lineTo(r.left, r.top + ul.y);
    if (ul.x > 0) {
        cubicTo({r.left, r.top + ul.y * (1 - k)}, {r.left + ul.x * (1 - k), r.top}, {r.left + ul.x, r.top});
    }
    return close();
}

Path& Path::addOval(const Rect& bounds) {
    const Rect r = bounds.makeSorted();
    if (r.isEmpty()) {
        return *this;
    }
    return addRRect(RRect::makeOval(r));
}

Path& Path::addCircle(Point center, float radius) {
    if (!(radius > 0)) {
        return *this;
    }
    return addOval(
        Rect::makeLTRB(center.x - radius, center.y - radius, center.x + radius, center.y + radius));
}

Path& Path::addPath(const Path& other) {
    verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
    // A later lineTo has to continue from the appended contours, not from this path's own. The
    // fill type stays this path's.
    if (!other.verbs_.empty()) {
        lastMove_ = other.lastMove_;
        needsMove_ = other.needsMove_;
    }
    return *this;
}

bool Path::isFinite() const {
    return std::all_of(points_.begin(), points_.end(),
                       [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

Rect Path::bounds() const {
    return Rect::bounds(points_.data(), int(points_.size()));
}

void Path::transform(const Matrix& m) {
    m.mapPoints(points_.data(), points_.data(), int(points_.size()));
    // An injected Move would otherwise start at the untransformed position.
    lastMove_ = m.mapPoint(lastMove_);
}

Path Path::makeTransform(const Matrix& m) const {
    Path p = *this;
    p.transform(m);
    return p;
}

// Also returns the fill type to Winding and the start point to (0, 0).
void Path::reset() {
    *this = Path();
}

std::vector<Path::Polyline> Path::toPolylines(float tolerance) const {
    std::vector<Polyline> contours;
    std::size_t i = 0;
    for (Verb v : verbs_) {
        switch (v) {
            case Verb::Move:
                contours.push_back({{points_[i++]}, false});
                break;
            case Verb::Line:
                contours.back().points.push_back(points_[i++]);
                break;
            case Verb::Quad: {
                const Point p0 = contours.back().points.back();
                const Point p1 = points_[i], p2 = points_[i + 1];
                i += 2;
                const int n = segmentCount(length(p0 - p1 * 2 + p2), 2, tolerance);
                // Starts at 1 because p0 is already in the polyline. At s == n, t is exactly 1, so
                // the curve ends on p2 and the next verb starts there.
                for (int s = 1; s <= n; ++s) {
                    const float t = float(s) / float(n), u = 1 - t;
                    contours.back().points.push_back(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t));
                }
                break;
            }
            case Verb::Cubic: {
                const Point p0 = contours.back().points.back();
                const Point p1 = points_[i], p2 = points_[i + 1], p3 = points_[i + 2];
                i += 3;
                // A cubic has two second differences, and the larger one bounds the whole curve.
                const float dd = std::max(length(p0 - p1 * 2 + p2), length(p1 - p2 * 2 + p3));
                const int n = segmentCount(dd, 3, tolerance);
                for (int s = 1; s <= n; ++s) {
                    const float t = float(s) / float(n), u = 1 - t;
                    contours.back().points.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) +
                                                     p2 * (3 * u * t * t) + p3 * (t * t * t));
                }
                break;
            }
            case Verb::Close:
                contours.back().closed = true;
                break;
        }
    }
    return contours;
}

}  // namespace qm::gfx
