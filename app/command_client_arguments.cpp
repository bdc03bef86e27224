/*
 * Finds and reads the command line of the command process. The words are taken strictly from left
 * to right, and the first one that does not fit makes the whole result empty, so a caller never
 * gets a half-filled structure.
 */
#include "app/command_client_arguments.h"

#include <charconv>
#include <limits>

#include "engine/command_channel.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

std::optional<pid_t> parsePid(const std::string& text) {
    // from_chars alone would take a leading sign or stop at trailing junk.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches digit strings too long for a long long, which from_chars reports as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // The range is checked before narrowing: with a 32-bit pid_t, 4294967297 is refused here,
    // where the cast alone would turn it into 1.
    if (value <= 0 || value > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return static_cast<pid_t>(value);
}

}  // namespace

std::optional<std::size_t> findCommandClientOption(const std::vector<std::string>& argv) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == kCommandClientOption)
            return i;
    }
    return std::nullopt;
}

std::optional<CommandClientArguments> parseCommandClientArguments(const std::vector<std::string>& words) {
    if (words.size() < 2)
        return std::nullopt;
    CommandClientArguments result;
    const std::optional<pid_t> pid = parsePid(words[0]);
    if (!pid)
        return std::nullopt;
    result.parentPid = *pid;
    result.channelName = utf8ToWide(words[1]);
    if (!CommandChannel::isChannelName(result.channelName))
        return std::nullopt;
    // This index moves only past words that were accepted, so ROOT is read from position 2, or
    // from 3 after "--logInfo".
    std::size_t next = 2;
    if (next < words.size() && words[next] == "--logInfo") {
        result.logInfo = true;
        ++next;
    }
    if (next < words.size()) {
        const std::string& root = words[next];
        // A misspelled flag also ends up here and is refused, as it does not start with a slash.
        if (root.empty() || root.front() != '/' || root.find('\0') != std::string::npos)
            return std::nullopt;
        result.rootPrefix = root;
        ++next;
    }
    if (next != words.size())
        return std::nullopt;
    return result;
}

}  // namespace qm
