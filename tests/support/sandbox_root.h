// SandboxRoot: a root prefix for tests. It makes a TempFolder, sets QUILLMARSH_ROOT to it (so the
// data folder, plug-in folders, the password-database home and "/tmp/" of the lock and pipes all lie
// inside), creates its "tmp" folder with mode 1777 and the rooted home folder of the running user,
// and points HOME there. The previous environment is restored when it goes.
//
// Environment changes are not thread-safe: make the sandbox before the test starts threads.
// Paths::get() is built once per process, so code that reads Paths sees the first root that was set
// when it was first called: tests that use Paths call processSandboxRoot() before anything else.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace qm::test {

class SandboxRoot {
  public:
    SandboxRoot();
    SandboxRoot(const SandboxRoot&) = delete;
    SandboxRoot& operator=(const SandboxRoot&) = delete;
    ~SandboxRoot();

    // The root folder (mode 0755).
    const boost::filesystem::path& root() const noexcept { return folder_.path(); }
    // root / "tmp", mode 1777.
    boost::filesystem::path tmp() const { return root() / "tmp"; }
    // The rooted home folder of the running user (also HOME while the sandbox lives).
    const boost::filesystem::path& home() const noexcept { return home_; }
    // root / "Library/Application Support/Quillmarsh" (not created).
    boost::filesystem::path dataFolder() const;

    const TempFolder& folder() const noexcept { return folder_; }

  private:
    TempFolder folder_;
    boost::filesystem::path home_;
    std::optional<std::string> oldRoot_;
    std::optional<std::string> oldHome_;
};

// A sandbox made at the first call and kept until the process ends: the root that Paths::get() sees
// in this test process.
const SandboxRoot& processSandboxRoot();

}  // namespace qm::test
