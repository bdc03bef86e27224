// runInstaller: the interactive installer's phase of the run sequence. Until the window's controller
// is in place it only says so in the log and on standard error and stops the TaskExecutor in force, as
// the run does when its phase ends.
#pragma once

namespace qm {

// Main thread, with the run's services (a BackgroundTaskExecutor among them) in force.
void runInstaller();

}  // namespace qm
