#include "app/program_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/app_main.h"
#include "app/argument_log_text.h"
#include "app/command_client_arguments.h"
#include "app/disk_image_arguments.h"
#include "engine/command_client_process.h"
#include "platform/linux/checked_data_folder.h"
#include "platform/linux/window/sdl_clipboard.h"
#include "platform/linux/window/ui_window_sdl.h"
#include "platform/linux/zenity_folder_chooser.h"
#include "sdk/src/common/util/log_folder_opener.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/warning_echo.h"
#include "ui/core/application_menu.h"
#include "ui/core/clipboard.h"
#include "ui/core/ui_window_factory.h"
#include "ui/widgets/folder_chooser.h"

namespace qm {
namespace {

// A descriptor 0 to 2 that the program was started without would be handed out by the next open: the
// warnings meant for standard error would then go into the log file or the lock. /dev/null takes the
// place instead.
void openMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // The lowest free descriptor is this one: those below it are open by now.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            (void)::open("/dev/null", O_RDWR);
    }
}

// The name the process runs under: the last element of its program path.
std::wstring processName(const std::vector<std::string>& argv) {
    if (argv.empty())
        return {};
    const std::string& path = argv.front();
    return utf8ToWide(path.substr(path.find_last_of('/') + 1));
}

// The desktop's pieces behind the interfaces of the toolkit and the widgets: windows on SDL, SDL's
// clipboard and zenity's folder chooser.
void installDesktopPieces() {
    setUIWindowFactory([] { return boost::shared_ptr<UIWindow>(makeUIWindowSdl()); });
    setClipboardBackend(std::make_shared<SdlClipboard>());
    setFolderChooser(chooseFolderWithZenity);
}

}  // namespace

int runCommandClient(const std::vector<std::string>& words) {
    const std::optional<CommandClientArguments> parsed = parseCommandClientArguments(words);
    if (!parsed) {
        // No log line: logging would open the log file in the data folder.
        std::fputs("Malformed --commandClient command line\n", stderr);
        return 1;
    }
    if (!parsed->rootPrefix.empty())
        ::setenv(kRootPrefixVariable, parsed->rootPrefix.c_str(), 1);
    runCommandClientProcess(parsed->channelName, parsed->parentPid);
    return 0;
}

int programMain(const std::vector<std::string>& argv) {
    openMissingStandardDescriptors();
    // The first line logged decides whether root writes in the data folder at all: it is reached
    // only through folders no other account can change.
    setLogFolderOpener(openDataFolderOnCheckedPath);
    // Info lines and warnings; "--logInfo" asks for this same level, so it needs no handling here.
    logLevel = 2;
    if (const std::optional<std::size_t> at = findCommandClientOption(argv))
        return runCommandClient(
            std::vector<std::string>(argv.begin() + static_cast<std::ptrdiff_t>(*at) + 1, argv.end()));

    // Quiet mode has no window: from here on every warning also goes to standard error.
    std::optional<WarningEcho> echo;
    if (std::find(argv.begin() + 1, argv.end(), "--quiet") != argv.end())
        echo.emplace();

    std::vector<std::wstring> arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments.push_back(utf8ToWide(argv[i]));
    logArgumentList(L"Raw command line arguments: ", arguments);
    // Words that look like options ("--logInfo" among them) never come from an image name.
    for (std::wstring& word : addDiskImageArguments())
        arguments.push_back(std::move(word));
    logArgumentList(L"Full command line arguments: ", arguments);
    setApplicationMenu(makeApplicationMenu(processName(argv)));
    installDesktopPieces();
    return appMain(arguments);
}

}  // namespace qm
