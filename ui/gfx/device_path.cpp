/*
 * Maps a path through a matrix, flattens it into polylines and cuts these to a rectangle. A closed
 * contour goes through four polygon passes, left, right, top and bottom, each working on the
 * result of the one before, and is closed again at the end. An open one is cut segment by segment
 * and may come out as several separate runs. The cuts are computed in double and rounded to float
 * when a point is stored.
 */
#include "ui/gfx/device_path.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::gfx {

namespace {

// One Sutherland-Hodgman pass: keeps the part of a closed polygon on the inside of one edge.
template <typename Inside, typename Cross>
std::vector<Point> clipEdge(const std::vector<Point>& in, Inside inside, Cross cross) {
    std::vector<Point> out;
    if (in.empty()) {
        return out;
    }
    // Starting from the last point makes the closing edge, last to first, the first one examined.
    // Without it a crossing on that edge would be lost.
    Point prev = in.back();
    bool prevIn = inside(prev);
    for (Point cur : in) {
        const bool curIn = inside(cur);
        if (curIn != prevIn) {
            out.push_back(cross(prev, cur));
        }
        if (curIn) {
            out.push_back(cur);
        }
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// The part of segment a-b inside the window (Liang-Barsky), if any.
bool clipSegment(Point& a, Point& b, const Rect& w) {
    double t0 = 0, t1 = 1;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    // The point at t is inside edge i when t * p[i] <= q[i], so a negative p[i] gives an entry and
    // a positive one an exit. For x from -10 to 30 and a window from 0 to 20, left gives -10 / -40
    // = 0.25 and right 30 / 40 = 0.75, which leaves x from 0 to 20.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - w.left, double(w.right) - a.x, double(a.y) - w.top,
                         double(w.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so there is no crossing to divide for: it is
        // wholly outside when q[i] is negative, else this edge does not limit it.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // Both ends are measured from the old start, which the next line overwrites.
    const Point start = a;
    a = {float(start.x + t0 * dx), float(start.y + t0 * dy)};
    b = {float(start.x + t1 * dx), float(start.y + t1 * dy)};
    return true;
}

// The divisor is not zero, since clipEdge asks for a crossing only when a and b lie on different
// sides of x. The given x is stored unchanged, so the new point is exactly on the edge.
Point atX(Point a, Point b, float x) {
    const double t = (double(x) - a.x) / (double(b.x) - a.x);
    return {x, float(a.y + t * (double(b.y) - a.y))};
}

Point atY(Point a, Point b, float y) {
    const double t = (double(y) - a.y) / (double(b.y) - a.y);
    return {float(a.x + t * (double(b.x) - a.x)), y};
}

}  // namespace

// The limits themselves are already out of range: a right edge at 4194304 fails. So does a NaN
// edge, as its comparison is false.
bool withinSafeDeviceRange(const Rect& b) {
    const float k = kSafeDeviceCoordinate;
    return b.left > -k && b.top > -k && b.right < k && b.bottom < k;
}

Path clipToDeviceWindow(const Path& path, const Matrix& m, const Rect& w) {
    Path out;
    out.setFillType(path.fillType());
    for (auto& line : path.makeTransform(m).toPolylines(0.1f)) {
        if (!line.closed) {
            // Open outlines are only stroked: keep the runs of segments inside the window, so no
            // closing edge appears.
            bool joined = false;
            Point end;
            for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
                Point a = line.points[i], b = line.points[i + 1];
                if (!clipSegment(a, b, w)) {
                    joined = false;
                    continue;
                }
                // A run goes on only if this segment starts where the last one ended. When the
                // last was cut on leaving the window and this one enters elsewhere, a new contour
                // keeps the two apart.
                if (!joined || a != end) {
                    out.moveTo(a);
                }
                out.lineTo(b);
                end = b;
                joined = true;
            }
            continue;
        }
        auto& poly = line.points;
        poly = clipEdge(
            poly, [&](Point p) { return p.x >= w.left; },
            [&](Point a, Point b) { return atX(a, b, w.left); });
        poly = clipEdge(
            poly, [&](Point p) { return p.x <= w.right; },
            [&](Point a, Point b) { return atX(a, b, w.right); });
        poly = clipEdge(
            poly, [&](Point p) { return p.y >= w.top; }, [&](Point a, Point b) { return atY(a, b, w.top); });
        poly = clipEdge(
            poly, [&](Point p) { return p.y <= w.bottom; },
            [&](Point a, Point b) { return atY(a, b, w.bottom); });
        if (poly.size() < 2) {
            continue;
        }
        out.moveTo(poly[0]);
        for (std::size_t i = 1; i < poly.size(); ++i) {
            out.lineTo(poly[i]);
        }
        out.close();
    }
    return out;
}

}  // namespace qm::gfx
