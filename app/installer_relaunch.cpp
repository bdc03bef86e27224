/*
 * Hands the run over to another copy of the installer and takes it back if that copy does not
 * start. The lock is given up before the launch and, after a failed start, requested again only if
 * this process had held it.
 */
#include "app/installer_relaunch.h"

#include "app/argument_log_text.h"
#include "platform/linux/process.h"
#include "platform/linux/process_mutex.h"
#include "sdk/src/common/util/logging.h"

namespace qm {

std::vector<std::wstring> relaunchArguments(const std::vector<std::wstring>& arguments, bool hasPayload) {
    std::vector<std::wstring> result = arguments;
    // Makes the copy skip its own updater step, so it does not relaunch in turn.
    result.emplace_back(L"--skipUpdate");
    if (hasPayload) {
        result.emplace_back(L"--offlineMode");
    }
    return result;
}

bool relaunchInstaller(const boost::filesystem::path& bundle, const std::vector<std::wstring>& arguments,
                       ProcessMutex& lock, std::wstring_view lockName) {
    logInfo(L"Relaunching new version...");
    // Must be read before close(), which gives up the ownership.
    const bool wasOwner = lock.isOwner();
    // The copy must find the lock free to become the first instance.
    lock.close();
    std::vector<std::wstring> logged;
    logged.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
        logged.push_back(loggableArgument(argument));
    }
    // The copy gets the real arguments; the redacted list is passed beside them.
    const boost::shared_ptr<Process> process =
        Process::launch(bundle, arguments, ProcessLaunchFlags::None, logged);
    // Blocks until the copy has ended. Only a failed start counts as failure here, not how the
    // copy ended.
    if (process->wait() == ProcessStatus::NotStarted) {
        logWarning(L"Could not relaunch the installer, going on with this copy: " + process->errorText());
        if (wasOwner) {
            if (lock.acquire(lockName)) {
                lock.releaseWaiters();
            } else {
                // The run still goes on, but without the lock.
                logWarning(L"Another instance took the single-instance lock meanwhile");
            }
        }
        return false;
    }
    return true;
}

}  // namespace qm
