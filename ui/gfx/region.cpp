/*
 * Keeps a set of pixels as a pixman region held in the bytes of storage_, and can fill it from a
 * path. The constructors leave storage_ initialised and the destructor frees it, so code that
 * calls pixman_region32_fini in between has to initialise it again at once. setPath flattens the
 * path into edges, finds the covered pixels row by row, builds a region from those spans and cuts
 * it to the clip.
 */
#include "ui/gfx/region.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/gfx/path.h"

namespace qm::gfx {

// raw() views plain bytes as pixman's struct, so a struct that outgrows these limits has to stop
// the build.
static_assert(sizeof(pixman_region32_t) <= 24 && alignof(pixman_region32_t) <= 8);

namespace {

pixman_region32_t* raw(unsigned char* storage) {
    return reinterpret_cast<pixman_region32_t*>(storage);
}
const pixman_region32_t* raw(const unsigned char* storage) {
    return reinterpret_cast<const pixman_region32_t*>(storage);
}
pixman_region32_t* mut(const unsigned char* storage) {
    return const_cast<pixman_region32_t*>(raw(storage));
}

// A non-horizontal edge, stored with a above b; winding keeps the direction it had in the path.
struct Edge {
    Point a;
    Point b;
    int winding;  // +1 downward, -1 upward
};

}  // namespace

Region::Region() {
    pixman_region32_init(raw(storage_));
}

// Delegates first because setRect() frees the old contents, which must already be a valid region.
Region::Region(const IRect& r) : Region() {
    setRect(r);
}

Region::Region(const Region& other) : Region() {
    pixman_region32_copy(raw(storage_), mut(other.storage_));
}

Region::Region(Region&& other) noexcept : Region() {
    // pixman has no move: swap the bytes, leaving other an initialised empty region.
    std::swap_ranges(storage_, storage_ + sizeof(storage_), other.storage_);
}

Region& Region::operator=(const Region& other) {
    if (this != &other) {
        pixman_region32_copy(raw(storage_), mut(other.storage_));
    }
    return *this;
}

Region& Region::operator=(Region&& other) noexcept {
    std::swap_ranges(storage_, storage_ + sizeof(storage_), other.storage_);
    return *this;
}

Region::~Region() {
    pixman_region32_fini(raw(storage_));
}

void Region::setEmpty() {
    pixman_region32_clear(raw(storage_));
}

void Region::setRect(const IRect& r) {
    pixman_region32_fini(raw(storage_));
    if (r.isEmpty()) {
        pixman_region32_init(raw(storage_));
        return;
    }
    const pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    pixman_region32_init_rects(raw(storage_), &box, 1);
}

bool Region::isEmpty() const {
    return !pixman_region32_not_empty(mut(storage_));
}

bool Region::isRect() const {
    return pixman_region32_n_rects(mut(storage_)) == 1;
}

IRect Region::bounds() const {
    if (isEmpty()) {
        return {};
    }
    const pixman_box32_t* b = pixman_region32_extents(mut(storage_));
    return {b->x1, b->y1, b->x2, b->y2};
}

bool Region::contains(std::int32_t x, std::int32_t y) const {
    return pixman_region32_contains_point(mut(storage_), x, y, nullptr);
}

bool Region::intersects(const IRect& r) const {
    if (r.isEmpty()) {
        return false;
    }
    pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    return pixman_region32_contains_rectangle(mut(storage_), &box) != PIXMAN_REGION_OUT;
}

std::vector<IRect> Region::rects() const {
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(mut(storage_), &n);
    std::vector<IRect> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    }
    return out;
}

Path Region::boundaryPath() const {
    Path p;
    for (const IRect& r : rects()) {
        // The rectangles do not overlap, so filling the path with either rule covers the region.
        // Sides shared by two rectangles are in the path too.
        p.addRect(Rect::make(r));
    }
    return p;
}

void Region::op(const IRect& r, Op o) {
    op(Region(r), o);
}

void Region::op(const Region& other, Op o) {
    switch (o) {
        case Op::Union:
            pixman_region32_union(raw(storage_), raw(storage_), mut(other.storage_));
            break;
        case Op::Intersect:
            pixman_region32_intersect(raw(storage_), raw(storage_), mut(other.storage_));
            break;
        case Op::Difference:
            pixman_region32_subtract(raw(storage_), raw(storage_), mut(other.storage_));
            break;
    }
}

