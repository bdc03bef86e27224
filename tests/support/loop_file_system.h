// LoopFileSystem: a small, fresh ext4 mounted at a test's folder for the object's life, for what only
// a real disk file system does (ext4 keeps the blocks a failing fallocate took; tmpfs gives them
// back). Its image is a file without a name, attached to a free loop device; nothing outlives it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

#include "platform/linux/posix/unique_fd.h"

namespace qm::test {

class LoopFileSystem {
  public:
    // Makes an ext4 of `bytes` (no journal, no blocks kept for root: all its free space is the
    // running user's) and mounts it at `at`, an existing empty folder. Needs root and loop devices;
    // when it cannot, mounted() is false and problem() says why.
    LoopFileSystem(const boost::filesystem::path& at, std::uint64_t bytes);
    ~LoopFileSystem();
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    bool mounted() const noexcept { return mounted_; }
    const std::string& problem() const noexcept { return problem_; }

  private:
    bool attach(std::uint64_t bytes);
    bool format();

    const boost::filesystem::path at_;
    UniqueFd device_;
    std::string deviceName_;
    bool attached_ = false;
    bool mounted_ = false;
    std::string problem_;
};

}  // namespace qm::test
