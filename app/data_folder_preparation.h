// Preparing the shared data folder at start-up: it is created, the per-user data folder of older
// installers is merged into it, and it is opened to everyone, each through a file command (elevated
// when the system refuses it for lack of permission).
#pragma once

namespace qm {

class CommandClient;
struct Paths;

// Creates paths.dataFolder; throws std::runtime_error with the UTF-8 text "Could not create
// Quillmarsh folder\n" + the error's description when that fails. Then, when anything exists at
// oldDataFolderPath, merges it into the data folder (a failure is the warning "Could not migrate old
// data folder\n" + description), and relaxes the data folder (a failure is the warning "Could not
// set permissions on data folder: " + description). Runs each command to its end on this thread.
void prepareDataFolder(CommandClient& client, const Paths& paths);

}  // namespace qm
