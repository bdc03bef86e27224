#include "engine/zip_link_set.h"

#include <functional>
#include <utility>

#include "engine/zip_entry_name.h"
#include "engine/zip_entry_reader.h"

namespace qm {

namespace {

// A place no link lies at or below: nothing met from there on is followed.
constexpr std::uint32_t kNowhere = UINT32_MAX;

}  // namespace

std::size_t ZipLinkSet::KeyHash::operator()(const Key& key) const noexcept {
    return std::hash<std::string>()(key.component) * 31 + key.parent;
}

std::optional<std::uint32_t> ZipLinkSet::child(std::uint32_t parent, std::string_view component) const {
    const auto it = children_.find(Key{parent, std::string(component)});
    return it == children_.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
}

void ZipLinkSet::add(const RelativeComponents& components, std::string text) {
    std::uint32_t node = kTop;
    for (const std::string& component : components) {
        const auto [at, added] =
            children_.try_emplace(Key{node, component}, static_cast<std::uint32_t>(nodes_.size()));
        if (added) {
            nodes_.push_back(Node{node, std::nullopt});
        }
        node = at->second;
    }
    nodes_[node].link = links_.size();
    links_.push_back(Link{node, std::move(text)});
}

namespace {

enum class State : std::uint8_t { Unjudged, Following, Judged };

// What following one link gives.
struct Followed {
    std::optional<LinkRefusal> refusal;
    std::uint32_t place = kNowhere;  // where the link leads, when it is not refused
    int links = 1;                   // the links followed on the way, the link itself included
    // Set when the way went deeper than any allowed chain before the link's count was known: refused
    // for whoever met it at that depth, but not for the link itself, which is judged again by itself.
    bool cut = false;
};

}  // namespace

std::vector<std::optional<LinkRefusal>> ZipLinkSet::refusals() const {
    std::vector<State> states(links_.size(), State::Unjudged);
    std::vector<Followed> judged(links_.size());

    // Follows the link numbered `link`, met `depth` links deep. Each link is followed once and its
    // outcome kept, which holds whoever meets it: a link's target is read from its own folder. A link
    // met again while it is being followed is a loop. The depth is bounded, so the stack is too: a way
    // that goes deeper than a chain may is cut, and the links on it judged again on their own.
    const std::function<Followed(std::size_t, int)> follow = [&](std::size_t link, int depth) -> Followed {
        if (states[link] == State::Judged) {
            return judged[link];
        }
        if (states[link] == State::Following) {
            return {LinkRefusal::TooManyLinks};
        }
        if (depth > kMaxLinkChain) {
            return {LinkRefusal::TooManyLinks, kNowhere, 1, true};
        }
        states[link] = State::Following;
        const auto done = [&](Followed outcome) {
            if (outcome.cut) {
                states[link] = State::Unjudged;
            } else {
                states[link] = State::Judged;
                judged[link] = outcome;
            }
            return outcome;
        };
        std::string_view text = links_[link].text;
        if (text.size() > kMaxLinkTargetLength) {
            return done({LinkRefusal::TooLong});
        }
        if (text.find('\0') != std::string_view::npos) {
            return done({LinkRefusal::HoldsNul});
        }
        if (text.empty()) {
            return done({LinkRefusal::Empty});
        }
        if (text.front() == '/') {
            return done({LinkRefusal::Leaves});
        }
        // As linkRefusal resolves a target: a ".." only before the first name.
        std::uint32_t place = nodes_[links_[link].node].parent;
        int links = 1;
        bool named = false;
        while (!text.empty()) {
            const std::size_t slash = text.find('/');
            const std::string_view component = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (component.empty() || component == ".") {
                continue;
            }
            if (component == "..") {
                if (named) {
                    return done({LinkRefusal::UpAfterName});
                }
                if (place == kTop) {
                    return done({LinkRefusal::Leaves});
                }
                place = nodes_[place].parent;
                continue;
            }
            named = true;
            if (place == kNowhere) {
                continue;
            }
            const std::optional<std::uint32_t> next = child(place, component);
            place = next.value_or(kNowhere);
            if (!next || !nodes_[place].link) {
                continue;
            }
            const Followed met = follow(*nodes_[place].link, depth + 1);
            links += met.links;
            if (met.cut) {
                // Refused only once this way alone holds more links than a chain may.
                return done({LinkRefusal::TooManyLinks, kNowhere, links, links <= kMaxLinkChain});
            }
            if (met.refusal) {
                return done({met.refusal});
            }
            if (links > kMaxLinkChain) {
                return done({LinkRefusal::TooManyLinks});
            }
            place = met.place;
        }
        return done({std::nullopt, place, links});
    };

    std::vector<std::optional<LinkRefusal>> refusals(links_.size());
    for (std::size_t link = 0; link < links_.size(); ++link) {
        refusals[link] = follow(link, 0).refusal;
    }
    return refusals;
}

std::unordered_map<zip_uint64_t, LinkRefusal> archiveLinkRefusals(zip_t* archive, ZipEntryReader& reader,
                                                                  const std::vector<zip_uint64_t>& links,
                                                                  std::string_view prefix) {
    ZipLinkSet set;
    std::vector<zip_uint64_t> added;
    std::string text;
    for (const zip_uint64_t index : links) {
        const std::optional<ArchiveEntry> entry = readArchiveEntry(archive, index);
        if (!entry) {
            continue;
        }
        const EntryPlace place = placeEntry(*entry, prefix);
        if (!place.components || !reader.open(index) || !reader.readLinkText(text)) {
            continue;
        }
        set.add(*place.components, std::move(text));
        added.push_back(index);
    }
    std::unordered_map<zip_uint64_t, LinkRefusal> refused;
    const std::vector<std::optional<LinkRefusal>> refusals = set.refusals();
    for (std::size_t link = 0; link < refusals.size(); ++link) {
        if (refusals[link]) {
            refused.emplace(added[link], *refusals[link]);
        }
    }
    return refused;
}

}  // namespace qm
