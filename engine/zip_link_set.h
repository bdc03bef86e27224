// ZipLinkSet: the links an unpack makes, judged together. Each link's target is followed through all
// the others, whatever order the archive lists them in, so that the check before an install and the
// unpack refuse the same links however they are listed.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/link_target_check.h"

namespace qm {

class ZipEntryReader;

// The links given are those of an archive whose places agree (entryKinds found no damage): no two at
// one place, none below a file or a link.
class ZipLinkSet {
  public:
    // Adds the link at components (never empty) with its target text; links are numbered from 0 in
    // the order added.
    void add(const RelativeComponents& components, std::string text);

    // Why each link, by number, is refused once every link added stands: as linkRefusal judges it with
    // all of them in place. A chain of more than kMaxLinkChain links, or one that never ends, is
    // refused in whichever order its links were added. Costs time linear in the places' and texts'
    // length: each link is followed once.
    std::vector<std::optional<LinkRefusal>> refusals() const;

  private:
    static constexpr std::uint32_t kTop = 0;

    struct Node {
        std::uint32_t parent = kTop;
        std::optional<std::size_t> link;  // the link's number, for a link
    };
    struct Key {
        std::uint32_t parent;
        std::string component;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Link {
        std::uint32_t node;
        std::string text;
    };

    std::optional<std::uint32_t> child(std::uint32_t parent, std::string_view component) const;

    std::vector<Node> nodes_{Node{}};
    std::unordered_map<Key, std::uint32_t, KeyHash> children_;
    std::vector<Link> links_;
};

// The refusals of an archive's links, each judged against all the others (ZipLinkSet), by entry
// index. links: the link entries an unpack under prefix writes (EntryKinds::links). A link whose
// details or data cannot be read here is left out: the unpack and the check fail where they reach it.
std::unordered_map<zip_uint64_t, LinkRefusal> archiveLinkRefusals(zip_t* archive, ZipEntryReader& reader,
                                                                  const std::vector<zip_uint64_t>& links,
                                                                  std::string_view prefix);

}  // namespace qm
