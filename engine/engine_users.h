// The programs that use the engine: the running processes that hold the engine's executable open, as
// the warning about programs that may disturb an installation lists them.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace qm {

// At most this many programs are listed.
inline constexpr std::size_t kMaxEngineUsers = 4096;

// The engine's executable: Paths::dataFolder / "Anvilbase.core/Contents/MacOS/Anvilbase".
boost::filesystem::path engineExecutablePath();

// The names of the processes that hold enginePath open, in process order, duplicates kept; a process
// whose name cannot be read is "<unknown>". Nothing when none does or the listing fails.
std::vector<std::wstring> listEngineUsers(const boost::filesystem::path& enginePath);

}  // namespace qm
