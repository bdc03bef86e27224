/*
 * Writes the catalogue to a temporary folder and turns each file into a standing answer, held in
 * the server from then on. The texts are read once, in the constructor, so later changes to the
 * folder do not reach the answers.
 */
#include "tests/support/journey_server.h"

#include <boost/filesystem/directory.hpp>

#include "tests/support/journey_catalogue.h"

namespace qm::test {

JourneyServer::JourneyServer() {
    JourneyCatalogue::write(files_.path());
    for (const auto& entry : boost::filesystem::directory_iterator(files_.path())) {
        const std::string name = entry.path().filename().string();
        // The file "index.json" is answered at "/files/releases/index.json".
        server_.setFallback(cataloguePath(name), ScriptedAnswer::ok(readFileText(entry.path())));
    }
    // The leading std::string makes the chain a string concatenation; a literal and a char pointer
    // cannot be added.
    const std::string session = std::string(R"({"session":{"id":")") + kSessionId +
                                R"(","users":[{"email":")" + kUserEmail +
                                R"(","name":"Jo"}],"preferredUser":")" + kUserEmail + R"("},"response":[]})";
    server_.setFallback("/data/getSession", ScriptedAnswer::ok(session));
    server_.setFallback("/data/claimInstall", ScriptedAnswer::ok(session));
}

}  // namespace qm::test
