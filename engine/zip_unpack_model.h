// ZipUnpackModel: what an unpack into a fresh, empty folder leaves there (folders, files and links,
// by place), worked out without writing anything. Each step answers as ExtractionTarget and the
// unpack would on the real folder, so the check before an install counts exactly the files the
// unpack will write.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
    // A tree, so that a place costs one step per component whatever the length of the names above.
    struct Node {
        Kind kind = Kind::Folder;
        std::string linkText;
        std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    };

    // The node at components; null when there is none, or a folder on the way is missing or is not
    // a folder (as a system call does not find a name below a file or a link it does not follow).
    const Node* find(const RelativeComponents& components) const;
    // The folder that holds the place at components, made by placeFolders.
    Node& parentOf(const RelativeComponents& components);

    Node root_;
    std::size_t files_ = 0;
};

}  // namespace qm
