// DependencyInstallationTask: puts one package of additional files ("dependency") that several
// plug-ins share into its folder in the data folder, unless the marker beside the folder says that
// this very package is already there.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "engine/package_load.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

class CommandClient;

class DependencyInstallationTask final : public PluginTask {
  public:
    // Copies every argument; the client must outlive the task. name is the dependency's name and
    // packageFile the package the release maps it to.
    DependencyInstallationTask(CommandClient& commandClient, std::wstring name, std::wstring packageFile);

    // Running while the package is on its way (a stale cached copy is used when the download fails);
    // then, in one call:
    // - when the folder exists, made by root or this account (no link), and the marker, made by them
    //   too, holds exactly the package file name (UTF-8, nothing else): Done, nothing touched;
    // - otherwise the package is unpacked beside the folder, which it replaces whole (so old and new
    //   files are never mixed, and a failed unpack leaves the old folder and marker as they were),
    //   and when that succeeded, the marker is written anew (a failure there is only logged).
    // Failures give "Could not install additional files (<name>)." (a name that is not one path
    // component, before anything is loaded or touched; a failed unzip) or
    // "Could not load additional files (<name>)." (the package failed or was cancelled), each with
    // its cause. A task that ends Failed leaves the logging to the ErrorHandler the executor reports
    // it to; any other end with an Error logs it as a warning.
    TaskState run() override;

    // 0.9 times the package's progress; 0 before the first step. Any thread.
    float progress() const override { return package_.progress(); }
    // "Downloading additional files (<percent>%)" while the package is on its way, else
    // "Installing additional files...". Any thread.
    std::wstring statusText() const override;
    // "Some additional files (<name>) are missing." when the folder or the marker does not exist
    // (links followed), else empty.
    std::wstring missingFilesText() const override;

    const std::wstring& name() const noexcept { return name_; }
    const std::wstring& packageFile() const noexcept { return packageFile_; }
    // The package future; empty before the first step. Any thread.
    boost::shared_ptr<FileFuture> future() const { return package_.future(); }

    // Markers hold one file name; anything larger is not one.
    static constexpr std::size_t kMaxMarkerSize = 64 * 1024;

  private:
    TaskState fail(Error error, TaskState state);
    // The marker's bytes; empty when another account made it, or (with a warning) when it cannot be
    // read.
    std::string readMarker(const boost::filesystem::path& marker) const;
    void writeMarker(const boost::filesystem::path& marker) const;
    void removeStaleMarker(const boost::filesystem::path& marker) const;

    CommandClient* const commandClient_;
    const std::wstring name_;
    const std::wstring packageFile_;
    PackageLoad package_;
};

}  // namespace qm
