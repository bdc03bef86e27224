// processUmask: the process's file-mode creation mask, read without changing it (umask() would set
// it for every thread while it learns it).
#pragma once

#include <sys/types.h>

namespace qm {

// The umask as the kernel reports it for this process; 022 when it cannot be read.
mode_t processUmask();

// `mode` as mkdir and open would give it under the umask.
inline mode_t lessUmask(mode_t mode) {
    return mode & ~processUmask();
}

}  // namespace qm
