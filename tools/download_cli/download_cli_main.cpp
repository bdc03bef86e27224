// qm_download SERVER_URL URL_PATH CACHE_FOLDER CACHE_PATH: downloads one file into a download cache the
// way the installer does (an online data loader queues a DownloadTask and its future) and waits for the
// future. Prints the local path, or the error, and exits with 0 or 1 (2 for a usage error). Set
// QUILLMARSH_ROOT so that the log file lands in a folder of your choice.
#include <chrono>
#include <cstdio>

#include "net/http_system.h"
#include "net/online_data_loader.h"
#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/event_loop.h"
#include "sdk/src/common/util/event_token_provider.h"
#include "sdk/src/common/util/utf.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qm_download SERVER_URL URL_PATH CACHE_FOLDER CACHE_PATH\n");
        return 2;
    }
    qm::HTTPSystem http(L"qWm Installer");
    qm::ContextScope scope(&http);
    const auto loader = qm::createOnlineDataLoader(argv[3], qm::utf8ToWide(argv[1]));
    const auto future = loader->load(qm::utf8ToWide(argv[2]), qm::utf8ToWide(argv[4]), false, false);

    qm::EventTokenProvider owner;
    bool finished = false;
    future->finished.then(owner.eventToken(), [&finished] { finished = true; });
    if (!qm::runEventLoopUntil([&] { return finished; }, std::chrono::hours(24))) {
        std::fprintf(stderr, "the download did not end\n");
        return 1;
    }
    if (future->state() != qm::TaskState::Done) {
        std::fprintf(stderr, "%s\n", qm::wideToUtf8(future->error().describe()).c_str());
        return 1;
    }
    std::printf("%s (%llu bytes)\n", future->localPath().c_str(),
                static_cast<unsigned long long>(future->size()));
    return 0;
}
