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

// Each refusal names the limit the target passes: a link skipped for its length, a NUL byte or a
// long chain does not leave the destination, and the warning must not say it does.
TEST(LinkTargetCheck, FollowsExistingLinksAndNamesWhyATargetIsRefused) {
    // Links that already exist below the folder: relative path -> target text.
    std::map<std::string, std::string> existing = {
        {"here", "."},      {"sub/up", ".."},   {"sub/deep/up2", "../.."}, {"outside", "/etc"},
        {"loop1", "loop2"}, {"loop2", "loop1"}, {"sub/twisty", "a/../.."},
    };
    // chain1 -> chain2 -> ... -> chain41 -> file. A link to chain3 makes a chain of 40 links with it,
    // as many as the kernel follows; one to chain2 a chain of 41.
    for (int i = 1; i <= kMaxLinkChain + 1; ++i) {
        existing["chain" + std::to_string(i)] =
            i <= kMaxLinkChain ? "chain" + std::to_string(i + 1) : std::string("file");
    }
    const LinkReader reader = [&](const RelativeComponents& components) -> std::optional<std::string> {
        std::string key;
        for (const std::string& c : components) {
            key += (key.empty() ? "" : "/") + c;
        }
        const auto it = existing.find(key);
        return it == existing.end() ? std::nullopt : std::optional<std::string>(it->second);
    };

    using enum LinkRefusal;
    struct Case {
        std::string folder;
        std::string text;
        std::optional<LinkRefusal> refusal;
    };
    const Case cases[] = {
        {"", "file", std::nullopt},
        {"", ".", std::nullopt},
        {"a/b", "../../x", std::nullopt},
        {"Versions", "A", std::nullopt},
        {"", "sub/up", std::nullopt},               // sub/.. is the folder itself
        {"", "sub/up/sub/deep/up2", std::nullopt},  // ends at the folder itself
        {"", "", Empty},
        {"", "..", Leaves},
        {"a", "../..", Leaves},
        {"", "/etc/passwd", Leaves},
        {"", "outside", Leaves},       // an existing link that leaves
        {"", "here/..", UpAfterName},  // a later link could change what ".." climbs out of
        {"", "b/c/../..", UpAfterName},
        {"", "d/../d/t", UpAfterName},
        {"", "sub/up/..", UpAfterName},
        {"", "sub/deep/up2/..", UpAfterName},
        {"", "here/sub/up/here/outside/x", Leaves},
        {"", "loop1", TooManyLinks},  // endless chains are refused
        {"", "chain3", std::nullopt},
        {"", "chain2", TooManyLinks},
        {"", "sub/twisty", UpAfterName},  // an existing link breaking the ".." rule is refused too
        {"sub", "up/up", std::nullopt},   // sub/up is the folder itself, so this names "up" in it
        {"", std::string(kMaxLinkTargetLength, 'a'), std::nullopt},
        {"", std::string(kMaxLinkTargetLength + 1, 'a'), TooLong},
        {"", std::string(4200, 'a'), TooLong},
        {"", std::string("a\0b", 3), HoldsNul},
        {"", std::string("/\0", 2), HoldsNul},
    };
    for (const Case& c : cases) {
        const std::optional<LinkRefusal> refusal = linkRefusal(parts(c.folder), c.text, reader);
        EXPECT_EQ(refusal, c.refusal) << "folder '" << c.folder << "' text '" << c.text.substr(0, 40)
                                      << "' refused for " << (refusal ? static_cast<int>(*refusal) : -1);
    }
}

}  // namespace
}  // namespace qm
