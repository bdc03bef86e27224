// Images: the process-wide cache of decoded pictures among the bundle's resources, such as
// "red.png". Main thread only; emptied by Fonts::freeAll.
#pragma once

#include <memory>
#include <string>

#include "ui/gfx/image.h"

namespace qm {

class Images {
  public:
    // The picture, decoded once and shared; empty for a missing or undecodable file, which is
    // cached too.
    static std::shared_ptr<const gfx::Image> get(const std::wstring& name);
    // Drops every cached picture.
    static void freeAll();
};

}  // namespace qm
