// A page of the widget gallery: a name (the picture's file name without ".png") and the component
// tree it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/core/ui.h"
#include "ui/core/ui_component.h"

namespace qm::gallery {

struct GalleryPage {
    std::string name;
    std::function<UIComponent::Ptr()> build;
    // Runs once the page is laid out, before it is drawn (may be empty).
    std::function<void(UI&)> prepare;
};

// Every page, in the order the gallery shows them.
std::vector<GalleryPage> galleryPages();

// The resources folder of the built bundle, where pages find icons and pictures.
const char* defaultResourceFolder();

}  // namespace qm::gallery
