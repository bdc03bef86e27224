// Logging: logInfo and logWarning turn one message into one line that goes to the system log and
// is appended to "quillMarsh.log" in the data folder. Any thread may log.
#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

namespace qm {

// Info lines are written when the level is at least 2, warnings when it is at least 1. The launch
// sequence sets it before any other work; 2 at program start.
extern std::atomic<int> logLevel;

enum class LogSeverity { Info, Warning };

// The log file: Paths::dataFolder / "quillMarsh.log".
boost::filesystem::path logFilePath();

// The file is emptied when it is larger than this at the moment it is opened.
inline constexpr std::uint64_t kLogFileSizeLimit = 10'000'000;

// Writes text at info level (logLevel >= 2).
void logInfo(std::wstring_view text);
// Writes text at warning level (logLevel >= 1); also to standard error while a WarningEcho lives.
void logWarning(std::wstring_view text);

// The bundle's file name, a blank and the process id; made once, at the first use.
const std::wstring& logProcessTag();

// "[" + local time "%F %T" + ":" + processTag + "~" + threadId + ":INFO] " or ":WARN] " + text + "\n",
// the text without its final line feeds and with its control characters escapeControlCharacters'd: a
// message is one line, whatever names it holds.
std::wstring formatLogLine(std::time_t time, std::wstring_view processTag, std::uint64_t threadId,
                           LogSeverity severity, std::wstring_view text);

// Hands a complete line to the system log, then appends its UTF-8 form to the log file under the
// log lock. Never throws for a file problem: a line the file cannot take is lost there.
void writeLogLine(std::wstring_view line, LogSeverity severity = LogSeverity::Info);

// Makes sure the log file is open: creates the data folder, opens the file (never through a
// symbolic link, only a regular file with no second name), empties it when it is larger than
// kLogFileSizeLimit and makes folder and file world-writable. Returns whether the file is open.
bool openLogFile();

// Closes the log file; the next line opens it again (and applies the size limit again).
void closeLogFile();

// The whole log file decoded from UTF-8; empty when there is none.
std::wstring readLogFile();

// Warning "Exception caught: " + the message read as UTF-8 (an ill-formed byte becomes U+FFFD).
void logCaughtException(const std::exception& e);
// Warning "Unknown exception caught!".
void logUnknownException();
// Warning "Unknown obj-c exception caught!" (kept for the callback guard's last resort).
void logUnknownObjcException();

}  // namespace qm
