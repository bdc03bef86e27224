/*
 * Lists the pages in display order and supplies the resource folder, which the macro
 * QM_GALLERY_RESOURCES must define at compile time. Only the scrolling page has a prepare step;
 * the others leave it empty.
 */
#include "tools/widget_gallery/gallery_page.h"

#include "tools/widget_gallery/buttons_page.h"
#include "tools/widget_gallery/labels_page.h"
#include "tools/widget_gallery/pictures_page.h"
#include "tools/widget_gallery/scrolling_page.h"

namespace qm::gallery {

std::vector<GalleryPage> galleryPages() {
    return {{"pictures", makePicturesPage},
            {"labels", makeLabelsPage},
            {"buttons", makeButtonsPage},
            {"scrolling", makeScrollingPage, prepareScrollingPage}};
}

const char* defaultResourceFolder() {
    return QM_GALLERY_RESOURCES;
}

}  // namespace qm::gallery
