// Updater: the installer's self-update phase. Before the program does anything else it deploys an
// offline payload or downloads the newest installer archive, decides which copy of the installer is
// the newest, puts it in the data folder as "Quillmarsh Installer.app" and hands over to it.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/event_slot.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/timer.h"

namespace qm {

class DownloadTask;
class PayloadDeployTask;
struct InstallerLocations;
class StagedInstaller;

// How the self-update phase ended.
struct UpdaterEnd {
    enum Kind {
        GoOn,    // this process goes on with its run
        Stop,    // it ends with exit code 2: another copy took over, in quiet mode would have, or the
                 // phase was ended before it decided
        Failed,  // it ends with exit code 1: the offline payload could not be unpacked whole, so no
                 // copy is put in place or started
    };
    Kind kind = Stop;
    // Failed: why, one line (logged as a warning already).
    std::wstring failure;
};

// The self-update phase of the run sequence. Runs the main loop until the check has decided.
// Uses Paths::get().
UpdaterEnd runUpdater(bool quiet);
// The same with the locations given (tests).
UpdaterEnd runUpdater(bool quiet, const Paths& paths);

class Updater : public ErrorHandler, public boost::enable_shared_from_raw {
  public:
    // How long the check may run before the progress window is asked for.
    static constexpr int kWindowDelayMs = 1000;
    // How long the download may take before the check goes on as though it had failed: a server
    // that stalls must not hold the start for minutes, and a quiet run has no window to cancel it.
    static constexpr int kCheckDeadlineMs = 60000;

    // The status line changed; carries the new statusText().
    EventSlot<const std::wstring&> statusChanged;

    // Removes what an earlier update left behind, posts the payload task and, without a payload,
    // the download to the TaskQueue in force and starts its deadline timer, and (unless quiet)
    // starts the window timer. Needs the TaskQueue and, without a payload, the HTTPSystem in force.
    // Main thread.
    explicit Updater(bool quiet);
    Updater(bool quiet, const Paths& paths);
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Both only log the error's description as a warning.
    void fatalError(const Error& error) override;
    void nonFatalError(const Error& error) override;

    // The end of the check: decides, swaps the installed copy, relaunches or not, and stops the
    // main loop; after a failed payload deployment only logs why and stops the loop. Handler of the
    // payload task's or the download's end.
    void onCheckDone();
    // The deadline timer's handler: cancels the download and decides as though it had failed.
    void onCheckDeadline();
    // The window timer's handler: asks the progress window hook for the window.
    void createWindow();
    // Closes the progress window through its hook, once, if it was asked for.
    void closeWindow();

    // The answer of runUpdater: false until the check decided that this process goes on.
    bool continueRun() const noexcept { return continueRun_; }
    // Why the offline payload could not be deployed; empty unless it failed.
    const std::wstring& failure() const noexcept { return failure_; }
    bool isQuiet() const noexcept { return quiet_; }
    bool hasPayload() const noexcept { return hasPayload_; }
    // Whether the window hook was asked for the window.
    bool windowRequested() const noexcept { return windowRequested_; }
    // The status line of the progress window: "Unpacking data..." until the payload task has ended,
    // then "Checking for updates..." while the download runs.
    const std::wstring& statusText() const noexcept { return statusText_; }
    // When the updater was made (currentTimeMillis): the progress bar's sweep starts here.
    std::int64_t startTime() const noexcept { return startTime_; }
    const Paths& paths() const noexcept { return paths_; }

    // The archive's address: the server base URL + "files/Quillmarsh%20Installer.zip".
    static std::wstring archiveUrl(const Paths& paths);

  private:
    // The decision and its file work; sets continueRun_.
    void decide();
    // Whether the staged bundle has the version the archive announced; otherwise the archive counts
    // as damaged (the staged copy goes with its holder).
    static bool stagedVersionIs(const StagedInstaller& copy, std::int32_t version);
    void setStatusText(const std::wstring& text);
    // Writes label + the version in decimal as an info line.
    static void logVersion(std::wstring_view label, std::int32_t version);

    const Paths paths_;
    boost::shared_ptr<DownloadTask> download_;
    boost::shared_ptr<PayloadDeployTask> payload_;
    bool hasPayload_ = false;
    bool continueRun_ = false;
    bool quiet_ = false;
    bool windowRequested_ = false;
    // Between the window hook's open and close.
    bool windowOpen_ = false;
    bool decided_ = false;
    bool checkTimedOut_ = false;
    std::wstring statusText_;
    std::wstring failure_;
    std::int64_t startTime_ = 0;
    Timer windowTimer_;
    Timer deadlineTimer_;
};

}  // namespace qm
