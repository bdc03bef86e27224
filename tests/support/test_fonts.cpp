/*
 * Fixes which fonts and resources a test sees. Two helpers turn a face name into the path of an
 * installed font file; the font set hands a list of those paths to the font manager, while the
 * resource fixture copies four of the files into a temporary folder and makes that the resource
 * folder. The two parts are independent: neither sets up the other.
 */
#include "tests/support/test_fonts.h"

#include <boost/filesystem/operations.hpp>

#include "sdk/src/common/util/resource.h"
#include "ui/gfx/font_manager.h"

namespace qm::test {

std::string robotoFile(const std::string& face) {
    return "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/" + face + ".ttf";
}

std::string dejaVuFile(const std::string& face) {
    return "/usr/share/fonts/truetype/dejavu/" + face + ".ttf";
}

void useTestFontSet() {
    gfx::FontManager::instance().useFontFiles({
        robotoFile("Roboto-Regular"),
        robotoFile("Roboto-Italic"),
        robotoFile("Roboto-Bold"),
        robotoFile("Roboto-BoldItalic"),
        robotoFile("Roboto-Light"),
        dejaVuFile("DejaVuSans"),
        dejaVuFile("DejaVuSans-Bold"),
        dejaVuFile("DejaVuSerif"),
        dejaVuFile("DejaVuSerif-Bold"),
        dejaVuFile("DejaVuSerif-Italic"),
        dejaVuFile("DejaVuSerif-BoldItalic"),
    });
}

TestResources::TestResources() : folder_("qm-resources-") {
    folder_.makeFolder("fonts");
    for (const char* face : {"Roboto-Regular", "Roboto-Italic", "Roboto-Bold", "Roboto-BoldItalic"}) {
        boost::filesystem::copy_file(robotoFile(face),
                                     folder_.path() / "fonts" / (std::string(face) + ".ttf"));
    }
    // The files are in place before the switch, so a copy that throws leaves the resource state as
    // it was.
    freeResources();
    initResourceFolder(folder_.path());
}

TestResources::~TestResources() {
    // Members are destroyed after this body, so the folder still exists while the resources are
    // freed.
    freeResources();
}

void TestResources::write(const std::string& relative, const std::string& bytes) const {
    folder_.writeFile(relative, bytes);
}

}  // namespace qm::test
