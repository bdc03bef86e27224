// The command line of the elevated command process: "--commandClient PID NAME [--logInfo] [ROOT]".
// The user's process makes it (ROOT is the root prefix, passed as an argument because the elevation
// command clears the environment); anything that deviates from it is refused.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::string_view kCommandClientOption = "--commandClient";

struct CommandClientArguments {
    pid_t parentPid = 0;
    std::wstring channelName;
    bool logInfo = false;
    // Absolute; empty when none was given.
    std::string rootPrefix;
};

// The position of the first "--commandClient" in argv, or nothing.
std::optional<std::size_t> findCommandClientOption(const std::vector<std::string>& argv);

// Reads the words that follow "--commandClient": PID as decimal digits only, above 0 and within
// pid_t; NAME of the form the user's side makes (CommandChannel::isChannelName); then optionally
// "--logInfo", then optionally an absolute ROOT; nothing more. Nothing when any of it deviates.
std::optional<CommandClientArguments> parseCommandClientArguments(const std::vector<std::string>& words);

}  // namespace qm