void Region::translate(std::int32_t dx, std::int32_t dy) {
    pixman_region32_translate(raw(storage_), dx, dy);
}

bool Region::operator==(const Region& other) const {
    // pixman also compares extents, which can differ between two empty regions.
    if (isEmpty() || other.isEmpty()) {
        return isEmpty() == other.isEmpty();
    }
    return pixman_region32_equal(mut(storage_), mut(other.storage_));
}

void Region::setPath(const Path& path, const Region& clip) {
    // clip must be a different region from this one, which is emptied before clip is read.
    setEmpty();
    if (clip.isEmpty() || path.isEmpty() || !path.isFinite()) {
        return;
    }
    std::vector<Edge> edges;
    // Fine steps: near-horizontal chords would otherwise miss pixel centres close to the curve.
    for (const auto& polyline : path.toPolylines(0.01f)) {
        const auto& polygon = polyline.points;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Point a = polygon[i];
            // The modulo joins the last point to the first, so open contours are filled as closed;
            // a single point gives no edge.
            const Point b = polygon[(i + 1) % polygon.size()];
            if (a.y != b.y) {
                edges.push_back(a.y < b.y ? Edge{a, b, 1} : Edge{b, a, -1});
            }
        }
    }
    const IRect limit = clip.bounds();
    IRect box = path.bounds().roundOut();
    if (!box.intersect(limit)) {
        return;
    }
    const bool evenOdd = path.fillType() == FillType::EvenOdd;
    // Edges by their top; each row looks only at the edges that span it.
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.a.y < r.a.y; });
    // Points into edges, which must not grow or be sorted again from here on.
    std::vector<const Edge*> active;
    std::size_t next = 0;
    std::vector<std::pair<double, int>> crossings;
    std::vector<pixman_box32_t> spans;
    for (std::int32_t y = box.top; y < box.bottom; ++y) {
        const double cy = y + 0.5;
        while (next < edges.size() && edges[next].a.y <= cy) {
            active.push_back(&edges[next++]);
        }
        // An edge counts while a.y <= cy < b.y. Where one edge ends and the next starts at y 2.5,
        // row 2 therefore gets one crossing, not two.
        std::erase_if(active, [cy](const Edge* e) { return e->b.y <= cy; });
        crossings.clear();
        for (const Edge* e : active) {
            const double t = (cy - e->a.y) / (double(e->b.y) - e->a.y);
            crossings.emplace_back(e->a.x + t * (double(e->b.x) - e->a.x), e->winding);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].second;
            // Two nested clockwise rectangles give windings of -1, -2, -1 across a row: Winding
            // fills all three gaps, EvenOdd leaves out the middle one.
            const bool inside = evenOdd ? (i % 2 == 0) : winding != 0;
            if (!inside) {
                continue;
            }
            // Pixels whose centre x + 0.5 lies in [from, to).
            const double from = std::ceil(crossings[i].first - 0.5);
            // Crossings at 1.2 and 3.6 give ceil(0.7) = 1 and ceil(3.1) = 4, so pixels 1, 2 and 3.
            // A centre exactly on a side shared by two shapes goes to the right-hand one only.
            const double to = std::ceil(crossings[i + 1].first - 0.5);
            const auto x1 = std::int32_t(std::max<double>(from, box.left));
            const auto x2 = std::int32_t(std::min<double>(to, box.right));
            // Drops spans that hold no pixel centre or lie outside the box.
            if (x1 < x2) {
                spans.push_back({x1, y, x2, y + 1});
            }
        }
    }
    Region filled;
    // init_rects writes over the struct without freeing it, hence the fini. It also merges
    // touching spans, and no spans at all give an empty region.
    pixman_region32_fini(raw(filled.storage_));
    pixman_region32_init_rects(raw(filled.storage_), spans.data(), int(spans.size()));
    // The box only limited the work to clip's bounds; this removes the pixels within them that
    // clip lacks.
    filled.op(clip, Op::Intersect);
    *this = std::move(filled);
}

}  // namespace qm::gfx
