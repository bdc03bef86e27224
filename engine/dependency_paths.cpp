/*
 * Builds a dependency's folder and marker paths from one name; the builders join it unchecked, so
 * dependencyNameProblem has to pass first.
 */
#include "engine/dependency_paths.h"

#include <string>

#include "engine/path_component.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::wstring_view kMarkerSuffix = L".installed";

}  // namespace

std::optional<std::wstring> dependencyNameProblem(std::wstring_view name) {
    if (std::optional<std::wstring> problem = pathComponentProblem(name)) {
        return problem;
    }
    // With "Foo" and "Foo.installed" both allowed, the second's folder would sit at the first's
    // marker path. The component check runs earlier, so its reason wins.
    if (name.ends_with(kMarkerSuffix)) {
        return L"it ends with \"" + std::wstring(kMarkerSuffix) + L"\"";
    }
    return std::nullopt;
}

boost::filesystem::path dependencyFolder(const Paths& paths, std::wstring_view name) {
    return paths.dataFolder / "dependencies" / wideToUtf8(name);
}

boost::filesystem::path dependencyMarkerFile(const Paths& paths, std::wstring_view name) {
    return paths.dataFolder / "dependencies" / wideToUtf8(std::wstring(name) + std::wstring(kMarkerSuffix));
}

}  // namespace qm
