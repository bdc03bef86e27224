// How a drawn colour combines with the pixels below it.
#pragma once

#include <cstdint>

namespace qm::gfx {

enum class BlendMode : std::uint8_t {
    SrcOver,  // the colour over what is there, by its alpha
    Src,      // the colour replaces what is there, alpha included
};

}  // namespace qm::gfx
