// Cache paths: the names under which the data loaders keep server files in the download cache. A
// cache path comes from the catalogue, so it is checked before it becomes a local path: it may name a
// subfolder with "/", but it can never lead out of the cache folder.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/src/common/util/error.h"

namespace qm {

// Why the cache path may not be used, or nothing when it may: it must be one or more components
// joined by single "/" characters, none of them empty, "." or "..", and hold no NUL.
std::optional<std::wstring> cachePathProblem(std::wstring_view cachePath);

// The Error for a refused cache path: "Invalid cache path '<path>': <problem>".
Error invalidCachePathError(std::wstring_view cachePath, std::wstring_view problem);

// The name of the download cache folder in the data folder.
inline constexpr std::string_view kDownloadCacheFolderName = "cache";

// The download cache: Paths::dataFolder / kDownloadCacheFolderName.
boost::filesystem::path downloadCacheFolder();

// The local file of a cache path that passed the check: the cache folder, one "/" and the cache path
// in UTF-8.
boost::filesystem::path cacheLocalPath(const boost::filesystem::path& cacheFolder,
                                       std::wstring_view cachePath);

}  // namespace qm
