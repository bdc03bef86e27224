// Where additional files ("dependencies") live: one folder per dependency name in the data folder's
// "dependencies" folder, with a marker file beside it that names the package unpacked there.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string_view>

namespace qm {

struct Paths;

// dataFolder / "dependencies" / name. name must already have passed pathComponentProblem.
boost::filesystem::path dependencyFolder(const Paths& paths, std::wstring_view name);
// dataFolder / "dependencies" / (name + ".installed").
boost::filesystem::path dependencyMarkerFile(const Paths& paths, std::wstring_view name);

}  // namespace qm
