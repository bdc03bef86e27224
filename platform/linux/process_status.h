// ProcessStatus: what is known about a launched program: it never ran, it runs, or it has ended.
#pragma once

namespace qm {

enum class ProcessStatus : int {
    NotStarted = 0,  // the launch failed, was refused or was never made
    Running = 1,
    Exited = 2,
};

}  // namespace qm
