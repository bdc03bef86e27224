// ZipUnpackModel: what an unpack into a fresh, empty folder leaves there (folders, files and links,
// by place), worked out without writing anything. Each step answers as ExtractionTarget and the
// unpack would on the real folder, so the check before an install counts exactly the files the
// unpack will write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/link_target_check.h"

namespace qm {

class ZipUnpackModel {
  public:
    enum class Step {
        Done,     // the folders are there / the file or link is written
        Skipped,  // the unpack skips the entry (its way passes a link, a link's target leaves)
        Stops,    // the unpack fails here (a file where a folder goes, a folder or name in the way)
    };

    // Makes the folders above the place at components (never empty), as ExtractionTarget::place.
    Step placeFolders(const RelativeComponents& components);
    // Writes a file at components, after placeFolders was Done.
    Step addFile(const RelativeComponents& components);
    // Makes a link with the target text at components, after placeFolders was Done.
    Step addLink(const RelativeComponents& components, std::string_view text);

    // How many regular files the folder holds.
    std::size_t files() const noexcept { return files_; }

  private:
    enum class Kind { Folder, File, Link };
    struct Node {
        Kind kind;
        std::string linkText;
    };

    const Node* find(const std::string& path) const;

    // By path below the folder, components joined with "/" (no component holds one).
    std::unordered_map<std::string, Node> nodes_;
    std::size_t files_ = 0;
};

}  // namespace qm
