// runInstaller: the interactive installer's phase of the run sequence. It registers the catalogue,
// configuration, session and usage services of the window run; the first instance then shows the
// installer window and returns once it has closed; a later one hands its arguments to the first.
// Returns the run's exit code: 1 when a later instance could not hand its words over (said in the
// log and on standard error), otherwise 0.
#pragma once

namespace qm {

// Main thread, with the run's services (a BackgroundTaskExecutor among them) in force. Without a
// display it says so in the log and on standard error instead of opening the window. The
// TaskExecutor in force is stopped before it returns.
int runInstaller();

}  // namespace qm
