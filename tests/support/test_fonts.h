// A font set that does not depend on the machine: the font manager sees only Debian's Roboto and
// DejaVu files, and a resources folder carries the bundle's four Roboto faces under "fonts/".
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace qm::test {

std::string robotoFile(const std::string& face);  // "Roboto-Bold" -> its path
std::string dejaVuFile(const std::string& face);  // "DejaVuSerif-Italic" -> its path

// Points the font manager at the private set: Roboto Regular, Italic, Bold, BoldItalic and Light;
// DejaVu Sans in its upright Regular and Bold only; DejaVu Serif in its four faces.
void useTestFontSet();

// A resources folder holding fonts/Roboto-{Regular,Italic,Bold,BoldItalic}.ttf, made the process's
// resources folder while it lives (the resource cache is emptied on both ends).
class TestResources {
  public:
    TestResources();
    ~TestResources();
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

    const boost::filesystem::path& path() const { return folder_.path(); }
    // Writes a resource file (parents made as needed).
    void write(const std::string& relative, const std::string& bytes) const;

  private:
    TempFolder folder_;
};

}  // namespace qm::test
