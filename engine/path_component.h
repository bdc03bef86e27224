// Path components from the catalogue: a plug-in file name, a package file name, a dependency name, a
// plug-in id or a display name becomes one component of a path the installer writes, deletes or
// unpacks into, so it is checked first: it may never name another folder.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/src/common/util/error.h"

namespace qm {

// Why name may not be used as one path component, or nothing when it may: it must be non-empty, hold
// no "/" and no NUL, and be neither "." nor "..".
std::optional<std::wstring> pathComponentProblem(std::wstring_view name);

// The Error for a refused name: "Invalid <what> '<name>': <problem>." (a NUL is shown as "\0").
Error invalidPathComponentError(std::wstring_view what, std::wstring_view name, std::wstring_view problem);

// A name and what it names, for checking several at once.
struct NamedComponent {
    std::wstring_view what;  // "plug-in file name", "package file name", ...
    std::wstring_view name;
};

// The Error for the first refused name of the list, or nothing when all may be used.
std::optional<Error> firstInvalidPathComponent(std::initializer_list<NamedComponent> names);

}  // namespace qm
