#include "frontend/run_installer.h"

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/configuration.h"
#include "engine/plugin_repository.h"
#include "engine/usage_tester.h"
#include "frontend/cut_short_line.h"
#include "frontend/hand_over_message.h"
#include "frontend/instance_hand_over.h"
#include "frontend/super_soaker.h"
#include "net/session.h"
#include "platform/linux/named_pipe.h"
#include "platform/linux/window/sdl_video.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/window/video_display.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/startup_info.h"
#include "sdk/src/common/util/task_executor.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/warning_echo.h"

namespace qm {
namespace {

void sayWindowCannotOpen(const std::wstring& reason) {
    const WarningEcho echo;
    logWarning(L"The installer window cannot open (" + reason + L"); use --quiet for an unattended run.");
}

// The window's video share, or nothing (said on standard error and in the log) without a display.
std::shared_ptr<SdlVideo> windowVideo() {
    if (!displayNamed()) {
        sayWindowCannotOpen(L"no display");
        return nullptr;
    }
    std::shared_ptr<SdlVideo> video;
    try {
        video = SdlVideo::acquire();
    } catch (const std::runtime_error& e) {
        sayWindowCannotOpen(utf8ToWide(e.what()));
        return nullptr;
    }
    if (!videoHasDisplay()) {
        sayWindowCannotOpen(L"no display");
        return nullptr;
    }
    return video;
}

void runWindow() {
    const std::shared_ptr<SdlVideo> video = windowVideo();
    if (!video)
        return;
    const auto controller =
        boost::make_shared<SuperSoaker>([] { return boost::shared_ptr<UIWindow>(makeUIWindowSdl()); });
    {
        ContextScope running;
        running.add<ErrorHandler>(controller.get());
        running.add(controller.get());
        runEventLoop();
    }
}

}  // namespace

int runInstaller() {
    int exitCode = 0;
    {
        Configuration configuration;
        Session session;
        PluginRepository repository;
        UsageTester usageTester;
        // Declared after what it registers, so every registration is popped before its object goes.
        ContextScope scope;
        scope.add(&configuration);
        scope.add(&session);
        scope.add(&repository);
        scope.add(&usageTester);
        // A later instance hands its words to the first one and leaves without a window.
        const StartupInfo& startup = *ContextScope::get<StartupInfo>();
        if (startup.isFirstInstance) {
            runWindow();
        } else if (!handOverToFirstInstance(startup.arguments)) {
            // Ending quietly would leave the user to think the running window got the words.
            const WarningEcho echo;
            logWarning(L"Could not hand the command line over to the running installer: its pipe '" +
                       utf8ToWide(NamedPipe::fifoPath(instancePipeName()).string()) +
                       L"' did not open within " + std::to_wstring(kHandOverWindow.count()) + L" ms.");
            exitCode = 1;
        }
        ContextScope::get<TaskExecutor>()->stop();
        // Only now has the task the worker was running ended, done or not.
        if (const std::optional<std::wstring> line = cutShortLine(repository))
            logWarning(*line);
    }
    return exitCode;
}

}  // namespace qm
