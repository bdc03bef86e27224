// PluginUninstallationTask: takes one plug-in bundle out of one install location, through a "delete"
// file command (elevated when the system asks for it). Installation runs one first to clear the old
// bundle.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "engine/install_location.h"
#include "sdk/src/common/util/plugin_task.h"

namespace qm {

class CommandClient;

class PluginUninstallationTask final : public PluginTask {
  public:
    // Copies every argument; the client must outlive the task. With prerequisites the bundle is taken
    // out only when every one of them has ended Done (a move drops the old bundle only once the new
    // one is in place); they must run before this task.
    PluginUninstallationTask(CommandClient& commandClient, std::wstring id, std::wstring displayName,
                             std::wstring fileName, InstallLocation location,
                             std::vector<boost::shared_ptr<const Task>> prerequisites = {});

    // One step that does everything: deletes the bundle and returns the delete command's state (Done
    // also when nothing was there). A failed delete gives "Could not remove <name>.\nIf any programs are
    // currently open that may be using any plugins, please close them and try again." with the
    // command's Error as cause where a program may be in the way (a busy file by its error number, or
    // rights refused here and the elevated side failing too); "Could not remove <name>.\nIt needs
    // administrator rights, which could not be obtained." where the elevated side never started; and
    // "Could not remove <name>." with that cause otherwise (no descriptors left, say); a file name that
    // is not one path component fails before anything is touched. A prerequisite that did not end Done leaves
    // the bundle alone: Cancelled, no Error (its own failure has been reported).
    TaskState run() override;

    // Always 0.
    float progress() const override { return 0.0F; }
    // "Uninstalling <name>...".
    std::wstring statusText() const override;
    // Always empty.
    std::wstring missingFilesText() const override { return {}; }

    const std::wstring& id() const noexcept { return id_; }
    // The display name given, or the id when that is blank (productName): the name its texts use.
    const std::wstring& shownName() const noexcept { return shownName_; }
    const std::wstring& fileName() const noexcept { return fileName_; }
    const InstallLocation& location() const noexcept { return location_; }
    const std::vector<boost::shared_ptr<const Task>>& prerequisites() const noexcept {
        return prerequisites_;
    }

  private:
    CommandClient* const commandClient_;
    const std::wstring id_;
    const std::wstring shownName_;
    const std::wstring fileName_;
    const InstallLocation location_;
    const std::vector<boost::shared_ptr<const Task>> prerequisites_;
};

}  // namespace qm
