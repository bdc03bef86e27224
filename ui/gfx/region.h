// A set of whole device pixels kept as non-overlapping rectangles (dirty areas, clips).
#pragma once

#include <cstdint>
#include <vector>

#include "ui/gfx/irect.h"

namespace qm::gfx {

class Path;

class Region {
  public:
    enum class Op : std::uint8_t { Union, Intersect, Difference };

    Region();
    explicit Region(const IRect& r);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region();

    void setEmpty();
    // An empty rectangle gives an empty region.
    void setRect(const IRect& r);
    // The pixels whose centres lie inside the path under its fill rule, within clip.
    void setPath(const Path& path, const Region& clip);

    bool isEmpty() const;
    bool isRect() const;
    IRect bounds() const;
    bool contains(std::int32_t x, std::int32_t y) const;
    bool intersects(const IRect& r) const;
    std::vector<IRect> rects() const;
    // The outline as one closed rectangle per stored rectangle; filling it gives the region back.
    Path boundaryPath() const;

    void op(const IRect& r, Op op);
    void op(const Region& other, Op op);
    void translate(std::int32_t dx, std::int32_t dy);

    bool operator==(const Region& other) const;

  private:
    // Holds a pixman region32 without exposing pixman to includers; region.cpp checks the layout.
    alignas(8) unsigned char storage_[24];
};

}  // namespace qm::gfx
