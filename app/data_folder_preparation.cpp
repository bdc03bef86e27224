/*
 * Runs up to three file commands one after the other on the calling thread. Only a failure to
 * create the folder stops the start-up, since the later steps work on that folder; the other
 * failures are logged and the run goes on.
 */
#include "app/data_folder_preparation.h"

#include <boost/filesystem/operations.hpp>
#include <stdexcept>

#include "sdk/src/common/util/old_data_folder.h"
#include "engine/command_task.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;

void prepareDataFolder(CommandClient& client, const Paths& paths) {
    const auto create = CommandTask::makeCreate(client, paths.dataFolder);
    create->runToCompletion();
    if (!create->error().empty())
        throw std::runtime_error(
            wideToUtf8(L"Could not create Quillmarsh folder\n" + create->error().describe()));

    const fs::path oldFolder = oldDataFolderPath(paths);
    boost::system::error_code statusError;
    // Looks at the entry itself, so a dangling link counts as present. The error code overload
    // does not throw, and a failed lookup skips the merge.
    if (fs::exists(fs::symlink_status(oldFolder, statusError))) {
        const auto merge = CommandTask::makeMerge(client, oldFolder, paths.dataFolder);
        merge->runToCompletion();
        if (!merge->error().empty())
            logWarning(L"Could not migrate old data folder\n" + merge->error().describe());
    }

    const auto relax = CommandTask::makeRelax(client, paths.dataFolder);
    relax->runToCompletion();
    if (!relax->error().empty())
        logWarning(L"Could not set permissions on data folder: " + relax->error().describe());
}

}  // namespace qm
