// StyleValue: one tag's value in a style collection, with an own and an inherited slot; the flag
// isExplicit says which of the two is in force. StyleValueImpl holds the slots of one tag.
#pragma once

#include <memory>

#include "ui/core/style_key.h"

namespace qm {

class StyleValue {
  public:
    StyleValue() = default;
    StyleValue(const StyleValue&) = delete;
    StyleValue& operator=(const StyleValue&) = delete;
    virtual ~StyleValue() = default;

    // True when the value was set on its own collection: the own slot is in force, else the inherited.
    bool isExplicit() const { return explicit_; }
    void setExplicit(bool isExplicit) { explicit_ = isExplicit; }

    virtual StyleKey typeKey() const = 0;
    // Takes the source's effective value into the inherited slot. True when that changed the
    // effective value, which an explicit value hides.
    virtual bool inheritFrom(const StyleValue& source) = 0;
    // Makes the source's effective value this one's explicit own value. True when anything changed.
    virtual bool setFrom(const StyleValue& source) = 0;
    // A new value of the same tag carrying this one's effective value: as its inherited value (not
    // explicit) when inheritOnly, else as its explicit own value.
    virtual std::unique_ptr<StyleValue> clone(bool inheritOnly) const = 0;

  private:
    bool explicit_ = false;
};

}  // namespace qm
