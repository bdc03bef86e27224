// ControllerFixture: a SuperSoaker without a display. The services runInstaller registers, a
// catalogue served by a fake loader, account requests to a scripted loopback server (unscripted ones
// fail), the instance pipe, and a window that shows nothing and records what it was asked; the
// controller is made under the background executor, like the real run, and the test pumps the loop.
// The default configuration is saved, so the start is not a first run unless the test removes it.
#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_client.h"
#include "engine/configuration.h"
#include "engine/plugin_repository.h"
#include "frontend/super_soaker.h"
#include "net/affiliate_manager.h"
#include "net/data_loader.h"
#include "net/http_system.h"
#include "net/server_api.h"
#include "net/session.h"
#include "platform/linux/named_pipe.h"
#include "sdk/src/common/util/background_task_executor.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/utf.h"
#include "tests/engine/fake_data_loader.h"
#include "tests/frontend/product_catalogue_fixture.h"
#include "tests/frontend/ui_find.h"
#include "tests/support/sandbox_root.h"
#include "tests/support/scripted_http_server.h"
#include "ui/core/ui_window.h"

namespace qm::test {

// Records what the controller asks of its window; shows nothing.
class RecordingWindow : public UIWindow {
  public:
    void create(WindowType type, WindowFlags flags, void* parent, boost::shared_ptr<UI> ui) override {
        createdType = type;
        createdFlags = flags;
        createdParent = parent;
        ui_ = ui;
        open_ = true;
    }
    bool setTitle(const std::wstring& text) override {
        title = text;
        return true;
    }
    bool setIcon(const std::wstring& path) override {
        icon = path;
        return true;
    }
    bool centerOnScreen() override {
        ++centred;
        return true;
    }
    bool bringToFront() override {
        ++broughtToFront;
        return true;
    }
    void close() override {
        if (!open_)
            return;
        open_ = false;
        closed.emit(*this);
    }
    bool isOpen() const override { return open_; }
    boost::shared_ptr<UI> ui() const override { return ui_.lock(); }

    int createdType = -1;
    std::uint32_t createdFlags = 0;
    void* createdParent = nullptr;
    std::wstring title;
    std::wstring icon;
    int centred = 0;
    int broughtToFront = 0;

  private:
    boost::weak_ptr<UI> ui_;
    bool open_ = false;
};

class ControllerFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { processSandboxRoot(); }

    ControllerFixture() {
        boost::filesystem::remove_all(processSandboxRoot().root() / "Library");
        boost::filesystem::create_directories(processSandboxRoot().dataFolder());
        writeDefaultConfigurationFile();
        scope_.add(&configuration_);
        scope_.add(&session_);
        scope_.add(&repository_);
        scope_.add(&startupInfo_);
        scope_.add<DataLoader>(&loader_);
        scope_.add(&commandClient_);
        scope_.add<TaskExecutor>(&background_);
        scope_.add(&pipe_);
        scope_.add(&http_);
        scope_.add(&serverApi_);
        scope_.add(&affiliate_);
    }
    ~ControllerFixture() override {
        // The controller goes before the services it registered handlers with.
        running_.reset();
        controller_.reset();
        background_.stop();
    }

    boost::filesystem::path dataFile(const std::string& name) const {
        return processSandboxRoot().dataFolder() / name;
    }
    // The default table, as a saved file holds it: an ordinary start.
    void writeDefaultConfigurationFile() const { Configuration().save(dataFile("quillMarsh.conf")); }
    // The next start is a first run: the agreement and the first configuration show.
    void removeConfigurationFile() const { boost::filesystem::remove(dataFile("quillMarsh.conf")); }

    // Makes the controller and, unless told otherwise, runs the loop until the catalogue has loaded.
    void makeController(bool waitForCatalogue = true) {
        controller_ = boost::make_shared<SuperSoaker>([this] {
            window_ = boost::make_shared<RecordingWindow>();
            return window_;
        });
        // As the run registers it while the window is open.
        running_.emplace();
        running_->add<ErrorHandler>(controller_.get());
        running_->add(controller_.get());
        if (waitForCatalogue) {
            ASSERT_TRUE(runEventLoopUntil([this] { return controller_->mode() != InstallerMode::Startup; },
                                          std::chrono::seconds(30)));
        }
    }

    ScriptedHttpServer server_;
    Configuration configuration_;
    Session session_;
    PluginRepository repository_;
    StartupInfo startupInfo_{true, {}};
    FakeDataLoader loader_{FakeFileFuture::withData(kProductCatalogue)};
    CommandClient commandClient_;
    BackgroundTaskExecutor background_;
    NamedPipe pipe_;
    HTTPSystem http_{L"test"};
    ServerApi serverApi_{utf8ToWide(server_.url("/"))};
    AffiliateManager affiliate_{processSandboxRoot().dataFolder() / "affiliate"};
    ContextScope scope_;
    boost::shared_ptr<RecordingWindow> window_;
    boost::shared_ptr<SuperSoaker> controller_;
    std::optional<ContextScope> running_;
};

}  // namespace qm::test
