// The test an extracted symbolic link must pass before it is created: its target, followed through
// the links that already exist below the extraction folder, has to stay inside that folder.
#pragma once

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

// True when a link placed in `linkFolder` with target `text` resolves to a place inside the
// extraction folder. Refused: an empty or absolute text, a ".." that climbs above the folder, a ".."
// after a named component (whose meaning a later link could change), and chains of more than 40
// links. Links met on the way are read with `readLink` and resolved from their own folder.
bool linkStaysInside(const RelativeComponents& linkFolder, std::string_view text, const LinkReader& readLink);

}  // namespace qm
