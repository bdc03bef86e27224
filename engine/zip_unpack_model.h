// ZipUnpackModel: what an unpack into a fresh, empty folder leaves there (folders, files and links,
// by place), worked out without writing anything, so that the check before an install counts
// exactly the files the unpack will write and refuses the links it would refuse.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/link_target_check.h"

namespace qm {

// The entries given are those of an archive whose places agree (entryKindDamage found nothing): no
// two at one place, none below a file or a link.
class ZipUnpackModel {
  public:
    // Writes a file at components (never empty), making the folders above it: counted, since only
    // links are looked up.
    void addFile(const RelativeComponents& components);
    // Makes a link with the target text at components (never empty) as ExtractionTarget::createLink
    // does: when the target, followed through the links made so far, stays inside; otherwise nothing
    // is made, and why is given.
    std::optional<LinkRefusal> addLink(const RelativeComponents& components, std::string_view text);

    // How many regular files the folder holds.
    std::size_t files() const noexcept { return files_; }

  private:
    enum class Kind { Folder, Link };
    // A tree, so that a place costs one step per component whatever the length of the names above.
    struct Node {
        Kind kind = Kind::Folder;
        std::string linkText;
        std::map<std::string, std::unique_ptr<Node>, std::less<>> children;
    };

    // The link at components; null when there is none.
    const Node* findLink(const RelativeComponents& components) const;
    // The node at components, made with the folders above it.
    std::unique_ptr<Node>& make(const RelativeComponents& components);

    Node root_;
    std::size_t files_ = 0;
};

}  // namespace qm
