#include "engine/zip_unpack_model.h"

#include <optional>

namespace qm {

const ZipUnpackModel::Node* ZipUnpackModel::find(const RelativeComponents& components) const {
    const Node* node = &root_;
    for (const std::string& component : components) {
        if (node->kind != Kind::Folder) {
            return nullptr;
        }
        const auto it = node->children.find(component);
        if (it == node->children.end()) {
            return nullptr;
        }
        node = it->second.get();
    }
    return node;
}

ZipUnpackModel::Node& ZipUnpackModel::parentOf(const RelativeComponents& components) {
    Node* node = &root_;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        node = node->children.at(components[i]).get();
    }
    return *node;
}

ZipUnpackModel::Step ZipUnpackModel::placeFolders(const RelativeComponents& components) {
    Node* node = &root_;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        std::unique_ptr<Node>& child = node->children[components[i]];
        if (!child) {
            child = std::make_unique<Node>();
        } else if (child->kind == Kind::Link) {
            return Step::Skipped;  // never written through a link
        } else if (child->kind == Kind::File) {
            return Step::Stops;
        }
        node = child.get();
    }
    return Step::Done;
}

ZipUnpackModel::Step ZipUnpackModel::addFile(const RelativeComponents& components) {
    std::unique_ptr<Node>& node = parentOf(components).children[components.back()];
    if (!node) {
        node = std::make_unique<Node>(Node{Kind::File, {}, {}});
        ++files_;
        return Step::Done;
    }
    // A file or link standing there is replaced by a fresh file; a folder is not.
    if (node->kind == Kind::Folder) {
        return Step::Stops;
    }
    if (node->kind == Kind::Link) {
        node = std::make_unique<Node>(Node{Kind::File, {}, {}});
        ++files_;
    }
    return Step::Done;
}

ZipUnpackModel::Step ZipUnpackModel::addLink(const RelativeComponents& components, std::string_view text) {
    // As ExtractionTarget::createLink: the target is judged first, against the links made so far.
    const LinkReader reader = [this](const RelativeComponents& place) -> std::optional<std::string> {
        const Node* node = find(place);
        if (node == nullptr || node->kind != Kind::Link) {
            return std::nullopt;
        }
        return node->linkText;
    };
    if (linkRefusal(RelativeComponents(components.begin(), components.end() - 1), text, reader)) {
        return Step::Skipped;
    }
    std::unique_ptr<Node>& node = parentOf(components).children[components.back()];
    if (node) {
        return Step::Stops;
    }
    node = std::make_unique<Node>(Node{Kind::Link, std::string(text), {}});
    return Step::Done;
}

}  // namespace qm
