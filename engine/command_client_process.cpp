/*
 * Runs the elevated side's service: it opens the channel, then takes one message at a time,
 * carries out its command on the calling thread and sends the answer before it reads the next. The
 * loop hands each message to the handler, whose false return ends the service. An exception from
 * any of these steps ends it too, by way of the catch and the log, so a request that threw gets no
 * second try.
 */
#include "engine/command_client_process.h"

#include <exception>
#include <vector>

#include "engine/escaped_text.h"
#include "engine/file_commands.h"
#include "engine/request_number.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

void runCommandClientProcess(std::wstring_view name, pid_t parentPid,
                             const CommandClientProcessOptions& options) {
    try {
        logInfo(L"Starting command client. pipe:" + escapeControlCharacters(name) + L" parent pid:" +
                std::to_wstring(parentPid));
        // Watched from before the channel opens, so an end in between is not missed.
        const ProcessEndWatch parent(parentPid);
        CommandChannel channel;
        const bool opened = channel.open(name, parentPid);
        serveCommandChannel(channel, opened, parent, options);
    } catch (const std::exception& e) {
        logWarning(L"Unknown error: " + escapeControlCharacters(utf8ToWide(e.what())));
    } catch (...) {
        logWarning(L"Unknown error. :(");
    }
}

void serveCommandChannel(CommandChannel& channel, bool opened, const ProcessEndWatch& parent,
                         const CommandClientProcessOptions& options) {
    try {
        if (!opened) {
            logWarning(L"Failed to open message queue: " + channel.errorText());
            return;
        }
        // The idle time counts from here, so a parent that never sends anything is given up after
        // idleLimit as well.
        auto lastActivity = std::chrono::steady_clock::now();
        for (;;) {
            std::wstring message;
            if (channel.receive(message)) {
                if (!handleCommandMessage(message, channel)) {
                    logInfo(L"Termination requested. Closing.");
                    break;
                }
                // Taken after the command has run, so its own duration is not idle time: after an
                // unzip of 20 minutes the default 15 minutes start afresh.
                lastActivity = std::chrono::steady_clock::now();
            }
            channel.waitForMessage(options.pause);
            // Unlike a closed channel, the parent's end stops the loop even when messages are
            // still queued.
            if (parent.ended()) {
                logInfo(L"Parent process is dead. Closing.");
                break;
            }
            if (std::chrono::steady_clock::now() - lastActivity > options.idleLimit) {
                logInfo(L"Shutting down due to inactivity.");
                break;
            }
            // Messages that came before the channel's end are served first ("term" among them).
            if (channel.state() == NamedPipeState::Closed &&
                !channel.waitForMessage(std::chrono::milliseconds(0))) {
                // The channel closes when the parent's process ends, a moment before that end shows:
                // give it one pause to show, so the log names the cause.
                if (parent.ended(options.pause))
                    logInfo(L"Parent process is dead. Closing.");
                else
                    logInfo(L"Pipe is dead. Closing.");
                break;
            }
        }
    } catch (const std::exception& e) {
        logWarning(L"Unknown error: " + escapeControlCharacters(utf8ToWide(e.what())));
    } catch (...) {
        logWarning(L"Unknown error. :(");
    }
}

bool handleCommandMessage(const std::wstring& message, CommandChannel& channel) {
    const std::vector<std::wstring> fields = split(message, L'\0');
    // Two fields at least keep `words` below from being empty, which front() needs. "7" alone
    // gives one field; "7", "delete" and "/a" joined by U+0000 give three.
    if (fields.size() < 2) {
        logWarning(L"Received broken message: " + formatEscapedWordList(fields));
        return true;
    }
    logInfo(L"Received message: " + formatEscapedWordList(fields));
    // Read before the "term" check, so a "term" with an unreadable number throws as well and ends
    // the loop through the catch.
    const std::uint32_t n = parseRequestNumber(fields[0]);
    const CommandWords words(fields.begin() + 1, fields.end());
    if (words.front() == L"term")
        return false;
    std::wstring errorText;
    // Files of the user this process serves count as that user's own, as they do in its process.
    const CommandResult result = executeCommand(words, errorText, {.servedUser = channel.peerUid()});
    sendCommandResponse(channel, n, result, errorText);
    return true;
}

void sendCommandResponse(CommandChannel& channel, std::uint32_t n, CommandResult result,
                         const std::wstring& text) {
    const bool success = result == CommandResult::Done;
    // NeedsPrivileges goes out as "error", just as Failed does; only its text tells them apart.
    const std::wstring status = success                            ? L"success"
                                : result == CommandResult::Damaged ? std::wstring(kDamagedResponse)
                                                                   : L"error";
    const std::vector<std::wstring> fields = {std::to_wstring(n), status, success ? std::wstring() : text};
    if (success)
        logInfo(formatEscapedWordList(fields));
    else
        logWarning(formatEscapedWordList(fields));
    // The explicit length of 1 is needed: a view built from the pointer alone would stop at the
    // NUL and be empty, and the fields would run together. Request 7, when done, gives "7",
    // U+0000, "success", U+0000 and an empty last field.
    channel.send(join(fields, std::wstring_view(L"\0", 1)));
}

}  // namespace qm
