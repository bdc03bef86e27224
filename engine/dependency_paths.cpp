#include "engine/dependency_paths.h"

#include <string>

#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

boost::filesystem::path dependencyFolder(const Paths& paths, std::wstring_view name) {
    return paths.dataFolder / "dependencies" / wideToUtf8(name);
}

boost::filesystem::path dependencyMarkerFile(const Paths& paths, std::wstring_view name) {
    return paths.dataFolder / "dependencies" / wideToUtf8(std::wstring(name) + L".installed");
}

}  // namespace qm
