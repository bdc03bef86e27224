// PluginInstallationTask: puts one plug-in bundle into one install location: waits for the release's
// package from the DataLoader in force and unpacks the package's bundle folder beside the installed one,
// which it replaces once whole, all through file commands (elevated when the system asks for it).
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "engine/install_location.h"
#include "engine/package_load.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

class CommandClient;

class PluginInstallationTask final : public PluginTask {
  public:
    // Copies every argument; the client must outlive the task. packageFile is the release's package
    // for this plug-in, loaded from "files/releases/" + packageFile and shared with the other formats
    // of the same release while a task still holds it.
    PluginInstallationTask(CommandClient& commandClient, std::wstring id, std::wstring displayName,
                           std::wstring fileName, std::wstring packageFile, InstallLocation location);

    // Running while the package is on its way; then, in one call, Failed or the state of the unzip:
    // - a name that is not one path component: "Could not install <name>." (nothing is loaded or
    //   touched);
    // - the package failed or was cancelled: "Could not install <name>." with the future's Error;
    // - the download failed and only an older copy is cached: "Could not fetch <name>." with the
    //   download's Error (a stale package is never installed);
    // - the unzip failed: "Could not install <name>." with the unzip's Error (a file-system error
    //   names only paths); the installed bundle is as it was, since the unzip replaces it only with
    //   a whole new one. Only a package found damaged is discarded from the cache.
    // For the engine (PluginFormat::Core) the user preset folder is made first; that failing is only
    // logged. A failure is not logged here: the executor reports it to the ErrorHandler, which does.
    TaskState run() override;

    // 0.9 times the package's progress; 0 before the first step. Any thread.
    float progress() const override { return package_.progress(); }
    // "Installing <name>...", or for a content bank "Installing Content Bank "<name>"...".
    std::wstring statusText() const override;
    // "<name> is missing <location name> files." when nothing exists at the bundle path (links
    // followed), else empty. Needs no run.
    std::wstring missingFilesText() const override;

    const std::wstring& id() const noexcept { return id_; }
    // The display name given, or the id when that is blank (productName): the name its texts use.
    const std::wstring& shownName() const noexcept { return shownName_; }
    const std::wstring& fileName() const noexcept { return fileName_; }
    const std::wstring& packageFile() const noexcept { return packageFile_; }
    const InstallLocation& location() const noexcept { return location_; }
    // The package future; empty before the first step. Any thread.
    boost::shared_ptr<FileFuture> future() const { return package_.future(); }

  private:
    TaskState fail(Error error);

    CommandClient* const commandClient_;
    const std::wstring id_;
    const std::wstring shownName_;
    const std::wstring fileName_;
    const std::wstring packageFile_;
    const InstallLocation location_;
    PackageLoad package_;
};

}  // namespace qm
