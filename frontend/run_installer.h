// runInstaller: the interactive installer's phase of the run sequence. It registers the catalogue,
// configuration, session and usage services of the window run; the first instance then shows the
// installer window and returns once it has closed; a later one hands its arguments to the first.
#pragma once

namespace qm {

// Main thread, with the run's services (a BackgroundTaskExecutor among them) in force. Without a
// display it says so in the log and on standard error instead of opening the window. The
// TaskExecutor in force is stopped before it returns.
void runInstaller();

}  // namespace qm
