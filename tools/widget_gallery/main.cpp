// The widget gallery: renders every page to OUTPUT_FOLDER/<page>.png.
//     widget_gallery OUTPUT_FOLDER [RESOURCES_FOLDER]
#include <cstdio>
#include <string>

#include "sdk/src/common/util/resource.h"
#include "tools/widget_gallery/gallery_page.h"
#include "tools/widget_gallery/render_page.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [RESOURCES_FOLDER]\n", argv[0]);
        return 2;
    }
    // Comes before any page is built, since building the pictures page already loads icons from
    // this folder.
    qm::initResourceFolder(argc == 3 ? argv[2] : qm::gallery::defaultResourceFolder());
    for (const qm::gallery::GalleryPage& page : qm::gallery::galleryPages()) {
        // prepare runs inside renderPage, between layout and drawing.
        const auto picture = qm::gallery::renderPage(page.build(), 1, page.prepare);
        const std::string file = std::string(argv[1]) + "/" + page.name + ".png";
        // The first failure ends the run with status 1; pictures already written stay, and later
        // pages are not tried.
        if (!picture || !picture->writePng(file.c_str())) {
            std::fprintf(stderr, "%s: cannot render or write %s\n", argv[0], file.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
}
