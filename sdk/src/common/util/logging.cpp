#include "sdk/src/common/util/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <mutex>

#include "platform/linux/posix/process_identity.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/control_character_escape.h"
#include "sdk/src/common/util/log_file_read.h"
#include "sdk/src/common/util/log_folder_opener.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/system_log.h"
#include "sdk/src/common/util/utf.h"
#include "sdk/src/common/util/warning_echo.h"
#include "sdk/src/common/util/world_writable.h"

namespace qm {
namespace fs = boost::filesystem;

std::atomic<int> logLevel{2};

namespace {

// The log lock and the file it guards.
std::mutex logMutex;
UniqueFd logFile;
std::atomic<LogFolderOpener> logFolderOpener{nullptr};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

fs::path withoutTrailingSeparator(const fs::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return fs::path(text);
}

// Under the log lock. The data folder is shared with other accounts, so the file is never opened
// through a symbolic link, must be a regular file, and is truncated and opened up on the descriptor.
bool openLogFileLocked() {
    if (logFile)
        return true;
    const fs::path folder = withoutTrailingSeparator(Paths::get().dataFolder);
    boost::system::error_code ignored;
    UniqueFd opened;
    if (const LogFolderOpener opener = logFolderOpener.load()) {
        opened = opener(folder);
    } else {
        fs::create_directories(folder, ignored);
        opened.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!opened)
        return false;
    makeWorldWritableQuiet(opened.get(), ignored);

    UniqueFd fd(::openat(opened.get(), logFilePath().filename().c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd)
        return false;
    struct stat st {};
    // A second name would let another account steer the appends (and the mode change) elsewhere.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return false;
    if (static_cast<std::uint64_t>(st.st_size) > kLogFileSizeLimit && ::ftruncate(fd.get(), 0) != 0)
        return false;
    makeWorldWritableQuiet(fd.get(), ignored);
    logFile = std::move(fd);
    return true;
}

void writeAtLevel(LogSeverity severity, std::wstring_view text) {
    writeLogLine(formatLogLine(std::time(nullptr), logProcessTag(), currentThreadId(), severity, text),
                 severity);
}

}  // namespace

void setLogFolderOpener(LogFolderOpener opener) {
    logFolderOpener.store(opener);
}

fs::path logFilePath() {
    return Paths::get().dataFolder / "quillMarsh.log";
}

void logInfo(std::wstring_view text) {
    if (logLevel.load(std::memory_order_relaxed) >= 2)
        writeAtLevel(LogSeverity::Info, text);
}

void logWarning(std::wstring_view text) {
    if (logLevel.load(std::memory_order_relaxed) >= 1) {
        writeAtLevel(LogSeverity::Warning, text);
        echoWarning(text);
    }
}

const std::wstring& logProcessTag() {
    // Paths may log a warning the first time it is built, which comes back here: it must be complete
    // before this function's own one-time initialisation starts.
    const Paths& paths = Paths::get();
    static const std::wstring tag =
        utf8ToWide(paths.appBundle.filename().string()) + L" " + std::to_wstring(currentProcessId());
    return tag;
}

std::wstring formatLogLine(std::time_t time, std::wstring_view processTag, std::uint64_t threadId,
                           LogSeverity severity, std::wstring_view text) {
    struct tm local {};
    char stamp[64] = {};
    if (::localtime_r(&time, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%F %T", &local);
    std::wstring line;
    line.reserve(text.size() + processTag.size() + 64);
    line += L'[';
    line += latin1ToWide(stamp);
    line += L':';
    line += processTag;
    line += L'~';
    line += std::to_wstring(threadId);
    line += severity == LogSeverity::Info ? L":INFO] " : L":WARN] ";
    // Names and paths from outside reach the log inside messages: a line feed in one would start a
    // forged line, an escape sequence would recolour a terminal. A message's final line feeds only
    // end it, as the line's own does.
    while (!text.empty() && text.back() == L'\n')
        text.remove_suffix(1);
    line += escapeControlCharacters(text);
    line += L'\n';
    return line;
}

void writeLogLine(std::wstring_view line, LogSeverity severity) {
    writeSystemLog(line, severity == LogSeverity::Warning);
    const std::string bytes = wideToUtf8(line);
    (void)Paths::get();  // built outside the lock: building it may log
    std::lock_guard lock(logMutex);
    if (!openLogFileLocked())
        return;
    if (!writeAll(logFile.get(), bytes)) {
        logFile.reset();
        openLogFileLocked();
    }
}

bool openLogFile() {
    (void)Paths::get();
    std::lock_guard lock(logMutex);
    return openLogFileLocked();
}

void closeLogFile() {
    std::lock_guard lock(logMutex);
    logFile.reset();
}

std::wstring readLogFile() {
    return utf8ToWide(readLogFileUtf8());
}

void logCaughtException(const std::exception& e) {
    logWarning(L"Exception caught: " + utf8ToWide(e.what()));
}

void logUnknownException() {
    logWarning(L"Unknown exception caught!");
}

void logUnknownObjcException() {
    logWarning(L"Unknown obj-c exception caught!");
}

}  // namespace qm
