// programStartTime: the moment this run of the program began, in whole seconds since the epoch. A
// download-cache ".meta" file modified strictly later than it marks its target as current for the
// rest of the run.
#pragma once

#include <cstdint>

namespace qm {

// Takes the start time from the system clock unless it has been taken (or set) already. The program's
// entry calls it; the data loaders and DownloadTask call it too, so it is never later than their
// first use.
void markProgramStart();

// The start time; taken now when nothing has marked it yet. Any thread.
std::int64_t programStartTime();

// Replaces the start time, so that a test can play a later run of the program in the same process.
void setProgramStartTime(std::int64_t secondsSinceEpoch);

}  // namespace qm
