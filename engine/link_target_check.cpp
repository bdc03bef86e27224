#include "engine/link_target_check.h"

namespace qm {

namespace {

// The kernel gives up after 40 links as well.
constexpr int kMaxLinkExpansions = 40;

// Resolves `text` from the folder in `place`, leaving the resolved place there. A ".." is accepted
// only before the first named component: the folders it climbs out of are real folders then, so
// the check cannot be fooled by a link that appears later under a name the text passes through.
bool resolve(RelativeComponents& place, std::string_view text, const LinkReader& readLink, int& budget) {
    if (text.empty() || text.front() == '/') {
        return false;
    }
    bool named = false;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view component = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (named || place.empty()) {
                return false;
            }
            place.pop_back();
            continue;
        }
        named = true;
        place.emplace_back(component);
        if (const std::optional<std::string> target = readLink(place)) {
            if (--budget < 0) {
                return false;
            }
            place.pop_back();
            if (!resolve(place, *target, readLink, budget)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool linkStaysInside(const RelativeComponents& linkFolder, std::string_view text,
                     const LinkReader& readLink) {
    RelativeComponents place = linkFolder;
    int budget = kMaxLinkExpansions;
    return resolve(place, text, readLink, budget);
}

}  // namespace qm
