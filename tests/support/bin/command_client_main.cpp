// command_client: the elevated command process until the program's own entry takes it over, and the
// unprivileged client side of the tests of that process. The client launches its own executable as
// the elevated copy (the program does the same with its bundle), so both roles live in one binary.
//
// command_client --commandClient PID NAME [--logInfo] [ROOT]
//     The elevated command process for the user's process PID and the channel NAME. ROOT, passed
//     because the elevation command clears the environment, becomes the root prefix. Exits 0 after
//     serving, 1 for a malformed command line.
//
// Test roles (each prints "key=value" lines and the client's log lines as "log=..."):
// command_client --testCommand BROKER WORD PATH
//     Runs the file command WORD PATH (create, delete, relax) through a CommandTask whose elevated
//     launches go to the elevation broker at BROKER; reports the task's end, then destroys the client
//     and reports how the elevated process ended and whether the channel's socket is gone.
// command_client --testCommand BROKER unzip ZIP DESTINATION
//     The same with the unzip of every entry of ZIP into DESTINATION, the package named by its path.
// command_client --testHold BROKER FOLDER
//     As --testCommand with create FOLDER, then prints "ready" and waits to be killed.
// command_client --testImpostor WORD PATH
//     As --testCommand, but the "elevated" launch starts this program as the same user with
//     --testConnect: a process of the client's own user posing as the elevated process.
// command_client --testConnect SOCKET
//     Connects to SOCKET and reports how many bytes came before the other side closed.
// command_client --testListen SOCKET TARGET
//     Serves SOCKET itself, sends the request to create TARGET to whoever connects and reports how
//     many bytes came back before the other side closed.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/command_channel.h"
#include "engine/command_client.h"
#include "engine/command_client_process.h"
#include "engine/command_task.h"
#include "platform/linux/child_process.h"
#include "platform/linux/elevation_launcher.h"
#include "platform/linux/message_framing.h"
#include "platform/linux/posix/process_identity.h"
#include "sdk/src/common/util/root_prefix.h"
#include "sdk/src/common/util/system_log.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/elevation_broker.h"

