/*
 * Fills in one row of the install table, taking its texts and folder over by move, and composes
 * from a row the path of a product's bundle.
 */
#include "engine/install_location.h"

#include <utility>

#include "sdk/src/common/util/utf.h"

namespace qm {

InstallLocation::InstallLocation(PluginFormat format, bool configurable, std::wstring id,
                                 std::wstring displayName, std::wstring settingsKey, std::wstring extension,
                                 boost::filesystem::path folder)
    : format(format),
      configurable(configurable),
      fixedFolder(true),
      id(std::move(id)),
      displayName(std::move(displayName)),
      settingsKey(std::move(settingsKey)),
      extension(std::move(extension)),
      folder(std::move(folder)),
      enabled(!configurable) {}

boost::filesystem::path bundlePath(const InstallLocation& location, std::wstring_view fileName) {
    // Name and extension are joined before the slash operator sees them: folder "/a", name "b" and
    // extension "c" give "/a/b.c".
    return location.folder / wideToUtf8(std::wstring(fileName) + L"." + location.extension);
}

}  // namespace qm
