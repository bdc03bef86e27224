#include "engine/zip_link_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

struct PlacedLink {
    RelativeComponents place;
    std::string text;
};

// "d/" times, then "x".
std::string through(const char* step, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += step;
    }
    return text + "x";
}

std::vector<std::optional<LinkRefusal>> judge(const std::vector<PlacedLink>& links) {
    ZipLinkSet set;
    for (const PlacedLink& link : links) {
        set.add(link.place, link.text);
    }
    return set.refusals();
}

// A chain of `length` links l0 -> l1 -> ... -> t: l<i> heads a chain of length - i links. Every link
// heading more than 40 is refused, whichever order the links are added in: the judging cuts long ways
// short and must not hold that against the links further down.
TEST(ZipLinkSetTest, EveryLinkHeadingAChainOfMoreThanFortyIsRefusedInEitherOrder) {
    constexpr int kLength = 100;
    for (const bool headFirst : {true, false}) {
        SCOPED_TRACE(headFirst ? "head first" : "tail first");
        std::vector<PlacedLink> links;
        std::vector<int> numbers;
        for (int n = 0; n < kLength; ++n) {
            const int i = headFirst ? n : kLength - 1 - n;
            numbers.push_back(i);
            links.push_back(
                {{"l" + std::to_string(i)}, i == kLength - 1 ? "t" : "l" + std::to_string(i + 1)});
        }
        const std::vector<std::optional<LinkRefusal>> refusals = judge(links);
        for (std::size_t n = 0; n < links.size(); ++n) {
            const bool tooLong = kLength - numbers[n] > kMaxLinkChain;
            EXPECT_EQ(refusals[n], tooLong ? std::optional(LinkRefusal::TooManyLinks) : std::nullopt)
                << "l" << numbers[n];
        }
    }
}

// Each limit named as linkRefusal names it, with the other links in place.
TEST(ZipLinkSetTest, EachRefusalIsNamed) {
    const struct {
        const char* shape;
        std::vector<PlacedLink> links;
        std::optional<LinkRefusal> first;  // the first link's
    } cases[] = {
        {"inside", {{{"a", "l"}, "../b/c"}}, std::nullopt},
        {"out", {{{"a", "l"}, "../../x"}}, LinkRefusal::Leaves},
        {"absolute", {{{"l"}, "/etc"}}, LinkRefusal::Leaves},
        {"up after a name", {{{"l"}, "a/../b"}}, LinkRefusal::UpAfterName},
        {"empty", {{{"l"}, ""}}, LinkRefusal::Empty},
        {"too long", {{{"l"}, std::string(4096, 'a')}}, LinkRefusal::TooLong},
        {"a NUL", {{{"l"}, std::string("a\0b", 3)}}, LinkRefusal::HoldsNul},
        // A way out met through another link is the first link's refusal too.
        {"through one that leaves", {{{"l"}, "m/x"}, {{"m"}, ".."}}, LinkRefusal::Leaves},
        // A link to its own folder met 40 times on one way: 41 links followed; 39 times: 40.
        {"one link met 40 times", {{{"l"}, through("d/", 40)}, {{"d"}, "."}}, LinkRefusal::TooManyLinks},
        {"one link met 39 times", {{{"l"}, through("d/", 39)}, {{"d"}, "."}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(judge(c.links).front(), c.first);
    }
}

// Small random sets of links among a few places, judged together, refuse exactly the links that
// linkRefusal refuses with every link of the set standing (read from a map of all of them), in
// whatever order they were added.
TEST(ZipLinkSetTest, RefusesWhatTheLinkCheckRefusesWithAllTheLinksMade) {
    const std::vector<RelativeComponents> places = {{"a"},      {"b"},      {"c"},
                                                    {"d", "e"}, {"d", "f"}, {"g", "h", "i"}};
    const std::vector<std::string> parts = {"a", "b", "c", "d", "e", "f", "g", "h", "i", ".", "..", "x"};
    std::mt19937 random(0x11f7);
    for (int round = 0; round < 3000; ++round) {
        std::vector<RelativeComponents> chosen = places;
        std::shuffle(chosen.begin(), chosen.end(), random);
        chosen.resize(1 + random() % places.size());
        std::vector<PlacedLink> links;
        std::map<RelativeComponents, std::string> byPlace;
        for (const RelativeComponents& place : chosen) {
            std::string text;
            const int length = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < length; ++i) {
                text += (i > 0 ? "/" : "") + parts[random() % parts.size()];
            }
            links.push_back({place, text});
            byPlace[place] = text;
        }
        const LinkReader reader = [&byPlace](const RelativeComponents& place) -> std::optional<std::string> {
            const auto it = byPlace.find(place);
            return it == byPlace.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        const std::vector<std::optional<LinkRefusal>> refusals = judge(links);
        for (std::size_t i = 0; i < links.size(); ++i) {
            const RelativeComponents folder(links[i].place.begin(), links[i].place.end() - 1);
            const bool refused = linkRefusal(folder, links[i].text, reader).has_value();
            EXPECT_EQ(refusals[i].has_value(), refused)
                << "round " << round << ": link " << i << " to '" << links[i].text << "'";
        }
    }
}

}  // namespace
}  // namespace qm
