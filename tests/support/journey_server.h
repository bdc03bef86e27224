// JourneyServer: the loopback server a journey's program talks to. It serves the journey catalogue
// below "/files/releases/" and answers "/data/getSession" and "/data/claimInstall" with one fixed
// session. Any path can be scripted through scripted() (a scripted answer comes before the standing
// one: a status, a delay, a drip); every request is recorded there.
#pragma once

#include <string>

#include "tests/support/scripted_http_server.h"
#include "tests/support/temp_folder.h"

namespace qm::test {

class JourneyServer {
  public:
    static constexpr const char* kSessionId = "journey-session";
    static constexpr const char* kUserEmail = "jo@example.com";

    JourneyServer();
    JourneyServer(const JourneyServer&) = delete;
    JourneyServer& operator=(const JourneyServer&) = delete;

    ScriptedHttpServer& scripted() { return server_; }
    // "http://127.0.0.1:<port>/", as "server.txt" names it.
    std::string url() const { return server_.url("/"); }
    // The path of a catalogue file on the server.
    static std::string cataloguePath(const std::string& file) { return "/files/releases/" + file; }

  private:
    TempFolder files_{"qm-journey-catalogue-"};
    ScriptedHttpServer server_;
};

}  // namespace qm::test
