// A stand-in for the elevated launch in in-process tests of the command channel: FakeLauncher records
// each launch and hands out a program whose status the test sets, and the test itself plays the
// elevated command process over the real channel (playElevatedSide). The user's side of the channel
// takes only a peer running as root, so these tests need root (QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/command_channel.h"
#include "engine/command_client.h"
#include "platform/linux/elevation_launcher.h"
#include "platform/linux/launched_program.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/ci_skip.h"
#include "tests/support/next_message.h"
#include "tests/support/wait_until.h"

namespace qm::test {

class FakeLauncher final : public ElevationLauncher {
  public:
    struct Launch {
        std::string executable;
        std::vector<std::string> arguments;
        std::shared_ptr<std::atomic<ProcessStatus>> status;
    };

    // Every launched program starts in `initial` (Running, or NotStarted for a refused authorisation).
    explicit FakeLauncher(ProcessStatus initial = ProcessStatus::Running) : initial_(initial) {}

    std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) override {
        auto status = std::make_shared<std::atomic<ProcessStatus>>(initial_);
        std::lock_guard lock(mutex_);
        launches_.push_back({executable, arguments, status});
        return std::make_unique<Program>(status);
    }

    std::vector<Launch> launches() const {
        std::lock_guard lock(mutex_);
        return launches_;
    }
    std::size_t count() const { return launches().size(); }
    // Sets the status of the latest launched program.
    void setStatus(ProcessStatus status) const { launches().back().status->store(status); }

  private:
    class Program final : public LaunchedProgram {
      public:
        explicit Program(std::shared_ptr<std::atomic<ProcessStatus>> status) : status_(std::move(status)) {}
        ProcessStatus status() override { return status_->load(); }
        ProcessStatus wait() override {
            waitUntil([&] { return status_->load() != ProcessStatus::Running; });
            return status_->load();
        }
        std::optional<int> exitCode() override {
            return status_->load() == ProcessStatus::Exited ? std::optional<int>(0) : std::nullopt;
        }
        std::wstring errorText() override {
            return status_->load() == ProcessStatus::NotStarted ? L"Authorization failed: refused in the test"
                                                                : L"";
        }

      private:
        std::shared_ptr<std::atomic<ProcessStatus>> status_;
    };

    const ProcessStatus initial_;
    mutable std::mutex mutex_;
    std::vector<Launch> launches_;
};

// Injects a FakeLauncher while it lives.
class FakeElevation {
  public:
    explicit FakeElevation(ProcessStatus initial = ProcessStatus::Running)
        : launcher_(std::make_shared<FakeLauncher>(initial)), previous_(setElevationLauncher(launcher_)) {}
    FakeElevation(const FakeElevation&) = delete;
    FakeElevation& operator=(const FakeElevation&) = delete;
    ~FakeElevation() { setElevationLauncher(previous_); }

    FakeLauncher& launcher() const { return *launcher_; }

  private:
    std::shared_ptr<FakeLauncher> launcher_;
    std::shared_ptr<ElevationLauncher> previous_;
};

// Connects to the client's current channel as its elevated command process would.
inline std::unique_ptr<CommandChannel> playElevatedSide(const CommandClient& client) {
    auto channel = std::make_unique<CommandChannel>();
    channel->open(client.channelName(), ::getpid());
    EXPECT_EQ(channel->state(), NamedPipeState::Open) << wideToUtf8(channel->errorText());
    return channel;
}

// Polls request n until it has an outcome.
struct PollOutcome {
    bool success = false;
    std::wstring text;
};
inline PollOutcome pollUntilAnswered(CommandClient& client, std::uint32_t n) {
    PollOutcome outcome;
    EXPECT_TRUE(waitUntil([&] { return client.poll(n, outcome.success, outcome.text); }));
    return outcome;
}

#define QM_REQUIRE_ROOT_FOR_FAKE_ELEVATION() \
    QM_REQUIRE_ROOT("to play the elevated command process: the channel takes only a root peer")

}  // namespace qm::test
