// A real static web server (Debian's nginx) for tests of the normal road: it serves the files of a
// folder on a free port of 127.0.0.1 with ETag, Last-Modified, conditional answers (304) and byte
// ranges (206) exactly as a production web server does. Each instance writes its own configuration,
// pid file, logs and temporary folders into a private work folder, runs nginx in the foreground as a
// single process, and stops it by its pid.
//
//     QM_REQUIRE_STATIC_SERVER();
//     StaticHttpServer server;
//     server.writeFile("files/index.json", "...");
//     ... fetch server.url("/files/index.json") ...
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/ci_skip.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class StaticHttpServer {
  public:
    // Whether the nginx program is installed (tests skip visibly when it is not).
    static bool available();
    static std::string unavailableReason();

    // Starts nginx serving `documentRoot`, or a fresh empty folder inside the work folder when it is
    // empty. Returns once the server accepts connections; throws std::runtime_error (with nginx's error
    // log) when it cannot be started.
    explicit StaticHttpServer(boost::filesystem::path documentRoot = {});
    // Stops the server and removes the work folder (not a document root that the caller gave).
    ~StaticHttpServer();
    StaticHttpServer(const StaticHttpServer&) = delete;
    StaticHttpServer& operator=(const StaticHttpServer&) = delete;

    const boost::filesystem::path& documentRoot() const { return documentRoot_; }
    // Writes a file below the document root (missing folders are made) and returns its path.
    boost::filesystem::path writeFile(std::string_view relative, std::string_view content) const;
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery` (which starts with "/").
    std::string url(std::string_view pathAndQuery) const;
    // What nginx logged so far (for failure messages).
    std::string errorLog() const;

  private:
    bool tryStart(std::uint16_t port, std::string& failure);
    void stop();

    TempFolder workFolder_{"qm-nginx-"};
    boost::filesystem::path documentRoot_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace qm::test

// Skips the test when nginx is missing (fails it under CI, where the test command installs it).
#define QM_REQUIRE_STATIC_SERVER()                                                           \
    do {                                                                                     \
        if (!::qm::test::StaticHttpServer::available()) {                                    \
            QM_SKIP_OR_FAIL_UNDER_CI() << ::qm::test::StaticHttpServer::unavailableReason(); \
        }                                                                                    \
    } while (0)
