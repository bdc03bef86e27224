/*
 * Opens one end of the channel, listening under a freshly drawn name or connecting to a given one,
 * and passes text through the socket as UTF-8. The name alone decides the socket's path, so the
 * two ends meet by sharing it. Receiving and waiting go straight to the socket without the mutex,
 * so a wait does not keep a sender from taking it. A refused name is recorded apart from the
 * socket's own errors and lasts until the next open or close.
 */
#include "engine/command_channel.h"

#include <cstdint>
#include <exception>
#include <random>

#include "engine/escaped_text.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {
namespace {

// Each part is a 32-bit value printed without leading zeros, so isChannelName accepts the result.
std::wstring newChannelName() {
    std::random_device device;
    std::mt19937 generator(static_cast<std::mt19937::result_type>(device()));
    std::wstring name;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            name += L'_';
        name += std::to_wstring(generator());
    }
    return name;
}

// Ten digits at most keep the 64-bit sum from wrapping: 4294967295 passes, 4294967296 does not. A
// lone "0" passes, "07" does not.
bool isDecimalNumberOf32Bits(std::wstring_view text) {
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == L'0'))
        return false;
    std::uint64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return value <= 0xFFFFFFFFull;
}

}  // namespace

bool CommandChannel::open(std::wstring_view name, pid_t parentPid) {
    std::lock_guard lock(mutex_);
    try {
        socket_.close();
        name_.clear();
        refusal_.clear();
        if (name.empty()) {
            name_ = newChannelName();
            logInfo(L"Creating pipe: " + name_);
            // The elevated command process runs as root; nobody else may answer for it.
            return socket_.listen(socketPath(name_), 0);
        }
        // Stored before the check, so name() gives a refused name too.
        name_ = name;
        logInfo(L"Opening pipe: " + escapeControlCharacters(name_));
        if (!isChannelName(name_)) {
            // The name becomes part of a path: only the form the user's side makes is taken.
            refusal_ = L"Not a channel name: '" + escapeControlCharacters(name_) + L"'";
            logWarning(refusal_);
            return false;
        }
        return socket_.connect(socketPath(name_), parentPid);
    } catch (const std::exception& e) {
        logWarning(L"Nope: " + utf8ToWide(e.what()));
    } catch (...) {
        logWarning(L"Super nope.");
    }
    return false;
}

void CommandChannel::close() {
    std::lock_guard lock(mutex_);
    socket_.close();
    name_.clear();
    refusal_.clear();
}

void CommandChannel::send(std::wstring_view text) {
    std::lock_guard lock(mutex_);
    socket_.send(wideToUtf8(text));
}

bool CommandChannel::receive(std::wstring& text) {
    std::string message;
    // With nothing waiting, text keeps its old value.
    if (!socket_.receive(message))
        return false;
    text = utf8ToWide(message);
    return true;
}

bool CommandChannel::waitForMessage(std::chrono::milliseconds timeout) {
    return socket_.waitForMessage(timeout);
}

std::wstring CommandChannel::errorText() const {
    {
        std::lock_guard lock(mutex_);
        // A refused name never reached the socket, so the refusal fills both the sending and the
        // receiving half.
        if (!refusal_.empty())
            return L"'" + refusal_ + L"' / '" + refusal_ + L"'";
    }
    const std::wstring write = socket_.writeErrorText();
    const std::wstring read = socket_.readErrorText();
    if (write.empty() && read.empty())
        return {};
    return L"'" + write + L"' / '" + read + L"'";
}

std::wstring CommandChannel::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

boost::filesystem::path CommandChannel::socketPath(std::wstring_view name) {
    return rootedPath("/tmp/") / ("com.quillmarsh." + wideToUtf8(name));
}

// A name that passes holds only digits and underscores, so it cannot add a directory to
// socketPath: "1_2_3_4" passes, "1_2_3" and "1_2_3_../x" do not.
bool CommandChannel::isChannelName(std::wstring_view name) {
    const std::vector<std::wstring> parts = split(name, L'_');
    if (parts.size() != 4)
        return false;
    for (const std::wstring& part : parts) {
        if (!isDecimalNumberOf32Bits(part))
            return false;
    }
    return true;
}

}  // namespace qm
