// ignoreSigpipe: makes a write to a pipe or socket whose reader has gone fail with EPIPE instead of
// ending the process. Process-wide; children started by ChildProcess get the default back.
#pragma once

namespace qm {

// Sets SIGPIPE to be ignored, once per process. Any thread.
void ignoreSigpipe();

}  // namespace qm
