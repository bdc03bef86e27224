// OSDragDropMetaModePayload: the payload of files dragged in from the desktop. The window makes one
// drag record per drop and hands the UI a payload holding it; the components taking part read the
// paths and may set the record's answers and drop target.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ui/core/meta_mode_payload.h"

namespace qm {

// What a component that takes dropped files offers: called with the drop position in UI units, which
// it may adjust.
class OsDropTarget {
  public:
    virtual ~OsDropTarget() = default;
    virtual void drop(float* x, float* y) = 0;
};

struct OsDragRecord {
    bool accepted = false;
    bool dropAccepted = false;
    // The drag operation answered to the desktop while dragging.
    std::uint8_t operation = 0;
    std::weak_ptr<OsDropTarget> dropTarget;
    // UTF-8 paths of the dragged files.
    std::vector<std::string> paths;
    // Other dragged items by name; the window never fills it.
    std::vector<std::pair<std::wstring, boost::shared_ptr<void>>> items;
};

struct OSDragDropMetaModePayload : MetaModePayload {
    explicit OSDragDropMetaModePayload(boost::shared_ptr<OsDragRecord> record)
        : MetaModePayload(MetaModePayload::make(std::move(record))) {}

    // The record a payload carries; null when it is not a desktop drag.
    static boost::shared_ptr<OsDragRecord> record(const MetaModePayload& payload) {
        if (payload.type == nullptr || *payload.type != typeid(OsDragRecord)) {
            return nullptr;
        }
        return boost::static_pointer_cast<OsDragRecord>(payload.object);
    }
};

}  // namespace qm