namespace {

using qm::utf8ToWide;
using qm::wideToUtf8;

// --commandClient PID NAME [--logInfo] [ROOT]
int elevatedMain(int argc, char** argv) {
    if (argc < 4)
        return 1;
    const std::string pidText = argv[2];
    if (pidText.empty() || pidText.size() > 10 ||
        pidText.find_first_not_of("0123456789") != std::string::npos)
        return 1;
    const long long pid = std::stoll(pidText);
    if (pid <= 0 || pid > INT_MAX)
        return 1;
    const std::wstring name = utf8ToWide(argv[3]);
    if (!qm::CommandChannel::isChannelName(name))
        return 1;
    int next = 4;
    if (next < argc && std::strcmp(argv[next], "--logInfo") == 0)
        ++next;
    if (next < argc) {
        if (argv[next][0] != '/')
            return 1;
        // Before anything builds the paths, which read it once.
        ::setenv(qm::kRootPrefixVariable, argv[next], 1);
        ++next;
    }
    if (next != argc)
        return 1;
    qm::runCommandClientProcess(name, static_cast<pid_t>(pid));
    return 0;
}

void report(const std::string& key, const std::string& value) {
    std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

void reportLogLines() {
    qm::setSystemLogSink([](std::wstring_view line, bool) {
        std::string text = wideToUtf8(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        report("log", text);
    });
}

// A program whose handle the launcher keeps too, so the test role can wait for it after the
// CommandClient (which owns the Process) is gone.
class SharedProgram final : public qm::LaunchedProgram {
  public:
    explicit SharedProgram(std::shared_ptr<qm::LaunchedProgram> program) : program_(std::move(program)) {}
    qm::ProcessStatus status() override { return program_->status(); }
    qm::ProcessStatus wait() override { return program_->wait(); }
    std::optional<int> exitCode() override { return program_->exitCode(); }
    std::wstring errorText() override { return program_->errorText(); }

  private:
    std::shared_ptr<qm::LaunchedProgram> program_;
};

// Starts the "elevated" copy as this same user, as --testConnect: a same-user impostor.
class ImpostorLauncher final : public qm::ElevationLauncher {
  public:
    std::unique_ptr<qm::LaunchedProgram> launch(const std::string& executable,
                                                const std::vector<std::string>& arguments) override {
        qm::SpawnRequest request;
        request.program = executable;
        request.arguments = {"--testConnect",
                             qm::CommandChannel::socketPath(utf8ToWide(arguments.at(2))).string()};
        request.captureOutput = true;
        qm::ChildProcess::SpawnResult spawned = qm::ChildProcess::spawn(request);
        if (!spawned.child)
            return qm::notStartedProgram(L"Launch failed");
        output = spawned.child->takeOutput();
        return std::move(spawned.child);
    }
    qm::UniqueFd output;
};

class RecordingLauncher final : public qm::ElevationLauncher {
  public:
    explicit RecordingLauncher(std::shared_ptr<qm::ElevationLauncher> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<qm::LaunchedProgram> launch(const std::string& executable,
                                                const std::vector<std::string>& arguments) override {
        std::shared_ptr<qm::LaunchedProgram> program = inner_->launch(executable, arguments);
        std::lock_guard lock(mutex_);
        programs_.push_back(program);
        return std::make_unique<SharedProgram>(program);
    }
    std::vector<std::shared_ptr<qm::LaunchedProgram>> programs() {
        std::lock_guard lock(mutex_);
        return programs_;
    }

  private:
    std::shared_ptr<qm::ElevationLauncher> inner_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<qm::LaunchedProgram>> programs_;
};

boost::shared_ptr<qm::CommandTask> makeTask(qm::CommandClient& client, const std::string& word,
                                            const std::string& path, const std::string& destination) {
    if (word == "unzip")
        return qm::CommandTask::makeUnzip(client, path, L"", destination);
    if (word == "create")
        return qm::CommandTask::makeCreate(client, path);
    if (word == "delete")
        return qm::CommandTask::makeDelete(client, path);
    if (word == "relax")
        return qm::CommandTask::makeRelax(client, path);
    std::fprintf(stderr, "command_client: unsupported word %s\n", word.c_str());
    std::exit(2);
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void runTask(qm::CommandClient& client, const std::string& word, const std::string& path,
             const std::string& destination = {}) {
    const boost::shared_ptr<qm::CommandTask> task = makeTask(client, word, path, destination);
    task->runToCompletion();
    report("state", qm::taskStateName(task->state()));
    report("escalated", task->escalated() ? "1" : "0");
    report("damaged", task->damaged() ? "1" : "0");
    report("request", std::to_string(task->requestId()));
    const qm::Error& error = task->error();
    report("error", error.entries.empty() ? std::string() : wideToUtf8(error.entries.front().second));
}

// --testCommand BROKER WORD PATH [DESTINATION], --testHold BROKER FOLDER
int commandMain(const std::string& broker, const std::string& word, const std::string& path, bool hold,
                const std::string& destination = {}) {
    reportLogLines();
    const auto recorder =
        std::make_shared<RecordingLauncher>(std::make_shared<qm::test::BrokerElevationLauncher>(broker));
    qm::setElevationLauncher(recorder);
    std::wstring channel;
    {
        qm::CommandClient client;
        runTask(client, word, path, destination);
        channel = client.channelName();
        report("channel", wideToUtf8(channel));
        if (hold) {
            report("ready", std::to_string(::getpid()));
            for (;;)
                ::pause();
        }
    }
    const auto programs = recorder->programs();
    report("launches", std::to_string(programs.size()));
    if (programs.empty())
        return 0;
    programs.back()->wait();
    const std::optional<int> code = programs.back()->exitCode();
    report("helper-exit", code ? std::to_string(*code) : "none");
    report("channel-path-exists", pathExists(qm::CommandChannel::socketPath(channel).string()) ? "1" : "0");
    return 0;
}

// --testImpostor WORD PATH
int impostorMain(const std::string& word, const std::string& path) {
    reportLogLines();
    const auto impostor = std::make_shared<ImpostorLauncher>();
    const auto recorder = std::make_shared<RecordingLauncher>(impostor);
    qm::setElevationLauncher(recorder);
    {
        qm::CommandClient client;
        runTask(client, word, path);
    }
    report("launches", std::to_string(recorder->programs().size()));
    std::string output = impostor->output ? readAll(impostor->output.get()) : std::string();
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    report("impostor", output);
    return 0;
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    if (path.size() >= sizeof address.sun_path)
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// --testConnect SOCKET
int connectMain(const std::string& path) {
    const qm::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    if (!socket || !fillAddress(path, address) ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        report("connect-error", std::strerror(errno));
        return 1;
    }
    report("received", std::to_string(readAll(socket.get()).size()));
    return 0;
}

// --testListen SOCKET TARGET
int listenMain(const std::string& path, const std::string& target) {
    const qm::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    if (!listener || ::fchmod(listener.get(), 0600) != 0 || !fillAddress(path, address) ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 1) != 0) {
        report("listen-error", std::strerror(errno));
        return 1;
    }
    report("listening", std::to_string(::getpid()));
    const qm::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ::unlink(path.c_str());
    if (!connection)
        return 1;
    std::string request = "1";
    request += '\0';
    request += "create";
    request += '\0';
    request += target;
    const std::string frame = qm::encodeMessageLength(static_cast<std::uint32_t>(request.size())) + request;
    [[maybe_unused]] const ssize_t sent = ::send(connection.get(), frame.data(), frame.size(), MSG_NOSIGNAL);
    report("received", std::to_string(readAll(connection.get()).size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 2 && args[1] == "--commandClient")
        return elevatedMain(argc, argv);
    if (args.size() == 5 && args[1] == "--testCommand")
        return commandMain(args[2], args[3], args[4], false);
    if (args.size() == 6 && args[1] == "--testCommand" && args[3] == "unzip")
        return commandMain(args[2], args[3], args[4], false, args[5]);
    if (args.size() == 4 && args[1] == "--testHold")
        return commandMain(args[2], "create", args[3], true);
    if (args.size() == 4 && args[1] == "--testImpostor")
        return impostorMain(args[2], args[3]);
    if (args.size() == 3 && args[1] == "--testConnect")
        return connectMain(args[2]);
    if (args.size() == 4 && args[1] == "--testListen")
        return listenMain(args[2], args[3]);
    std::fprintf(stderr, "command_client: unknown command line\n");
    return 1;
}
