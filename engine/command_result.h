// CommandResult: how a file command ended, which decides whether the user's process hands it on to
// the elevated command process.
#pragma once

#include <cstdint>

namespace qm {

enum class CommandResult : std::int32_t {
    Done = 0,             // carried out; the error text is left as it was
    Failed = 1,           // refused or failed; the error text says why
    NeedsPrivileges = 2,  // refused in a way administrator rights may overcome; the error text says why
    Damaged = 3,          // failed because the package is damaged (it may be discarded); the text says why
};

// The status field of the elevated process's response to a command that ended Damaged ("success"
// and "error" the others): a client that knows no more reads it as an error.
inline constexpr const wchar_t* kDamagedResponse = L"damaged";

}  // namespace qm
