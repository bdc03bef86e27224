// nextMessage: the next message that arrives on a command channel, for tests that play one side.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/command_channel.h"
#include "tests/support/wait_until.h"

namespace qm::test {

// Empty, with a failure, when none comes before the safety-net timeout.
inline std::wstring nextMessage(CommandChannel& channel) {
    std::wstring message;
    EXPECT_TRUE(waitUntil([&] { return channel.receive(message); }));
    return message;
}

}  // namespace qm::test
