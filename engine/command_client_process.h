// The elevated command process: the copy of the program, started with "--commandClient", that runs
// the file commands the user's process was refused, one at a time, and answers each. It acts only
// for the process that launched it and ends with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/command_channel.h"
#include "engine/command_result.h"
#include "platform/linux/process_end_watch.h"

namespace qm {

struct CommandClientProcessOptions {
    // The loop ends when no message came for longer than this (measured on the steady clock).
    std::chrono::steady_clock::duration idleLimit = std::chrono::minutes(15);
    // The longest pause of the loop between passes; a message cuts it short.
    std::chrono::milliseconds pause{100};
};

// Connects to the channel `name` served by parentPid, watching the parent from before the open, and
// serves it (serveCommandChannel). Never throws.
void runCommandClientProcess(std::wstring_view name, pid_t parentPid,
                             const CommandClientProcessOptions& options = {});

// Serves the requests of a channel whose open returned `opened` (a failed open is logged and ends
// it) until "term", the parent's end, the idle limit, the channel's end or an error (each logged).
// The open's result counts, not the state: a user that sent its words and closed at once has ended
// an open channel, and its words are still carried out. Never throws.
void serveCommandChannel(CommandChannel& channel, bool opened, const ProcessEndWatch& parent,
                         const CommandClientProcessOptions& options = {});

// Handles one request: the number, U+0000 and the command's words. Runs the command and answers;
// false for "term" (no answer). A message without a separator is logged and ignored. A number that
// does not read as a request number throws.
bool handleCommandMessage(const std::wstring& message, CommandChannel& channel);

// Sends the response to a command that ended with result: n, U+0000, "success" (Done), kDamagedResponse
// (Damaged: the package is to blame) or "error", U+0000 and the text (empty after success).
void sendCommandResponse(CommandChannel& channel, std::uint32_t n, CommandResult result,
                         const std::wstring& text);

}  // namespace qm
