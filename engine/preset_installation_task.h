// PresetInstallationTask: puts a plug-in's factory presets in place: unpacks the release's presets
// package into the plug-in's factory presets folder in the data folder, and the Audio Unit presets it
// may hold ("AUPresets") into the user's bank folder. All file changes go through file commands
// (elevated when the system asks for it).
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "engine/package_load.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

class CommandClient;

class PresetInstallationTask final : public PluginTask {
  public:
    // Copies every argument; the client must outlive the task. presetsFolder is the plug-in's
    // factoryPresetsFolder.
    PresetInstallationTask(CommandClient& commandClient, std::wstring id, std::wstring displayName,
                           std::wstring presetsPackageFile, boost::filesystem::path presetsFolder);

    // Running while the package is on its way (a stale cached copy is used when the download fails);
    // then, in one call: unpack the package beside the presets folder, which it replaces only once
    // whole (a failure leaves the old presets as they were), and when the package holds files under
    // "AUPresets", unpack those from the very package checked into a private folder beside the user
    // bank folder (userBankFolder), which they replace whole with the modes the umask leaves, and
    // delete the "AUPresets" unpacked into the data folder. Nothing in HOME comes from the data
    // folder, which every account can write.
    // Failures:
    // - the plug-in id, the package file or the display name is not one path component, or HOME is not
    //   set to an absolute path: "Could not install factory presets for <name>." with the reason as
    //   cause, before anything is loaded or touched;
    // - the package failed or was cancelled: "Could not load factory presets for <name>.";
    // - an unzip failed, or the package's "AUPresets" would not unpack whole on their own (a link
    //   leading out of them): "Could not install factory presets for <name>.";
    // - the delete of the unpacked "AUPresets" failed: "Could not install factory presets for
    //   <name>." with that command's Error.
    TaskState run() override;

    // 0.9 times the package's progress; 0 before the first step. Any thread.
    float progress() const override { return package_.progress(); }
    // "Installing <name>...".
    std::wstring statusText() const override;
    // "<name> presets are missing." when nothing exists at the presets folder (links followed).
    std::wstring missingFilesText() const override;

    const std::wstring& id() const noexcept { return id_; }
    const std::wstring& displayName() const noexcept { return displayName_; }
    const std::wstring& presetsPackageFile() const noexcept { return presetsPackageFile_; }
    const boost::filesystem::path& presetsFolder() const noexcept { return presetsFolder_; }
    // The package future; empty before the first step. Any thread.
    boost::shared_ptr<FileFuture> future() const { return package_.future(); }

  private:
    CommandClient* const commandClient_;
    const std::wstring id_;
    const std::wstring displayName_;
    // What texts call the product: productName of the display name, which alone names the bank folder.
    const std::wstring shownName_;
    const std::wstring presetsPackageFile_;
    const boost::filesystem::path presetsFolder_;
    PackageLoad package_;
};

}  // namespace qm
