/*
 * Names the running system, falling back to a fixed word when osVersionString returns nothing.
 */
#include "frontend/system_name_text.h"

#include "platform/linux/os_version.h"

namespace qm {

std::wstring systemNameText() {
    std::wstring name = osVersionString();
    return name.empty() ? L"Linux" : name;
}

}  // namespace qm
