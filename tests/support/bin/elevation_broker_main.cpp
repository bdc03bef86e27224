// elevation_broker SOCKET CLIENT_UID EXECUTABLE...: the root side of the tests' elevation stand-in
// (tests/support/elevation_broker.h). Listens on SOCKET for connections of CLIENT_UID (or root) and,
// per connection, starts one of the allowed EXECUTABLEs as pkexec would (this process's uid 0, an
// environment cleared to PATH and PKEXEC_UID), then answers "status" and "wait" for it. Prints
// "ready" once it listens; runs until it is terminated.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/child_process.h"
#include "platform/linux/posix/unique_fd.h"
#include "tests/support/elevation_broker.h"

namespace {

using qm::ChildProcess;
using qm::ProcessStatus;
using qm::UniqueFd;
namespace protocol = qm::test::broker_protocol;

std::vector<std::string> endAnswer(ChildProcess& child) {
    const std::optional<int> code = child.exitCode();
    return {"exited", std::to_string(code.value_or(-1))};
}

void serve(UniqueFd connection, uid_t peerUid, std::set<std::string> allowed) {
    std::vector<std::string> request = protocol::receiveFields(connection.get());
    if (request.size() < 2 || request[0] != "launch")
        return;
    if (allowed.count(request[1]) == 0) {
        protocol::sendFields(connection.get(), {"failed", "not an allowed executable: " + request[1]});
        return;
    }
    qm::SpawnRequest spawn;
    spawn.program = request[1];
    spawn.arguments.assign(request.begin() + 2, request.end());
    spawn.environment = std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                 "PKEXEC_UID=" + std::to_string(peerUid)};
    ChildProcess::SpawnResult started = ChildProcess::spawn(spawn);
    if (!started.child) {
        protocol::sendFields(connection.get(), {"failed", std::strerror(started.error)});
        return;
    }
    if (!protocol::sendFields(connection.get(), {"started"}))
        return;
    for (;;) {
        request = protocol::receiveFields(connection.get());
        if (request.empty())
            return;  // the client went; the child is reaped in the background
        if (request[0] == "wait")
            started.child->wait();
        if (started.child->status() == ProcessStatus::Running)
            protocol::sendFields(connection.get(), {"running"});
        else
            protocol::sendFields(connection.get(), endAnswer(*started.child));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: elevation_broker SOCKET CLIENT_UID EXECUTABLE...\n");
        return 2;
    }
    const std::string path = argv[1];
    const uid_t clientUid = static_cast<uid_t>(std::stoul(argv[2]));
    const std::set<std::string> allowed(argv + 3, argv + argc);

    UniqueFd listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!listener || path.size() >= sizeof address.sun_path)
        return 1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0666) != 0 || ::listen(listener.get(), 8) != 0) {
        std::perror("elevation_broker");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            (peer.uid != clientUid && peer.uid != 0))
            continue;
        std::thread(serve, std::move(connection), peer.uid, allowed).detach();
    }
}
