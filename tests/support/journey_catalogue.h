// JourneyCatalogue: the catalogue the window journeys load. The fixture catalogue's releases,
// products and packages (tests/app), each product with a tag line, plus the free product "gamma",
// "plug2" ("Plug 2") and "plug10" ("Plug 10"), whose names sort naturally, and release notes with
// "* " bullets. "alpha" is the premium product: the journey bundle holds its menu picture.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace qm::test {

struct JourneyCatalogue {
    static constexpr unsigned kCurrentVersion = 0x020000;  // 2.0.0
    static constexpr const char* kPremiumId = "alpha";

    // The release index as the server serves it.
    static std::string index();
    // folder / (index.json and every package), as "files/releases/" holds them on the server.
    static void write(const boost::filesystem::path& folder);
};

}  // namespace qm::test
