// CanvasRestore: puts a canvas back to the save count it had when the guard was made, on every way
// out of a scope, so that drawing that throws leaves no clip, matrix or layer behind for the next.
#pragma once

#include "ui/gfx/canvas.h"

namespace qm {

class CanvasRestore {
  public:
    explicit CanvasRestore(gfx::Canvas& canvas) : canvas_(canvas), count_(canvas.saveCount()) {}
    ~CanvasRestore() { canvas_.restoreToCount(count_); }
    CanvasRestore(const CanvasRestore&) = delete;
    CanvasRestore& operator=(const CanvasRestore&) = delete;

  private:
    gfx::Canvas& canvas_;
    int count_;
};

}  // namespace qm
