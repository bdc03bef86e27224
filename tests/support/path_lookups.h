// Counting the lookups a piece of code makes by whole paths: system calls that name a file by a path
// from the current folder or from "/" (open, stat, access, chmod and the like, and their "at" forms
// given AT_FDCWD), as opposed to a name relative to an open folder. A walk whose lookups go by whole
// paths pays for the depth of every entry; one that goes from descriptor to descriptor does not.
//
// The code runs in a forked child under a seccomp filter whose notifications a second thread of that
// child counts, letting every call go on unchanged. Like forkChild, it needs a single-threaded caller.
// The filter knows the system calls of x86-64 only; elsewhere, and where the kernel or the process
// cannot give a listener that lets calls go on, nothing runs and `unavailable` says why.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace qm::test {

struct PathLookups {
    std::size_t calls = 0;       // system calls that looked a path up from the current folder or "/"
    std::size_t components = 0;  // the components those paths named, all together
    bool ran = false;            // the body ran to its end under the filter
    std::string unavailable;     // why the counting could not be set up; then the body did not run
};

PathLookups countPathLookups(const std::function<void()>& body);

}  // namespace qm::test
