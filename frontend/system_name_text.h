// The name of the running system as the diagnostics report and the preview bug mail give it.
#pragma once

#include <string>

namespace qm {

// The PRETTY_NAME of os-release, or "Linux" when it cannot be read.
std::wstring systemNameText();

}  // namespace qm
