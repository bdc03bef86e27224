// PluginTask: an InstallerTask that puts a plug-in's files in place or takes them out, and can say
// which of its files are missing.
#pragma once

#include <string>

#include "sdk/src/common/util/installer_task.h"

namespace qm {

class PluginTask : public InstallerTask {
  public:
    ~PluginTask() override = default;

    // Empty when everything the task would install is present. Main thread, like progress().
    virtual std::wstring missingFilesText() const = 0;

  protected:
    PluginTask() = default;
    PluginTask(PluginTask const&) = default;
};

}  // namespace qm
