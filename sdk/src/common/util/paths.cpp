/*
 * Builds the record of standard locations in two stages. systemPathsSources asks the running
 * system for the raw folders, and buildPaths turns such a set into a finished record plus a
 * warning text. Paths::get joins the two once per process and logs the warning afterwards. The
 * functions at the end derive further locations from a record, except vst3PluginFolder, which goes
 * back to the root prefix.
 */
#include "sdk/src/common/util/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/linux/posix/process_identity.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/stream_io.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace fs = boost::filesystem;

namespace {

// Only the first line counts; a URL never needs more.
constexpr std::size_t kServerFileReadLimit = 64 * 1024;

// At most one member is filled: url when the file was accepted, warning when it was rejected with
// a reason. Both stay empty when the file is missing or unreadable.
struct ServerOverride {
    std::optional<std::wstring> url;
    std::wstring warning;
};

// "server.txt" redirects every download, code included, so it is honoured only when nobody but root
// or the running user can have written it.
ServerOverride readServerOverride(const fs::path& file) {
    const auto distrust = [&](std::wstring_view reason) {
        return ServerOverride{std::nullopt, L"Ignoring '" + utf8ToWide(file.string()) + L"': " +
                                                std::wstring(reason) + L"; using the built-in server URL"};
    };
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The checks below use
    // fstat on this descriptor, so they describe the very file that is read, even if the name is
    // replaced meanwhile.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ELOOP)
            return distrust(L"it is a symbolic link");
        return {};  // missing or unreadable: silently the built-in URL
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return distrust(L"it is not a regular file");
    if (st.st_uid != 0 && st.st_uid != ::getuid() && st.st_uid != ::geteuid())
        return distrust(L"it is not owned by root or the running user");
    // Mode 0644 passes; 0664 and 0646 are refused.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return distrust(L"it is writable by group or others");

    std::string bytes(kServerFileReadLimit, '\0');
    std::size_t used = 0;
    while (used < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
        // The unread tail of the buffer is zero bytes, so a line break can only be found among the
        // bytes read, and npos is never below used.
        if (bytes.find_first_of("\r\n") < used)
            break;
    }
    bytes.resize(used);
    std::istringstream in(bytes);
    return {readLine(in), {}};
}

std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it doubles and the lookup runs again. From 16384
    // bytes it grows at most six times, to 1 MiB, where one last attempt is made.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // pw_dir points into buffer, so the text must be copied into the result before buffer is
    // destroyed.
    if (found && found->pw_dir && found->pw_dir[0] != '\0')
        return found->pw_dir;
    return {};
}

}  // namespace

PathsBuildResult buildPaths(const PathsSources& sources) {
    PathsBuildResult result;
    Paths& paths = result.paths;
    paths.dataFolder = sources.dataFolder;
    paths.home = sources.home;
    paths.presetsFolder = paths.home / "Library/Audio/Presets" / "Quillmarsh";
    paths.appSupportFolder = sources.appSupportFolder;

    paths.serverUrl = sources.builtInServerUrl;
    ServerOverride override = readServerOverride(paths.dataFolder / "server.txt");
    if (override.url)
        paths.serverUrl = std::move(*override.url);
    result.warning = std::move(override.warning);
    if (!paths.serverUrl.empty() && paths.serverUrl.back() != L'/')
        paths.serverUrl.push_back(L'/');

    paths.appBundle = sources.appBundle;
    return result;
}

PathsSources systemPathsSources() {
    PathsSources sources;
    sources.dataFolder = fs::path(dataFolderText());
    const std::string home = passwordDatabaseHome();
    if (!home.empty()) {
        sources.home = rootedPath(home);
    } else if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        sources.home = env;  // HOME is never moved below the root prefix
    } else {
        sources.home = rootedPath("/");
    }
    sources.appSupportFolder = rootedPath("/Library/Application Support/");
    sources.appBundle = fs::path(wideToUtf8(appBundlePath()));
    return sources;
}

const Paths& Paths::get() {
    // buildPaths must not come back here while it runs, because re-entering the initialisation of
    // a local static is undefined; hence it returns its warning instead of logging it.
    static const PathsBuildResult built = buildPaths(systemPathsSources());
    // Logging reads Paths too, so the warning can only go out once the record exists; the flag keeps
    // the nested call that logging makes from logging it again.
    static std::atomic<bool> warned{false};
    if (!built.warning.empty() && !warned.exchange(true))
        logWarning(built.warning);
    return built.paths;
}

std::string dataFolderText() {
    return rootedText("/Library/Application Support/Quillmarsh/");
}

std::wstring bundlePathFromExecutable(std::wstring_view executablePath) {
    // "/Applications/Q.app/Contents/MacOS/Q" gives "/Applications/Q.app". Searching from the end
    // makes a bundle nested inside another yield the inner one.
    const std::size_t cut = executablePath.rfind(L"/Contents/Mac");
    if (cut == std::wstring_view::npos)
        return std::wstring(executablePath);
    return std::wstring(executablePath.substr(0, cut));
}

std::wstring appBundlePath() {
    return bundlePathFromExecutable(utf8ToWide(currentExecutablePath()));
}

fs::path installerAppPath(const Paths& paths) {
    return paths.dataFolder / "Quillmarsh Installer.app";
}
// Differs from installerAppPath only in the case of two letters, so on a case-insensitive volume
// both name the same entry.
fs::path legacyInstallerAppPath(const Paths& paths) {
    return paths.dataFolder / "quillMarsh Installer.app";
}
fs::path affiliateFilePath(const Paths& paths) {
    return paths.dataFolder / "affiliate";
}
fs::path banksFolder(const Paths& paths) {
    return paths.dataFolder / "banks";
}

fs::path factoryPresetsFolder(const Paths& paths, std::wstring_view pluginName) {
    return paths.dataFolder / "presets" / wideToUtf8(pluginName) / "Factory Presets";
}

fs::path aaxPluginFolder(const Paths& paths) {
    return paths.appSupportFolder / "Avid" / "Audio" / "Plug-Ins";
}

fs::path vst3PluginFolder(const Paths&) {
    return rootedPath("/Library/Audio/Plug-Ins/VST3/Quillmarsh");
}

fs::path homeFolder(const Paths& paths) {
    return paths.home;
}

}  // namespace qm
