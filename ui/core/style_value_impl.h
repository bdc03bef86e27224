// StyleValueImpl: the own and inherited slots of one style tag, both starting at the tag's default as
// it is when the value is made (theme colours are read then).
#pragma once

#include <boost/weak_ptr.hpp>
#include <memory>
#include <stdexcept>

#include "ui/core/style_key.h"
#include "ui/core/style_value.h"

namespace qm {

// The equality style values are compared with.
template <class V>
bool styleValuesEqual(const V& a, const V& b) {
    return a == b;
}
// Weak references are equal when they lead to the same object; an expired one counts as empty.
template <class T>
bool styleValuesEqual(const boost::weak_ptr<T>& a, const boost::weak_ptr<T>& b) {
    return a.lock() == b.lock();
}

template <class Tag>
class StyleValueImpl final : public StyleValue {
  public:
    using ValueType = typename Tag::ValueType;

    StyleValueImpl() : own_(Tag::defaultValue()), inherited_(own_) {}

    ValueType& ownValue() { return own_; }
    ValueType& inheritedValue() { return inherited_; }
    const ValueType& ownValue() const { return own_; }
    const ValueType& inheritedValue() const { return inherited_; }
    // The slot in force.
    const ValueType& value() const { return isExplicit() ? own_ : inherited_; }

    // Makes v the explicit own value; false when it already was.
    bool set(const ValueType& v) {
        if (isExplicit() && styleValuesEqual(own_, v))
            return false;
        setExplicit(true);
        own_ = v;
        return true;
    }

    StyleKey typeKey() const override { return styleKey<Tag>(); }

    bool inheritFrom(const StyleValue& source) override {
        const ValueType& s = sameTag(source).value();
        if (styleValuesEqual(inherited_, s))
            return false;
        inherited_ = s;
        return !isExplicit();
    }

    bool setFrom(const StyleValue& source) override {
        // Copied first: the source may be this value.
        const ValueType s = sameTag(source).value();
        return set(s);
    }

    std::unique_ptr<StyleValue> clone(bool inheritOnly) const override {
        auto copy = std::make_unique<StyleValueImpl>();
        if (inheritOnly) {
            if (!styleValuesEqual(value(), copy->inherited_))
                copy->inherited_ = value();
        } else {
            copy->setExplicit(true);
            copy->own_ = value();
        }
        return copy;
    }

  private:
    static const StyleValueImpl& sameTag(const StyleValue& source) {
        if (source.typeKey() != styleKey<Tag>())
            throw std::invalid_argument("style value of another tag");
        return static_cast<const StyleValueImpl&>(source);
    }

    ValueType own_;
    ValueType inherited_;
};

}  // namespace qm
