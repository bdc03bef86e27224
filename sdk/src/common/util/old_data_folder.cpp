/*
 * Appends a fixed subfolder to the home folder; the overload without arguments passes on the
 * current Paths.
 */
#include "sdk/src/common/util/old_data_folder.h"

#include "sdk/src/common/util/paths.h"

namespace qm {

boost::filesystem::path oldDataFolderPath(const Paths& paths) {
    return homeFolder(paths) / "Library/Application Support/quillMarsh/";
}

boost::filesystem::path oldDataFolderPath() {
    return oldDataFolderPath(Paths::get());
}

}  // namespace qm
