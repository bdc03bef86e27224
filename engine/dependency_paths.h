// Where additional files ("dependencies") live: one folder per dependency name in the data folder's
// "dependencies" folder, with a marker file beside it that names the package unpacked there.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct Paths;

// Why name may not name a dependency, or nothing when it may: it must pass pathComponentProblem, and
// must not end with ".installed", which would make its folder another dependency's marker.
std::optional<std::wstring> dependencyNameProblem(std::wstring_view name);

// dataFolder / "dependencies" / name. name must already have passed dependencyNameProblem.
boost::filesystem::path dependencyFolder(const Paths& paths, std::wstring_view name);
// dataFolder / "dependencies" / (name + ".installed").
boost::filesystem::path dependencyMarkerFile(const Paths& paths, std::wstring_view name);

}  // namespace qm
