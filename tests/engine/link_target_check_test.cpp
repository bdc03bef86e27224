#include "engine/link_target_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qm {
namespace {

RelativeComponents parts(const std::string& path) {
    RelativeComponents result;
    std::size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        const std::size_t slash = path.find('/', start);
        result.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return result;
}

TEST(LinkTargetCheck, FollowsExistingLinksAndRefusesEveryWayOut) {
    // Links that already exist below the folder: relative path -> target text.
    const std::map<std::string, std::string> existing = {
        {"here", "."},      {"sub/up", ".."},   {"sub/deep/up2", "../.."}, {"outside", "/etc"},
        {"loop1", "loop2"}, {"loop2", "loop1"}, {"sub/twisty", "a/../.."},
    };
    const LinkReader reader = [&](const RelativeComponents& components) -> std::optional<std::string> {
        std::string key;
        for (const std::string& c : components) {
            key += (key.empty() ? "" : "/") + c;
        }
        const auto it = existing.find(key);
        return it == existing.end() ? std::nullopt : std::optional<std::string>(it->second);
    };

    struct Case {
        std::string folder;
        std::string text;
        bool inside;
    };
    const Case cases[] = {
        {"", "file", true},
        {"", ".", true},
        {"a/b", "../../x", true},
        {"Versions", "A", true},
        {"", "sub/up", true},               // sub/.. is the folder itself
        {"", "sub/up/sub/deep/up2", true},  // ends at the folder itself
        {"", "", false},
        {"", "..", false},
        {"a", "../..", false},
        {"", "/etc/passwd", false},
        {"", "outside", false},  // an existing link that leaves
        {"", "here/..", false},  // ".." after a name: a later link could change it
        {"", "b/c/../..", false},
        {"", "sub/up/..", false},
        {"", "sub/deep/up2/..", false},
        {"", "here/sub/up/here/outside/x", false},
        {"", "loop1", false},       // endless chains are refused
        {"", "sub/twisty", false},  // an existing link breaking the ".." rule is refused too
        {"sub", "up/up", true},     // sub/up is the folder itself, so this names "up" in it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkStaysInside(parts(c.folder), c.text, reader), c.inside)
            << "folder '" << c.folder << "' text '" << c.text << "'";
    }
}

}  // namespace
}  // namespace qm
