// Handing over to the installed copy of the installer: this process gives up the single-instance
// lock, starts the copy and waits until it has ended, so the copy runs as the first instance while
// this process stays around to end with exit code 2.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

namespace qm {

class ProcessMutex;

// The relaunched copy's arguments: this run's arguments, then "--skipUpdate", then "--offlineMode"
// when an offline payload was found.
std::vector<std::wstring> relaunchArguments(const std::vector<std::wstring>& arguments, bool hasPayload);

// Logs "Relaunching new version...", closes lock, starts bundle as a plain child process and waits
// for it to end; true. When it cannot be started: logs a warning, takes the lock (under lockName)
// again before returning false, so this process goes on as the instance it was. Main thread.
bool relaunchInstaller(const boost::filesystem::path& bundle, const std::vector<std::wstring>& arguments,
                       ProcessMutex& lock, std::wstring_view lockName);

}  // namespace qm
