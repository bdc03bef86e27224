// Whether this process can get administrator rights: it runs as root, or an elevation command is
// installed.
#pragma once

#include <string>

namespace qm {

// The absolute path of the elevation command ("pkexec") found in PATH or the standard system
// folders; empty when there is none.
std::string elevationCommandPath();

// True when the effective user is root or elevationCommandPath() is not empty.
bool hasElevatedPrivileges();

}  // namespace qm
