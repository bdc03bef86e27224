// Installed bundles for tests: a folder with "Contents/Info.plist" naming the bundle's version, as the
// installer finds plug-ins, the engine and content banks in their install folders.
#pragma once

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace qm::test {

// Makes bundle / "Contents/Info.plist" (and the missing folders); without a version the bundle holds
// no Info.plist at all.
inline void writeBundle(const boost::filesystem::path& bundle, const std::optional<std::string>& version) {
    boost::filesystem::create_directories(bundle / "Contents");
    if (!version) {
        return;
    }
    std::ofstream plist((bundle / "Contents" / "Info.plist").string(), std::ios::binary | std::ios::trunc);
    plist << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleShortVersionString</key><string>)"
          << *version << "</string></dict></plist>\n";
    if (!plist) {
        throw std::runtime_error("cannot write the Info.plist of " + bundle.string());
    }
}

}  // namespace qm::test
