// elevated_launch_client SOCKET TARGET [ARG...]: the unprivileged side of an elevated launch test.
// Injects a BrokerElevationLauncher for SOCKET, launches TARGET with the ARGs through
// Process::launch with the Elevated flag, follows its status until it leaves Running and prints what
// it saw, one "key=value" line each: client-uid, status (when it left Running), exit (the code or
// "none"), wait (what the explicit wait returns afterwards) and error (the error text).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/elevation_launcher.h"
#include "platform/linux/process.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/elevation_broker.h"
#include "tests/support/wait_until.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: elevated_launch_client SOCKET TARGET [ARG...]\n");
        return 2;
    }
    qm::setElevationLauncher(std::make_shared<qm::test::BrokerElevationLauncher>(argv[1]));
    std::vector<std::wstring> arguments;
    for (int i = 3; i < argc; ++i)
        arguments.push_back(qm::utf8ToWide(argv[i]));

    const boost::shared_ptr<qm::Process> process =
        qm::Process::launch(argv[2], arguments, qm::ProcessLaunchFlags::Elevated);
    qm::ProcessStatus status = process->status();
    qm::test::waitUntil([&] { return (status = process->status()) != qm::ProcessStatus::Running; },
                        std::chrono::seconds(60));
    const std::optional<int> code = process->exitCode();
    const qm::ProcessStatus waited = process->wait();

    std::printf("client-uid=%u\n", static_cast<unsigned>(::getuid()));
    std::printf("status=%d\n", static_cast<int>(status));
    std::printf("exit=%s\n", code ? std::to_string(*code).c_str() : "none");
    std::printf("wait=%d\n", static_cast<int>(waited));
    std::printf("error=%s\n", qm::wideToUtf8(process->errorText()).c_str());
    return 0;
}
