#include "engine/zip_unpack_model.h"

namespace qm {

const ZipUnpackModel::Node* ZipUnpackModel::findLink(const RelativeComponents& components) const {
    const Node* node = &root_;
    for (const std::string& component : components) {
        // As a system call does not find a name below a link it does not follow.
        if (node->kind != Kind::Folder) {
            return nullptr;
        }
        const auto it = node->children.find(component);
        if (it == node->children.end()) {
            return nullptr;
        }
        node = it->second.get();
    }
    return node->kind == Kind::Link ? node : nullptr;
}

std::unique_ptr<ZipUnpackModel::Node>& ZipUnpackModel::make(const RelativeComponents& components) {
    Node* node = &root_;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        std::unique_ptr<Node>& child = node->children[components[i]];
        if (!child) {
            child = std::make_unique<Node>();
        }
        node = child.get();
    }
    return node->children[components.back()];
}

void ZipUnpackModel::addFile(const RelativeComponents&) {
    // Only links are ever looked up, and no file shares a place with another entry or stands on its
    // way (entryKindDamage): a file needs no node, which spares a tree of every file.
    ++files_;
}

std::optional<LinkRefusal> ZipUnpackModel::addLink(const RelativeComponents& components,
                                                   std::string_view text) {
    // As ExtractionTarget::createLink: the target is judged first, against the links made so far.
    const LinkReader reader = [this](const RelativeComponents& place) -> std::optional<std::string> {
        const Node* node = findLink(place);
        return node == nullptr ? std::nullopt : std::optional<std::string>(node->linkText);
    };
    if (const std::optional<LinkRefusal> refusal =
            linkRefusal(RelativeComponents(components.begin(), components.end() - 1), text, reader)) {
        return refusal;
    }
    make(components) = std::make_unique<Node>(Node{Kind::Link, std::string(text), {}});
    return std::nullopt;
}

}  // namespace qm
