/*
 * Runs a short event loop around one Updater, whose constructor posts the background tasks and
 * starts the timers. The end of the payload task or the download, or the deadline, leads to
 * onCheckDone, which acts once, guarded by decided_. From there decide() collects the versions,
 * asks decideUpdate for a plan, stages and swaps a copy where the plan wants one, and either keeps
 * this process running or hands over. The loop is then stopped and runUpdater turns failure_ and
 * continueRun_ into the result. A task queue must be in force before the Updater is constructed.
 */
#include "app/updater.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_main.h"
#include "app/installed_copy_check.h"
#include "app/installer_locations.h"
#include "app/installer_relaunch.h"
#include "app/installer_swap.h"
#include "app/payload_deploy_task.h"
#include "app/update_archive.h"
#include "app/update_decision.h"
#include "app/updater_window_hooks.h"
#include "engine/offline_payload.h"
#include "engine/remove_tree.h"
#include "net/download_task.h"
#include "net/http_system.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/elevated_privileges.h"
#include "platform/linux/process_mutex.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/clock.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/task_queue.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;

// Same device and file number; a link at `installed` is never the running bundle.
bool isSameObject(const fs::path& running, const fs::path& installed) {
    struct stat a {};
    struct stat b {};
    // The running path is resolved through links, the installed one is not. If either call fails
    // the answer is false, so the process counts as not launched from the installed copy.
    return ::stat(running.c_str(), &a) == 0 && ::lstat(installed.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// An update file that another user could have planted must not steer the download (its validators)
// or be read as the archive: it goes before anything is fetched.
void removeUntrustedUpdateFiles(const InstallerLocations& locations) {
    for (const fs::path& path : {locations.update, locations.updateMeta}) {
        std::wstring problem;
        // The existence test comes first so that a missing file, normal on a first run, is not
        // reported as untrusted. The descriptor is dropped at once; the archive is checked again
        // after the download, when UpdateArchive opens it.
        if (existsNoFollow(path) && !openTrusted(AT_FDCWD, path, TrustedKind::File, problem)) {
            logWarning(L"Removing an update file that cannot be trusted: " + problem);
            boost::system::error_code error;
            removeTree(path, error);
        }
    }
}

}  // namespace

UpdaterEnd runUpdater(bool quiet) {
    return runUpdater(quiet, Paths::get());
}

UpdaterEnd runUpdater(bool quiet, const Paths& paths) {
    TaskQueue queue(false, 1000);
    // Started and registered before the Updater exists, because its constructor fetches the queue
    // from the context and posts to it.
    queue.start();
    ContextScope queueScope;
    queueScope.add(&queue);

    const boost::shared_ptr<Updater> updater(new Updater(quiet, paths));
    ContextScope updaterScope;
    updaterScope.add(static_cast<ErrorHandler*>(updater.get()));
    updaterScope.add(updater.get());

    runEventLoop();

    queue.requestStop();
    UpdaterEnd result;
    result.failure = updater->failure();
    // A failure outranks the other results. continueRun_ starts out false, so a loop that is
    // stopped before any decision yields Stop and not GoOn.
    result.kind = !result.failure.empty()  ? UpdaterEnd::Failed
                  : updater->continueRun() ? UpdaterEnd::GoOn
                                           : UpdaterEnd::Stop;
    // Each registration goes before the object behind it.
    updaterScope.clear();
    return result;
}

Updater::Updater(bool quiet) : Updater(quiet, Paths::get()) {}

Updater::Updater(bool quiet, const Paths& paths)
    : paths_(paths), quiet_(quiet), statusText_(L"Unpacking data..."), startTime_(currentTimeMillis()) {
    // runUpdater can register the object only after construction, so the constructor registers it
    // for its own duration. Code called from here can then already find an ErrorHandler and an
    // Updater.
    ContextScope constructing;
    constructing.add(static_cast<ErrorHandler*>(this));
    constructing.add(this);

    const InstallerLocations locations(paths_);
    // Both leftovers go before this run can stage anything, since a new copy uses the same
    // locations.
    removeLeftover(locations.old, L"Found old installer, removing...");
    removeLeftover(locations.staging, L"Found unfinished installer copy, removing...");

    try {
        hasPayload_ = isPayloadPresent(paths_);
    } catch (const std::exception& e) {
        // hasPayload_ keeps its false here, so a payload that cannot be examined is treated as
        // absent and the normal download check follows.
        logCaughtException(e);
    }

    // shared_from_raw works inside a constructor, where no shared_ptr owns the object yet. It
    // requires that one takes ownership afterwards, as runUpdater does, so an Updater must not
    // live on the stack.
    const boost::shared_ptr<void const> token = boost::shared_from_raw(this);
    TaskQueue* const queue = ContextScope::get<TaskQueue>();
    payload_ = PayloadDeployTask::create(paths_);
    // With a payload, the end of its task ends the check, and neither a download nor a deadline
    // exists, so download_ stays null. Without one, the payload task is still posted first, but
    // its end only changes the status line; the download or the deadline ends the check.
    if (hasPayload_) {
        logInfo(L"Has offline payload, skipping installer update...");
        payload_->finished.then(token, this, &Updater::onCheckDone);
        queue->post(payload_);
    } else {
        payload_->finished.then(token, [this] { setStatusText(L"Checking for updates..."); });
        removeUntrustedUpdateFiles(locations);
        download_ =
            DownloadTask::create(ContextScope::get<HTTPSystem>(), archiveUrl(paths_), locations.update);
        download_->finished.then(token, this, &Updater::onCheckDone);
        queue->post(payload_);
        queue->post(download_);
        deadlineTimer_.fired.then(token, this, &Updater::onCheckDeadline);
        deadlineTimer_.start(kCheckDeadlineMs, false);
    }

    if (!quiet_) {
        windowTimer_.fired.then(token, this, &Updater::createWindow);
        windowTimer_.start(kWindowDelayMs, false);
    }
}

// The window never outlives the updater its handlers are bound to.
Updater::~Updater() {
    closeWindow();
}

void Updater::setStatusText(const std::wstring& text) {
    // Listeners hear about real changes only; setting the same text again emits nothing.
    if (text == statusText_) {
        return;
    }
    statusText_ = text;
    statusChanged.emit(statusText_);
}

void Updater::fatalError(const Error& error) {
    // Reporting does not end the phase, even for a fatal error: onCheckDone and decide() look at
    // the states of the tasks instead.
    logWarning(error.describe());
}

void Updater::nonFatalError(const Error& error) {
    logWarning(error.describe());
}

std::wstring Updater::archiveUrl(const Paths& paths) {
    return paths.serverUrl + L"files/Quillmarsh%20Installer.zip";
}

void Updater::logVersion(std::wstring_view label, std::int32_t version) {
    logInfo(std::wstring(label) + std::to_wstring(version));
}

void Updater::createWindow() {
    windowRequested_ = true;
    windowOpen_ = true;
    if (const auto& open = updaterWindowHooks().open) {
        open(*this);
    }
}

void Updater::closeWindow() {
    // The flag is cleared before the hook runs, so a second call, such as the destructor's after
    // onCheckDone, does nothing. windowRequested_ stays set as a record.
    if (!std::exchange(windowOpen_, false)) {
        return;
    }
    if (const auto& close = updaterWindowHooks().close) {
        close(*this);
    }
}

void Updater::onCheckDeadline() {
    if (decided_) {
        return;
    }
    logWarning(L"The update check did not end within " + std::to_wstring(kCheckDeadlineMs / 1000) +
               L" seconds; going on as though the download failed");
    // Set before the cancel, so that decide() ignores the download whatever state it ends in. If
    // cancelling already reports the download's end, that onCheckDone takes the decision and the
    // direct call below returns at once.
    checkTimedOut_ = true;
    // Aborts the transfer, so the queue's worker is free by the time the phase ends.
    download_->cancel();
    onCheckDone();
}

void Updater::onCheckDone() {
    if (decided_) {
        return;
    }
    // Set before any work, so that a late task end or timer cannot start a second decision.
    // Stopping the window timer also keeps a check that ends within the first second from showing
    // a window.
    decided_ = true;
    windowTimer_.stop();
    deadlineTimer_.stop();
    // A half-deployed cache is no offline catalogue to go on with, and a copy started on it would
    // only fail in its turn.
    if (hasPayload_ && payload_->state() == TaskState::Failed) {
        failure_ = payload_->error().userDescription().message;
        if (failure_.empty()) {
            failure_ = L"Could not unpack the offline payload.";
        }
        logWarning(failure_);
        closeWindow();
        stopEventLoop();
        return;
    }
    try {
        decide();
    } catch (const std::exception& e) {
        // Whatever went wrong, the installed copy was left or put back as it was: go on with this one.
        logCaughtException(e);
        // Without this the default false would be reported as Stop, and the program would end
        // although no other copy had taken over.
        continueRun_ = true;
    } catch (...) {
        logUnknownException();
        continueRun_ = true;
    }
    closeWindow();
    stopEventLoop();
}

void Updater::decide() {
    const InstallerLocations locations(paths_);
    const std::optional<fs::path> found = locations.findInstalledCopy();

    UpdateCheck check;
    check.quiet = quiet_;
    check.launchedFromInstalledCopy = found && isSameObject(paths_.appBundle, *found);
    logInfo(check.launchedFromInstalledCopy ? L"Launched from quillMarsh folder"
                                            : L"Not launched from quillMarsh folder");
    if (hasElevatedPrivileges()) {
        logInfo(L"Has elevated privileges");
    }

    // Narrowed to signed 32 bits, as are the staged copy's version and the archive's, so that
    // equal bundles compare equal.
    check.thisVersion = static_cast<std::int32_t>(BundleInfo::fromBundle(paths_.appBundle).version);
    if (found) {
        const InstalledCopyCheck installed = checkInstalledCopy(*found);
        if (installed.trusted()) {
            check.existingVersion = installed.version;
        } else {
            // existingVersion stays 0 here, so an untrusted copy cannot win by claiming a high
            // version: a running bundle of version 3 sees 3 >= 0 and replaces it.
            logWarning(L"Ignoring the installed copy: " + installed.problem);
        }
    }
    logVersion(L"This version:     ", check.thisVersion);
    logVersion(L"Existing version: ", check.existingVersion);

    std::optional<UpdateArchive> archive;
    // After the deadline the download counts as failed even if it ends at this very moment.
    if (download_ && !checkTimedOut_ && download_->state() == TaskState::Done) {
        archive.emplace(locations);
        check.downloadDone = archive->trusted();
        if (check.downloadDone) {
            check.webVersion = archive->bundleVersion();
            logVersion(L"Web version:      ", check.webVersion);
        }
    }

    UpdateDecision decision = decideUpdate(check);
    bool written = false;
    bool failed = false;
    if (!decision.webLine.empty()) {
        logInfo(decision.webLine);
    }
    if (decision.source == UpdateSource::WebArchive) {
        // The unpacked copy is checked before it is put in place, so a damaged archive is found
        // while the installed copy is still untouched.
        const std::unique_ptr<StagedInstaller> staged = stageArchive(archive->get(), locations);
        if (staged && stagedVersionIs(*staged, check.webVersion)) {
            written = staged->putInPlace(found);
            failed = !written;
        } else {
            // A damaged archive: decide again as though nothing had been downloaded.
            check.downloadDone = false;
            // With downloadDone false the new plan cannot name the web archive again. It either
            // falls back to the running bundle below or, when launched from the installed copy,
            // asks for nothing and this process goes on. For E=5, T=6, W=8 the bundle's 6 is
            // installed instead.
            decision = decideUpdate(check);
        }
    }
    archive.reset();

    if (!decision.bundleLine.empty()) {
        logInfo(decision.bundleLine);
    }
    if (decision.source == UpdateSource::RunningBundle) {
        const std::unique_ptr<StagedInstaller> staged = stageBundleCopy(paths_.appBundle, locations);
        // A null holder means that staging failed; it counts as a failed replacement just like an
        // unsuccessful swap.
        written = staged && staged->putInPlace(found);
        failed = !written;
    }

    // This comes before the handover test because the plan still asks for a handover, although the
    // copy it relied on was not put in place.
    if (failed) {
        logWarning(L"The installed copy could not be replaced; this copy goes on with its run");
        continueRun_ = true;
        return;
    }
    if (!decision.handover) {
        continueRun_ = true;
        return;
    }
    if (!decision.relaunch) {
        logInfo(L"Quiet mode: not relaunching, ending with exit code 2");
        continueRun_ = false;
        return;
    }
    // Nothing was written when the installed copy is newer, for example T=4 and E=6; then the copy
    // that was found is started, wherever it lies.
    const fs::path target = written ? locations.installed : found.value_or(locations.installed);
    // Checked again right before the start, since the earlier check was made before the swap and
    // its failure did not stop the run.
    const InstalledCopyCheck launchable = checkInstalledCopy(target);
    if (!launchable.trusted()) {
        logWarning(L"Not relaunching the installed copy: " + launchable.problem);
        continueRun_ = true;
        return;
    }
    // A successful relaunch leaves continueRun_ false, so this process ends with Stop; if the
    // start fails, this copy carries on itself.
    continueRun_ = !relaunchInstaller(
        target, relaunchArguments(ContextScope::get<StartupInfo>()->arguments, hasPayload_),
        *ContextScope::get<ProcessMutex>(), kInstanceLockName);
}

// The announced version comes from the first "Info.plist" in the archive, which need not be the
// bundle's own, so it is compared with what was really unpacked. An announced 12 against a staged
// 0 rejects the copy.
bool Updater::stagedVersionIs(const StagedInstaller& copy, std::int32_t version) {
    const auto staged = static_cast<std::int32_t>(copy.version());
    if (staged == version) {
        return true;
    }
    logWarning(L"The installer archive is damaged, not using it: its bundle has version " +
               std::to_wstring(staged) + L", not " + std::to_wstring(version));
    logInfo(L"Removing the unpacked archive...");
    return false;
}

}  // namespace qm
