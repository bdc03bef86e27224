// findOptionValue: the value of a command-line option: the argument that follows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The element after the first element exactly equal to option; empty when the option is absent or
// the last element.
std::wstring findOptionValue(const std::vector<std::wstring>& arguments, std::wstring_view option);

// The same over the argument list of the StartupInfo in force.
std::wstring findOptionValue(std::wstring_view option);

}  // namespace qm
