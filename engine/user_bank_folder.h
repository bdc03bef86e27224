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

// Where every user bank folder lies, and the folder it is reached from without following a link on
// the way: HOME may lie in a folder another account can write, so nothing between HOME and a bank
// folder is trusted to be what it seems.
struct UserBanks {
    boost::filesystem::path home;     // HOME as it is
    boost::filesystem::path folders;  // home / "Library/Audio/Presets/quillMarsh/"
};

// Nothing when HOME is unset or not an absolute path.
std::optional<UserBanks> userBanks();

}  // namespace qm
