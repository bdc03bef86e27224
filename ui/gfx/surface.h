// A pixel buffer with a canvas that draws into it, as cached component layers use.
#pragma once

#include <memory>

#include "ui/gfx/image.h"
#include "ui/gfx/isize.h"

namespace qm::gfx {

class Canvas;

class Surface {
  public:
    virtual ~Surface() = default;
    virtual ISize size() const = 0;
    virtual Canvas& canvas() = 0;
    // A copy of the current pixels; later drawing does not change it.
    virtual std::shared_ptr<const Image> makeImageSnapshot() = 0;
};

}  // namespace qm::gfx
