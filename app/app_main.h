// appMain: the application run sequence. It takes the single-instance lock, starts the runtime,
// registers the process-wide services, prepares the data folder, lets the self-updater run, then runs
// the unattended or the interactive installer, tears everything down in reverse order and turns the
// outcome into the exit code. The only place where an exception counts as fatal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The name of the single-instance lock.
inline constexpr std::wstring_view kInstanceLockName = L"259ac1d9-3a6c-4016-9db8-0b1df02c96d2";
// The name the HTTPSystem of the run is made with.
inline constexpr std::wstring_view kHttpSystemName = L"qWm Installer";

// Main thread. arguments: the process arguments without the program path, followed by the disk-image
// words. Returns 0 (window phase ended, or a later instance handed over), 2 (the self-updater handed
// over to another copy), the unattended installer's 0 or 1, or -1 after an exception, which is first
// logged and shown in the "Fatal error" box, once the lock and the runtime have been released. An
// unattended run that ends with 1 says why in a last line on standard error.
int appMain(const std::vector<std::wstring>& arguments);

}  // namespace qm
