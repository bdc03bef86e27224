// InstallTaskFixture: what the installation-task tests share: the process sandbox (Paths, HOME), a
// scratch folder with a download cache, a SettableDataLoader registered as the DataLoader in force, and a
// CommandClient (nothing is launched unless a command is refused in-process).
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <string_view>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/task.h"
#include "tests/engine/settable_data_loader.h"
#include "tests/support/log_line_hook.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

// Another account sharing the cache puts a package of its choice in place of the checked one after
// the check: this renames replacement over package as the task's "unzip" command starts, while it
// lives.
class PackageSwapAtUnzip {
  public:
    PackageSwapAtUnzip(boost::filesystem::path package, boost::filesystem::path replacement)
        : package_(std::move(package)), replacement_(std::move(replacement)) {}

    bool swapped() const { return swapped_; }

  private:
    const boost::filesystem::path package_;
    const boost::filesystem::path replacement_;
    bool swapped_ = false;
    const LogLineHook hook_{[this](std::wstring_view line) {
        if (!swapped_ && line.find(L"Executing command: [unzip, ") != std::wstring_view::npos) {
            swapped_ = true;
            boost::filesystem::rename(replacement_, package_);
        }
    }};
};

class InstallTaskFixture : public ::testing::Test {
  protected:
    InstallTaskFixture() { processSandboxRoot(); }

    // The default row of the format, moved into the scratch folder's `subFolder`.
    InstallLocation locationIn(PluginFormat format, const std::string& subFolder) const {
        for (InstallLocation location : Configuration().locations) {
            if (location.format == format) {
                location.folder = folder.path() / subFolder;
                return location;
            }
        }
        throw std::logic_error("no row of that format");
    }

    // Steps the task until it ends, finishing the loader's futures as `outcome` whenever the task waits.
    static void runFinishingFutures(Task& task, SettableDataLoader& loader,
                                    TaskState outcome = TaskState::Done) {
        for (int step = 0; step < 10; ++step) {
            task.execute();
            if (task.state() != TaskState::Running) {
                return;
            }
            for (const auto& future : loader.futures()) {
                if (future->state() == TaskState::New) {
                    future->finish(outcome);
                }
            }
        }
        ADD_FAILURE() << "the task did not end";
    }

    static std::wstring messageOf(const Error& error) {
        return error.entries.empty() ? std::wstring() : error.entries.front().second;
    }
    static std::wstring causeMessageOf(const Error& error) {
        return error.cause ? messageOf(*error.cause) : std::wstring();
    }

    TempFolder folder;
    const boost::filesystem::path cache = folder.makeFolder("cache");
    SettableDataLoader loader{cache};
    ContextScope scope{static_cast<DataLoader*>(&loader)};
    CommandClient client;
};

}  // namespace qm::test
