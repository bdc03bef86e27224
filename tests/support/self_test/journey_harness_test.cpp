// The pieces every journey stands on: the sandbox, the scripted catalogue server and its catalogue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <sstream>

#include "engine/plugin.h"
#include "engine/release.h"
#include "engine/release_index.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"
#include "tests/support/journey_catalogue.h"
#include "tests/support/journey_sandbox.h"
#include "tests/support/journey_server.h"
#include "tests/support/run_as_user.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

namespace fs = boost::filesystem;
using test::JourneyServer;
using test::ScriptedAnswer;

// The command is a shell line, so callers quote their own arguments.
test::RunResult shell(const std::string& command) {
    test::RunOptions options;
    options.workingDirectory = fs::current_path().string();
    return test::runCommand({"/bin/sh", "-c", command}, options);
}

// Returns the body, a space and the status code, for example "broken 500". Without -f curl also
// exits with 0 on an HTTP error, so the exit check catches only failed transfers. The single
// quotes keep the shell from acting on & and ? in the address.
std::string fetch(const std::string& url) {
    const test::RunResult result = shell("curl -s -w ' %{http_code}' '" + url + "'");
    EXPECT_TRUE(result.exitedWith(0)) << result.output;
    return result.output;
}

TEST(JourneySandboxTest, KeepsHomeDataAndDesktopCallsInsideItsRoot) {
    JourneyServer server;
    const test::JourneySandbox sandbox(server.url());
    EXPECT_EQ(std::getenv("QUILLMARSH_ROOT"), sandbox.root().string());
    EXPECT_EQ(std::getenv("HOME"), sandbox.home().string());
    EXPECT_EQ(std::getenv("XDG_DATA_HOME"), sandbox.xdgDataHome().string());
    EXPECT_TRUE(fs::is_directory(sandbox.xdgDataHome()));

    // "server.txt" passes the program's trust check, so downloads go to the journey's server.
    const fs::path serverFile = sandbox.dataFolder() / "server.txt";
    EXPECT_EQ(test::fileMode(serverFile), 0644u);
    EXPECT_EQ(fs::status(serverFile).type(), fs::regular_file);
    // The server address found by the program's own path lookup must be the journey's, and without
    // a warning; the file's mode and type alone would not show that it was accepted.
    const PathsBuildResult built = buildPaths(systemPathsSources());
    EXPECT_EQ(built.paths.serverUrl, utf8ToWide(server.url()));
    EXPECT_TRUE(built.warning.empty());

    EXPECT_TRUE(sandbox.xdgOpenCalls().empty());
    // The address with a space must be recorded as one argument, and each call as its own list.
    // The && makes a failure of the first call visible in the exit status.
    ASSERT_TRUE(shell("xdg-open 'https://example.com/a b' && xdg-open mailto:x@y").exitedWith(0));
    EXPECT_EQ(sandbox.xdgOpenCalls(),
              (std::vector<std::vector<std::string>>{{"https://example.com/a b"}, {"mailto:x@y"}}));

    // A new sandbox has no configuration file, so a journey starts without one unless it writes it
    // first.
    EXPECT_FALSE(fs::exists(sandbox.dataFolder() / "quillMarsh.conf"));
    sandbox.writeConfiguration("{}");
    EXPECT_EQ(test::readFileText(sandbox.dataFolder() / "quillMarsh.conf"), "{}");
}

TEST(JourneySandboxTest, PutsTheEnvironmentBack) {
    const std::string path = std::getenv("PATH");
    // HOME may be unset, and a std::string must not be built from a null pointer. Both values are
    // copied because the sandbox changes the environment these pointers lead into. An unset HOME
    // and an empty one count as equal here.
    const char* home = std::getenv("HOME");
    const std::string homeBefore = home ? home : "";
    {
        // Nothing is fetched in this test, so the address needs no server behind it. The inner
        // scope destroys the sandbox before the variables are compared again.
        const test::JourneySandbox sandbox("http://127.0.0.1:1/");
        EXPECT_NE(std::getenv("PATH"), path);
    }
    EXPECT_EQ(std::getenv("PATH"), path);
    EXPECT_EQ(std::getenv("HOME") ? std::getenv("HOME") : "", homeBefore);
}

