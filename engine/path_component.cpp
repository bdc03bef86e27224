/*
 * Refuses names that could not stand as a single component of a path, and words the error for
 * them.
 */
#include "engine/path_component.h"

namespace qm {

std::optional<std::wstring> pathComponentProblem(std::wstring_view name) {
    if (name.empty()) {
        return L"it is empty";
    }
    // System calls end a path at the first NUL, so a name such as "a", NUL, "b" would reach the
    // file "a".
    if (name.find(L'\0') != std::wstring_view::npos) {
        return L"it holds a NUL character";
    }
    if (name.find(L'/') != std::wstring_view::npos) {
        return L"it holds a \"/\"";
    }
    // Only these two whole names are refused; "..." and ".a" pass.
    if (name == L"." || name == L"..") {
        return L"it is \"" + std::wstring(name) + L"\"";
    }
    return std::nullopt;
}

Error invalidPathComponentError(std::wstring_view what, std::wstring_view name, std::wstring_view problem) {
    // A NUL would cut the text short wherever it is shown.
    std::wstring shown;
    for (const wchar_t c : name) {
        if (c == L'\0') {
            shown += L"\\0";
        } else {
            shown += c;
        }
    }
    return Error(L"Invalid " + std::wstring(what) + L" '" + shown + L"': " + std::wstring(problem) + L".");
}

// The order of the list decides which of several bad names is reported.
std::optional<Error> firstInvalidPathComponent(std::initializer_list<NamedComponent> names) {
    for (const NamedComponent& named : names) {
        if (const auto problem = pathComponentProblem(named.name)) {
            return invalidPathComponentError(named.what, named.name, *problem);
        }
    }
    return std::nullopt;
}

}  // namespace qm
