// JourneySandbox: the root a journey's program runs in, made before the program reads any path: a
// SandboxRoot (QUILLMARSH_ROOT, HOME inside), XDG_DATA_HOME inside the home folder, a trusted
// "server.txt" naming the journey's server, and a recording "xdg-open" first on PATH, so the
// desktop opens nothing and the journey sees what would have been opened. The environment is put
// back when it goes.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "tests/support/sandbox_root.h"
#include "tests/support/scoped_environment.h"

namespace qm::test {

class JourneySandbox {
  public:
    explicit JourneySandbox(const std::string& serverUrl);
    JourneySandbox(const JourneySandbox&) = delete;
    JourneySandbox& operator=(const JourneySandbox&) = delete;

    const boost::filesystem::path& root() const { return root_.root(); }
    const boost::filesystem::path& home() const { return root_.home(); }
    boost::filesystem::path dataFolder() const { return root_.dataFolder(); }
    boost::filesystem::path xdgDataHome() const { return home() / ".local/share"; }

    // "quillMarsh.conf" in the data folder with these bytes: a run that finds one is not a first run.
    void writeConfiguration(const std::string& json) const;
    // The arguments of every xdg-open call so far, one list per call.
    std::vector<std::vector<std::string>> xdgOpenCalls() const;

  private:
    boost::filesystem::path xdgOpenRecord() const { return root() / "xdg-open.calls"; }

    SandboxRoot root_;
    ScopedEnvironment xdgDataHome_;
    ScopedEnvironment path_;
};

}  // namespace qm::test
