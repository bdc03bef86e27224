// Chains of nested folders such as another account may plant in a shared folder to make a walk
// over it slow or run out of descriptors. A chain can be deeper than any path may name, so it is
// made and removed through descriptors only.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// Makes folder/name/name/... `depth` folders deep, each with exactly `mode` and, when given, owned by
// owner (uid and gid). Throws std::system_error on failure.
void makeFolderChain(const boost::filesystem::path& folder, const std::string& name, std::size_t depth,
                     mode_t mode, std::optional<uid_t> owner = std::nullopt);

// The chain's folder `depth` levels down (1: folder/name), as a path; for depths a path can name.
boost::filesystem::path folderChainPath(const boost::filesystem::path& folder, const std::string& name,
                                        std::size_t depth);

// Removes folder/name, a chain made by makeFolderChain that may also hold plain files at any level.
// Never throws; what it could not remove stays.
void removeFolderChain(const boost::filesystem::path& folder, const std::string& name) noexcept;

// The names in folder, in the order its listing gives them ("." and ".." left out).
std::vector<std::string> listingOrder(const boost::filesystem::path& folder);

}  // namespace qm::test
