/*
 * Compares two paints field by field; dash effects match by value, so separately built but equal
 * dashes are equal, as are two nulls.
 */
#include "ui/gfx/paint.h"

namespace qm::gfx {

bool Paint::operator==(const Paint& o) const {
    const bool sameDashes =
        pathEffect_ == o.pathEffect_ || (pathEffect_ && o.pathEffect_ && *pathEffect_ == *o.pathEffect_);
    return color_ == o.color_ && style_ == o.style_ && strokeWidth_ == o.strokeWidth_ &&
           antiAlias_ == o.antiAlias_ && blendMode_ == o.blendMode_ && sameDashes &&
           colorFilter_ == o.colorFilter_;
}

}  // namespace qm::gfx
