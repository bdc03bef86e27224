#include "engine/link_target_check.h"

namespace qm {

namespace {

static_assert(kMaxLinkTargetLength == 4095 && kMaxLinkChain == 40, "the refusals' texts name both");

// Resolves `text` from the folder in `place`, leaving the resolved place there. A ".." is accepted
// only before the first named component: the folders it climbs out of are real folders then, so
// the check cannot be fooled by a link that appears later under a name the text passes through.
std::optional<LinkRefusal> resolve(RelativeComponents& place, std::string_view text,
                                   const LinkReader& readLink, int& budget) {
    if (text.empty()) {
        return LinkRefusal::Empty;
    }
    if (text.front() == '/') {
        return LinkRefusal::Leaves;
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
            if (named) {
                return LinkRefusal::UpAfterName;
            }
            if (place.empty()) {
                return LinkRefusal::Leaves;
            }
            place.pop_back();
            continue;
        }
        named = true;
        place.emplace_back(component);
        if (const std::optional<std::string> target = readLink(place)) {
            if (--budget < 0) {
                return LinkRefusal::TooManyLinks;
            }
            place.pop_back();
            if (const std::optional<LinkRefusal> refusal = resolve(place, *target, readLink, budget)) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

const wchar_t* linkRefusalText(LinkRefusal refusal) noexcept {
    switch (refusal) {
        case LinkRefusal::Empty:
            return L"its link target is empty";
        case LinkRefusal::TooLong:
            return L"its link target is longer than 4095 bytes";
        case LinkRefusal::HoldsNul:
            return L"its link target holds a NUL byte";
        case LinkRefusal::Leaves:
            return L"its link target leaves the destination";
        case LinkRefusal::UpAfterName:
            return L"its link target has \"..\" after a name";
        case LinkRefusal::TooManyLinks:
            return L"its link target makes a chain of more than 40 links";
    }
    return L"its link target is refused";
}

std::optional<LinkRefusal> linkRefusal(const RelativeComponents& linkFolder, std::string_view text,
                                       const LinkReader& readLink) {
    if (text.size() > kMaxLinkTargetLength) {
        return LinkRefusal::TooLong;
    }
    if (text.find('\0') != std::string_view::npos) {
        return LinkRefusal::HoldsNul;
    }
    RelativeComponents place = linkFolder;
    // The link made is the first the system follows.
    int budget = kMaxLinkChain - 1;
    return resolve(place, text, readLink, budget);
}

}  // namespace qm
