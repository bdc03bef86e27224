// The test an extracted symbolic link must pass before it is created: its target, followed through
// the links that already exist below the extraction folder, has to stay inside that folder, within
// the limits the system puts on a link.
#pragma once

#include <limits.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Path components below the extraction folder ("a", "b" for a/b); never "", "." or "..".
using RelativeComponents = std::vector<std::string>;

// Answers the target text of the symbolic link at the given place below the extraction folder, or
// nothing when no link is there.
using LinkReader = std::function<std::optional<std::string>(const RelativeComponents&)>;

// The longest target the system stores in a link.
inline constexpr std::size_t kMaxLinkTargetLength = PATH_MAX - 1;
// The most links, the one made included, that a chain may hold: the kernel follows no more.
inline constexpr int kMaxLinkChain = 40;

// Why a link is not made.
enum class LinkRefusal {
    Empty,
    TooLong,       // longer than kMaxLinkTargetLength
    HoldsNul,      // no link can hold it
    Leaves,        // absolute, or a ".." climbs above the folder
    UpAfterName,   // a ".." after a named component, whose meaning a later link could change
    TooManyLinks,  // a chain of more than kMaxLinkChain links, or an endless one
};

// The end of a sentence about the link's entry: "its link target leaves the destination".
const wchar_t* linkRefusalText(LinkRefusal refusal) noexcept;

// Nothing when a link placed in `linkFolder` with target `text` resolves to a place inside the
// extraction folder; otherwise why not. Links met on the way are read with `readLink` and resolved
// from their own folder; a refusal met in one of them is the link's.
std::optional<LinkRefusal> linkRefusal(const RelativeComponents& linkFolder, std::string_view text,
                                       const LinkReader& readLink);

}  // namespace qm
