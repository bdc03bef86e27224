/*
 * Maps an elevated launch onto ChildProcess::spawn and turns a spawn error into a program object
 * instead of a null pointer.
 */
#include "platform/linux/direct_elevation_launcher.h"

#include <cstring>

#include "platform/linux/child_process.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

std::unique_ptr<LaunchedProgram> DirectElevationLauncher::launch(const std::string& executable,
                                                                 const std::vector<std::string>& arguments) {
    SpawnRequest request;
    // searchPath stays false, so executable is taken as a path and PATH has no say in what starts.
    request.program = executable;
    request.arguments = arguments;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    if (!spawned.child)
        return notStartedProgram(L"Launch failed: " + utf8ToWide(std::strerror(spawned.error)));
    return std::move(spawned.child);
}

}  // namespace qm
