// A stand-in for the elevation command that makes the privilege split of an elevated launch real in
// tests, where no pkexec or polkit exists (and a setuid-root test launcher would let any local user
// run programs as root while the tests run).
//
// The test, still root, starts ElevationBroker before anything drops privileges: a root process that
// listens on a socket in a folder of the test. The unprivileged client (a helper program run with
// runHelperAsUser) injects a BrokerElevationLauncher for that socket; each launch asks the broker,
// which starts the program as pkexec would (uid 0, an environment cleared to PATH and PKEXEC_UID) and
// answers status and wait requests for it. The broker serves only the given uid and starts only the
// executables the test allowed.
//
//     TempFolder folder;
//     ElevationBroker broker(helperBinaryPath("elevation_broker"), folder.path() / "broker",
//     kUnprivilegedUid,
//                            {helperPath});
//     auto r = runHelperAsUser("elevated_launch_client", {broker.socketPath().string(), helperPath, ...});
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/elevation_launcher.h"

namespace qm::test {

// The root side: the "elevation_broker" helper program, running while this object lives.
class ElevationBroker {
  public:
    // Starts brokerProgram (the "elevation_broker" helper) and waits until it listens; throws
    // std::runtime_error when it cannot.
    ElevationBroker(const std::string& brokerProgram, boost::filesystem::path socketPath, uid_t clientUid,
                    std::vector<std::string> allowedExecutables);
    ElevationBroker(const ElevationBroker&) = delete;
    ElevationBroker& operator=(const ElevationBroker&) = delete;
    // Ends the broker.
    ~ElevationBroker();

    const boost::filesystem::path& socketPath() const noexcept { return socketPath_; }

  private:
    boost::filesystem::path socketPath_;
    std::unique_ptr<ChildProcess> broker_;
};

// The client side: an ElevationLauncher that asks the broker at socketPath.
class BrokerElevationLauncher final : public ElevationLauncher {
  public:
    explicit BrokerElevationLauncher(std::string socketPath);
    // A refused or failed start gives NotStarted with "Launch failed: " + the broker's reason.
    std::unique_ptr<LaunchedProgram> launch(const std::string& executable,
                                            const std::vector<std::string>& arguments) override;

  private:
    std::string socketPath_;
};

// The broker's messages: NUL-separated fields in one SOCK_SEQPACKET packet.
namespace broker_protocol {
inline constexpr std::size_t kMaxPacket = 64 * 1024;
// False when the packet could not be sent whole.
bool sendFields(int socket, const std::vector<std::string>& fields);
// Empty when the peer closed or the packet could not be read.
std::vector<std::string> receiveFields(int socket);
}  // namespace broker_protocol

}  // namespace qm::test
