// programMain: the body of the program's entry point. It fixes the log level, becomes the elevated
// command process on "--commandClient" (and nothing else starts), or otherwise builds the argument
// list, adds the words of the disk image the bundle runs from and hands the list to the run sequence.
// With "--quiet" every warning of the run is also written to standard error, one line each.
#pragma once

#include <string>
#include <vector>

namespace qm {

// argv as the process got it, the program path first. Returns the process exit code: 1 for a
// malformed "--commandClient" command line, 0 once the elevated command process has ended, else
// what appMain returns.
int programMain(const std::vector<std::string>& argv);

// The elevated command process for the words after "--commandClient": 1 (starting nothing) when
// they are malformed; otherwise sets the root prefix they name before anything reads the paths, runs
// the command loop and returns 0 when it ends.
int runCommandClient(const std::vector<std::string>& words);

}  // namespace qm
