/*
 * Starts programs through a separate broker process reached over a Unix socket. ElevationBroker
 * runs that process and waits until it reports ready. BrokerElevationLauncher opens a new
 * connection for each launch, sends the request and, when the answer is "started", hands the
 * connection to a BrokerProgram, which asks about the program over it. A message is a list of
 * fields joined by NUL bytes in one packet, and on a connection each request is followed by
 * reading its answer.
 */
#include "tests/support/elevation_broker.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "sdk/src/common/util/utf.h"

namespace qm::test {

namespace broker_protocol {

bool sendFields(int socket, const std::vector<std::string>& fields) {
    // The fields "launch" and "/bin/x" travel as "launch", a NUL and "/bin/x". A field that holds
    // a NUL itself would arrive as two.
    std::string packet;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            packet.push_back('\0');
        packet += fields[i];
    }
    // The receiving buffer has this size and a SOCK_SEQPACKET socket discards what does not fit,
    // so a longer packet is refused here instead of arriving cut off.
    if (packet.size() > kMaxPacket)
        return false;
    ssize_t sent;
    do {
        sent = ::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(packet.size());
}

std::vector<std::string> receiveFields(int socket) {
    std::string packet(kMaxPacket, '\0');
    ssize_t received;
    do {
        received = ::recv(socket, packet.data(), packet.size(), 0);
    } while (received < 0 && errno == EINTR);
    // Zero means that the peer closed the connection. Callers take the empty list as "no answer",
    // the same as an error.
    if (received <= 0)
        return {};
    packet.resize(static_cast<std::size_t>(received));
    // Starting with one field keeps the text after the last NUL even when it is empty: "a" and a
    // NUL give "a" and "".
    std::vector<std::string> fields(1);
    for (const char c : packet) {
        if (c == '\0')
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

}  // namespace broker_protocol

namespace {

// One program the broker started; its connection carries the status and wait requests.
class BrokerProgram final : public LaunchedProgram {
  public:
    explicit BrokerProgram(UniqueFd connection) : connection_(std::move(connection)) {}

    ProcessStatus status() override { return ask("status"); }
    ProcessStatus wait() override { return ask("wait"); }
    std::optional<int> exitCode() override {
        std::lock_guard lock(mutex_);
        return exitCode_;
    }
    std::wstring errorText() override { return {}; }

  private:
    ProcessStatus ask(const char* request) {
        // Held over both the send and the receive, so that two threads cannot take each other's
        // answers. While wait() is pending, status() and exitCode() on other threads block too.
        std::lock_guard lock(mutex_);
        if (ended_)
            return ProcessStatus::Exited;
        std::vector<std::string> answer;
        if (broker_protocol::sendFields(connection_.get(), {request}))
            answer = broker_protocol::receiveFields(connection_.get());
        if (!answer.empty() && answer[0] == "running")
            return ProcessStatus::Running;
        // "exited" with the code; a broker that went away cannot tell more.
        ended_ = true;
        // The code stays empty when the connection broke, so Exited does not promise that
        // exitCode() has a value.
        if (answer.size() == 2 && answer[0] == "exited")
            exitCode_ = std::stoi(answer[1]);
        return ProcessStatus::Exited;
    }

    std::mutex mutex_;
    UniqueFd connection_;
    bool ended_ = false;
    std::optional<int> exitCode_;
};

UniqueFd connectTo(const std::string& path) {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `>=` leaves room for the terminating NUL, which the copy below includes.
    if (!socket || path.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return socket;
}

}  // namespace

BrokerElevationLauncher::BrokerElevationLauncher(std::string socketPath)
    : socketPath_(std::move(socketPath)) {}

std::unique_ptr<LaunchedProgram> BrokerElevationLauncher::launch(const std::string& executable,
                                                                 const std::vector<std::string>& arguments) {
    UniqueFd connection = connectTo(socketPath_);
    if (!connection)
        return notStartedProgram(L"Launch failed: " + utf8ToWide(std::strerror(errno)));
    std::vector<std::string> request = {"launch", executable};
    request.insert(request.end(), arguments.begin(), arguments.end());
    std::vector<std::string> answer;
    if (broker_protocol::sendFields(connection.get(), request))
        answer = broker_protocol::receiveFields(connection.get());
    // A refusal may carry its reason as a second field; an answer of another length gets the fixed
    // text.
    if (answer.empty() || answer[0] != "started")
        return notStartedProgram(L"Launch failed: " +
                                 utf8ToWide(answer.size() == 2 ? answer[1] : "no answer from the broker"));
    return std::make_unique<BrokerProgram>(std::move(connection));
}

ElevationBroker::ElevationBroker(const std::string& brokerProgram, boost::filesystem::path socketPath,
                                 uid_t clientUid, std::vector<std::string> allowedExecutables)
    : socketPath_(std::move(socketPath)) {
    SpawnRequest request;
    request.program = brokerProgram;
    // Built from the member, because the parameter has already been moved from.
    request.arguments = {socketPath_.string(), std::to_string(clientUid)};
    request.arguments.insert(request.arguments.end(), allowedExecutables.begin(), allowedExecutables.end());
    request.captureOutput = true;
    ChildProcess::SpawnResult spawned = ChildProcess::spawn(request);
    if (!spawned.child)
        throw std::runtime_error("cannot start the elevation broker: " +
                                 std::string(std::strerror(spawned.error)));
    broker_ = std::move(spawned.child);
    // The broker writes one line once it listens, or ends.
    const UniqueFd output = broker_->takeOutput();
    pollfd ready{output.get(), POLLIN, 0};
    // Zero-filled and read one byte short of its size, so the text is terminated whatever arrives.
    char line[16] = {};
    // A timeout, an early end of the output and any other text all count as failure. The broker
    // must be killed in this branch, since the destructor does not run for an object whose
    // constructor throws.
    if (::poll(&ready, 1, 30'000) != 1 || ::read(output.get(), line, sizeof line - 1) <= 0 ||
        std::string(line) != "ready\n") {
        ::kill(broker_->pid(), SIGKILL);
        throw std::runtime_error("the elevation broker did not start");
    }
}

ElevationBroker::~ElevationBroker() {
    ::kill(broker_->pid(), SIGTERM);
    // Reaps the broker, and so blocks until it has ended after the SIGTERM.
    broker_->wait();
}

}  // namespace qm::test
