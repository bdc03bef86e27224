/*
 * Builds the surroundings of a test program on disk and in the environment: a home folder, a
 * server.txt and a shell script that stands in for xdg-open. The script appends its arguments to a
 * record file, and xdgOpenCalls() parses that file back into one list per call. The two sides
 * share only the line format, one argument per line and then "--end--", so a change to one needs
 * the same change to the other.
 */
#include "tests/support/journey_sandbox.h"

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace qm::test {
namespace {

namespace fs = boost::filesystem;

// With PATH unset, a plain system path follows the folder, so the script's /bin/sh and other tools
// are still found.
std::string pathWithFirst(const fs::path& folder) {
    const char* path = std::getenv("PATH");
    return folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

// The mode is set after the write because a new file's mode is cut by the umask: under 022, a
// wanted 0666 would come out as 0644.
void writeWithMode(const fs::path& file, const std::string& bytes, fs::perms mode) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << bytes;
    fs::permissions(file, mode);
}

}  // namespace

// root_ is declared first and so is built first; the two variables take their values from it.
JourneySandbox::JourneySandbox(const std::string& serverUrl)
    : xdgDataHome_("XDG_DATA_HOME", (root_.home() / ".local/share").string()),
      path_("PATH", pathWithFirst(root_.root() / "bin")) {
    fs::create_directories(xdgDataHome());
    // Owned by the running user and writable by nobody else, or the program ignores it.
    writeWithMode(dataFolder() / "server.txt", serverUrl + "\n", fs::perms(0644));
    // The record's path is written into the script itself, so it needs no variable from its
    // caller.
    writeWithMode(root() / "bin" / "xdg-open",
                  "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done >> '" +
                      xdgOpenRecord().string() + "'\necho --end-- >> '" + xdgOpenRecord().string() + "'\n",
                  fs::perms(0755));
}

void JourneySandbox::writeConfiguration(const std::string& json) const {
    writeWithMode(dataFolder() / "quillMarsh.conf", json, fs::perms(0666));
}

std::vector<std::vector<std::string>> JourneySandbox::xdgOpenCalls() const {
    std::vector<std::vector<std::string>> calls;
    // The record appears with the first call; until then the list is empty.
    if (!fs::exists(xdgOpenRecord()))
        return calls;
    std::vector<std::string> current;
    for (const std::string& line : readFileLines(xdgOpenRecord())) {
        if (line == "--end--") {
            // A call without arguments gives an empty list. Lines after the last "--end--" belong
            // to a call still being written and are left out.
            calls.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return calls;
}

}  // namespace qm::test