TEST(JourneyServerTest, ServesTheCatalogueAndAFixedSessionAndRecordsEveryRequest) {
    JourneyServer server;
    EXPECT_EQ(fetch(server.scripted().url("/files/releases/index.json")),
              test::JourneyCatalogue::index() + " 200");
    const std::string session = fetch(server.scripted().url("/data/getSession?session_id="));
    std::ostringstream id;  // not std::string + ...: g++ 12 at -O2 reports a false -Warray-bounds on it
    id << "\"id\":\"" << JourneyServer::kSessionId << '"';
    EXPECT_NE(session.find(id.str()), std::string::npos);
    EXPECT_NE(fetch(server.scripted().url("/data/claimInstall?session_id=s&install_id=i"))
                  .find(JourneyServer::kUserEmail),
              std::string::npos);
    // Only the status is looked for here; the package's content is not compared.
    EXPECT_NE(fetch(server.scripted().url("/files/releases/Plug10-2.0.0.zip")).rfind(" 200"),
              std::string::npos);
    // The count is asked for by path alone, although the request carried a query; the recorded
    // target below keeps the query.
    EXPECT_EQ(server.scripted().requestCount("/data/getSession"), 1u);
    EXPECT_EQ(server.scripted().requests("/data/claimInstall").front().target,
              "/data/claimInstall?session_id=s&install_id=i");
}

TEST(JourneyServerTest, AScriptedAnswerGoesBeforeTheStandingOne) {
    JourneyServer server;
    const std::string index = JourneyServer::cataloguePath("index.json");
    // The queued answer serves one request: the first fetch gets "broken 500", the second the
    // usual index with 200, and both are counted. The drip and the delay must change only the
    // timing, so the body still arrives whole.
    server.scripted().enqueue(index, ScriptedAnswer::withStatus(500, "broken")
                                         .drip(2, std::chrono::milliseconds(1))
                                         .delay(std::chrono::milliseconds(1)));
    EXPECT_EQ(fetch(server.scripted().url(index)), "broken 500");
    EXPECT_EQ(fetch(server.scripted().url(index)), test::JourneyCatalogue::index() + " 200");
    EXPECT_EQ(server.scripted().requestCount(index), 2u);
}

TEST(JourneyCatalogueTest, ReadsAsACatalogueWithTheJourneysProducts) {
    test::TempFolder folder;
    test::JourneyCatalogue::write(folder.path());
    const ReleaseIndex catalogue = ReleaseIndex::read(test::readFileText(folder.path() / "index.json"));
    ASSERT_EQ(catalogue.releases.size(), 3u);
    std::vector<std::wstring> names;
    for (const auto& plugin : catalogue.plugins) {
        names.push_back(plugin->displayName());
        EXPECT_FALSE(plugin->tagLine().empty()) << plugin->displayName();
        // Holds in both directions: gamma must be free, and a product with another id must not be.
        EXPECT_EQ(plugin->free(), plugin->id() == L"gamma");
    }
    // The comparison includes the order. "Plug 2" stands before "Plug 10", whereas a plain
    // character comparison would put "Plug 10" first because '1' sorts before '2'.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha Synth", L"Anvilbase", L"Beta Delay", L"Gamma Free",
                                                L"Plug 2", L"Plug 10", L"Strings Bank"}));
    // The preview's packages are missing on purpose, as in the fixture catalogue.
    for (const auto& release : catalogue.releases) {
        for (const auto& [id, package] : release.packages) {
            if (!release.preview) {
                // Package names in the index are relative to the folder that holds index.json.
                EXPECT_TRUE(fs::exists(folder.path() / std::string(package.packageMac.view())))
                    << package.packageMac;
            }
        }
    }
}

}  // namespace
}  // namespace qm
