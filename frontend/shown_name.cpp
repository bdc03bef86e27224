#include "frontend/shown_name.h"

#include <algorithm>

#include "engine/plugin.h"
#include "sdk/src/common/util/string_utils.h"

namespace qm {
namespace {

// Besides what trim removes, the spaces and marks that draw nothing on their own.
bool drawsNothing(wchar_t c) {
    switch (c) {
        case L'\v':
        case L'\f':
        case L'\u0085':
        case L'\u00a0':
        case L'\u2007':
        case L'\u2009':
        case L'\u200b':
        case L'\u2028':
        case L'\u2029':
        case L'\u202f':
        case L'\ufeff':
            return true;
        default:
            return isTrimmableSpace(c);
    }
}

}  // namespace

const std::wstring& shownName(const Plugin& plugin) {
    const std::wstring& name = plugin.displayName();
    return std::all_of(name.begin(), name.end(), drawsNothing) ? plugin.id() : name;
}

}  // namespace qm
