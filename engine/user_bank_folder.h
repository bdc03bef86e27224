// The user bank folder of a plug-in: where the Audio Unit presets of its factory-presets package go,
// below the home folder that the HOME variable names.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string_view>

namespace qm {

// HOME / "Library/Audio/Presets/quillMarsh/" / displayName / "Factory Banks". HOME is read as it is
// (the root prefix does not move it); nothing when it is unset or not an absolute path. displayName
// must already have passed pathComponentProblem.
//
// "quillMarsh" here and "Quillmarsh" of Paths::presetsFolder are one folder on a case-insensitive
// file system and two on a case-sensitive one; both texts are kept as they are.
std::optional<boost::filesystem::path> userBankFolder(std::wstring_view displayName);

}  // namespace qm
