// offline_load CACHE_FOLDER CACHE_PATH: loads one file through an OfflineDataLoader on CACHE_FOLDER in a
// process of its own, so that tests can do it as another user (run_as_user.h). Waits for the future by
// polling its state (no main loop runs here) and prints "state=<n>" and "message=<first Error entry>".
// Exit status 0 when the future ended, 1 when it did not end in time, 2 for a usage error.
#include <chrono>
#include <cstdio>
#include <string>

#include "net/offline_data_loader.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/wait_until.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: offline_load CACHE_FOLDER CACHE_PATH\n");
        return 2;
    }
    const auto loader = qm::createOfflineDataLoader(argv[1]);
    const auto future = loader->load(L"ignored", qm::utf8ToWide(argv[2]), false, false);
    if (!qm::test::waitUntil([&] { return qm::isEndState(future->state()); }, std::chrono::seconds(30))) {
        return 1;
    }
    const qm::Error& error = future->error();
    std::printf("state=%d\nmessage=%s\n", static_cast<int>(future->state()),
                error.entries.empty() ? "" : qm::wideToUtf8(error.entries.front().second).c_str());
    return 0;
}
