/*
 * Looks up the argument behind an option, either in a given list or in that of the current
 * StartupInfo.
 */
#include "app/find_option_value.h"

#include <algorithm>

#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/context_scope.h"

namespace qm {

std::wstring findOptionValue(const std::vector<std::wstring>& arguments, std::wstring_view option) {
    const auto found = std::find(arguments.begin(), arguments.end(), option);
    // The following word is not examined: for "--a --b", asking for "--a" returns "--b".
    if (found == arguments.end() || std::next(found) == arguments.end())
        return {};
    return *std::next(found);
}

std::wstring findOptionValue(std::wstring_view option) {
    return findOptionValue(ContextScope::get<StartupInfo>()->arguments, option);
}

}  // namespace qm
