#include "engine/zip_unpack_model.h"

#include <optional>

namespace qm {

namespace {

std::string joined(RelativeComponents::const_iterator begin, RelativeComponents::const_iterator end) {
    std::string path;
    for (auto it = begin; it != end; ++it) {
        if (!path.empty()) {
            path += '/';
        }
        path += *it;
    }
    return path;
}

}  // namespace

const ZipUnpackModel::Node* ZipUnpackModel::find(const std::string& path) const {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : &it->second;
}

ZipUnpackModel::Step ZipUnpackModel::placeFolders(const RelativeComponents& components) {
    std::string path;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (!path.empty()) {
            path += '/';
        }
        path += components[i];
        const Node* node = find(path);
        if (node == nullptr) {
            nodes_.emplace(path, Node{Kind::Folder, {}});
        } else if (node->kind == Kind::Link) {
            return Step::Skipped;  // never written through a link
        } else if (node->kind == Kind::File) {
            return Step::Stops;
        }
    }
    return Step::Done;
}

ZipUnpackModel::Step ZipUnpackModel::addFile(const RelativeComponents& components) {
    const std::string path = joined(components.begin(), components.end());
    auto it = nodes_.find(path);
    if (it == nodes_.end()) {
        nodes_.emplace(path, Node{Kind::File, {}});
        ++files_;
        return Step::Done;
    }
    // A file or link standing there is replaced by a fresh file; a folder is not.
    if (it->second.kind == Kind::Folder) {
        return Step::Stops;
    }
    if (it->second.kind == Kind::Link) {
        it->second = Node{Kind::File, {}};
        ++files_;
    }
    return Step::Done;
}

ZipUnpackModel::Step ZipUnpackModel::addLink(const RelativeComponents& components, std::string_view text) {
    // As ExtractionTarget::createLink: the target is judged first, against the links made so far.
    const LinkReader reader = [this](const RelativeComponents& place) -> std::optional<std::string> {
        const Node* node = find(joined(place.begin(), place.end()));
        if (node == nullptr || node->kind != Kind::Link) {
            return std::nullopt;
        }
        return node->linkText;
    };
    if (text.find('\0') != std::string_view::npos ||
        !linkStaysInside(RelativeComponents(components.begin(), components.end() - 1), text, reader)) {
        return Step::Skipped;
    }
    if (!nodes_.emplace(joined(components.begin(), components.end()), Node{Kind::Link, std::string(text)})
             .second) {
        return Step::Stops;
    }
    return Step::Done;
}

}  // namespace qm
