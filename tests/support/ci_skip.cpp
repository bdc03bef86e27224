/*
 * Only the exact text "true" counts as CI; "1" or "TRUE" does not.
 */
#include "tests/support/ci_skip.h"

#include <cstdlib>
#include <string_view>

namespace qm::test {

bool runningUnderCi() {
    const char* value = std::getenv("CI");
    return value != nullptr && std::string_view(value) == "true";
}

}  // namespace qm::test
