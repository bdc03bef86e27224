#include "app/app_main.h"

#include <algorithm>
#include <boost/shared_ptr.hpp>
#include <exception>
#include <memory>
#include <stdexcept>

#include "app/argument_log_text.h"
#include "app/data_folder_preparation.h"
#include "app/fatal_error_text.h"
#include "app/reporting_immediate_task_executor.h"
#include "app/unattended_installer.h"
#include "app/updater.h"
#include "app/updater_window.h"
#include "engine/command_client.h"
#include "engine/offline_payload.h"
#include "frontend/run_installer.h"
#include "net/affiliate_manager.h"
#include "net/data_loader.h"
#include "net/http_system.h"
#include "net/offline_data_loader.h"
#include "net/online_data_loader.h"
#include "net/server_api.h"
#include "platform/linux/activation_policy.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/process_mutex.h"
#include "platform/linux/window/message_box.h"
#include "platform/linux/window/sdl_video.h"
#include "platform/linux/window/video_display.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/runtime.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/stderr_line.h"
#include "sdk/src/common/util/utf.h"
#include "ui/core/color_theme_file_switch.h"
#include "ui/core/toolkit_runtime_hooks.h"

namespace qm {
namespace {

// Holds the runtime services for as long as it lives.
class RuntimeGuard {
  public:
    RuntimeGuard() { acquireRuntime(); }
    ~RuntimeGuard() { releaseRuntime(); }
    RuntimeGuard(const RuntimeGuard&) = delete;
    RuntimeGuard& operator=(const RuntimeGuard&) = delete;
};

bool hasArgument(const std::vector<std::wstring>& arguments, std::wstring_view argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

int runUnattended() {
    ReportingImmediateTaskExecutor executor;
    const ContextScope executorScope(static_cast<TaskExecutor*>(&executor));
    UnattendedInstaller installer;
    const int result = installer.run();
    if (result != 0) {
        // The reports are on standard error already, among other warnings: this says which ended the run.
        writeStderrLine(L"Exit code " + std::to_wstring(result) + L": " + installer.exitReason() +
                        L" (log: " + utf8ToWide(logFilePath().string()) + L")");
    }
    return result;
}

// The updater logged the failure; a quiet run says it last on standard error, as its other ends
// with 1 do, and a window run in a box (standard error and the log without a display).
void sayUpdaterFailure(bool quiet, const std::wstring& failure) {
    if (quiet)
        writeStderrLine(L"Exit code 1: " + failure + L" (log: " + utf8ToWide(logFilePath().string()) + L")");
    else
        showMessageBox(std::wstring(kFatalErrorTitle), fatalErrorText(failure));
}

int runInteractive() {
    BackgroundTaskExecutor executor;
    // A failed install cancels what was queued behind it.
    executor.queue()->setCancelOnFailure(true);
    const ContextScope executorScope(static_cast<TaskExecutor*>(&executor));
    setActivationPolicy(true);
    return runInstaller();
}

// SDL's X11 start reads the locale's compose table one character at a time with getc. Until the
// process starts a second thread stdio takes no locks, which makes that read, the larger part of the
// window's start, a third cheaper: so the video a window will need starts before the runtime's
// threads. Null when it cannot start; the window says why when it opens.
std::shared_ptr<SdlVideo> startVideoBeforeThreads() {
    if (!displayNamed())
        return nullptr;
    try {
        return SdlVideo::acquire();
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

// Every service lives in this frame with a scope of its own declared right after it, so each
// registration is popped before its object is destroyed, in the reverse order of their making.
int runApplication(const std::vector<std::wstring>& arguments) {
    ProcessMutex mutex;
    if (mutex.acquire(kInstanceLockName))
        mutex.releaseWaiters();
    else if (!mutex.failure().empty())
        throw std::runtime_error(wideToUtf8(mutex.failure()));

    const bool offline = isPayloadPresent() || hasArgument(arguments, L"--offlineMode");
    const bool quiet = hasArgument(arguments, L"--quiet");
    const std::shared_ptr<SdlVideo> video = mutex.isOwner() && !quiet ? startVideoBeforeThreads() : nullptr;

    registerToolkitRuntimeHooks();
    installUpdaterWindowHooks();
    const RuntimeGuard runtime;
    const ContextScope mutexScope(&mutex);
    NamedPipe pipe;
    const ContextScope pipeScope(&pipe);
    CommandClient commandClient;
    const ContextScope commandClientScope(&commandClient);

    prepareDataFolder(commandClient, Paths::get());

    HTTPSystem http{std::wstring(kHttpSystemName)};
    const ContextScope httpScope(&http);
    ServerApi serverApi;
    const ContextScope serverApiScope(&serverApi);
    const boost::shared_ptr<DataLoader> dataLoader =
        offline ? boost::shared_ptr<DataLoader>(createOfflineDataLoader()) : createOnlineDataLoader();
    const ContextScope dataLoaderScope(dataLoader.get());
    StartupInfo startupInfo{mutex.isOwner(), arguments};
    const ContextScope startupInfoScope(&startupInfo);
    AffiliateManager affiliateManager;
    const ContextScope affiliateScope(&affiliateManager);

    logInfo(startupInfo.isFirstInstance ? L"First instance" : L"Another instance is already running");
    logInfo(commandLineText(arguments));
    const bool skipUpdate = hasArgument(arguments, L"--skipUpdate");

    affiliateManager.init(arguments);

    if (startupInfo.isFirstInstance && !skipUpdate) {
        const UpdaterEnd update = runUpdater(quiet);
        if (update.kind == UpdaterEnd::Failed) {
            sayUpdaterFailure(quiet, update.failure);
            return 1;
        }
        if (update.kind == UpdaterEnd::Stop)
            return 2;
    }
    return quiet ? runUnattended() : runInteractive();
}

}  // namespace

int appMain(const std::vector<std::wstring>& arguments) {
    setColorThemeFileEnabled(false);
    try {
        return runApplication(arguments);
    } catch (const std::exception& e) {
        const std::wstring text = utf8ToWide(e.what());
        logWarning(L"std::exception: '" + text + L"'");
        showMessageBox(std::wstring(kFatalErrorTitle), fatalErrorText(text));
    } catch (...) {
        logWarning(L"Fatal Unknown Error.");
        showMessageBox(std::wstring(kFatalErrorTitle), fatalErrorText(L"Unknown error."));
    }
    return -1;
}

}  // namespace qm
