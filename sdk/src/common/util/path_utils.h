// Measuring paths: their depth and a path relative to a base.
#pragma once

#include <boost/filesystem/path.hpp>

namespace qm {

// How many times parent_path can be taken before the path is empty: "/" gives 0, "/Library" 1,
// "/Library/Audio/Plug-Ins/VST3" 4, "a/b" 1; a trailing "/" adds one.
unsigned countPathComponents(const boost::filesystem::path& path);

// path relative to base after lexical normalisation (existing parts resolved through their real
// paths); the empty path on any error, and with insideOnly also when the result starts with "..".
// Never throws.
boost::filesystem::path relativePath(const boost::filesystem::path& base, const boost::filesystem::path& path,
                                     bool insideOnly);

}  // namespace qm
