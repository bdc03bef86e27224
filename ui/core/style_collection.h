// StyleCollection: the appearance settings of a component or a preset, at most one value per style
// tag, ordered by the tag's key. A collection only grows; it owns its values.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "ui/core/style_key.h"
#include "ui/core/style_value.h"
#include "ui/core/style_value_impl.h"

namespace qm {

class StyleCollection {
  public:
    using StyleValue = qm::StyleValue;
    template <class Tag>
    using StyleValueImpl = qm::StyleValueImpl<Tag>;
    using Values = std::map<StyleKey, std::unique_ptr<StyleValue>>;

    StyleCollection() = default;
    StyleCollection(StyleCollection&&) noexcept = default;
    StyleCollection& operator=(StyleCollection&&) noexcept = default;
    StyleCollection(const StyleCollection&) = delete;
    StyleCollection& operator=(const StyleCollection&) = delete;
    ~StyleCollection() = default;

    // The tag's value, inserted at the default (not explicit) when absent.
    template <class Tag>
    StyleValueImpl<Tag>& get() {
        auto [at, inserted] = values_.try_emplace(styleKey<Tag>());
        if (inserted)
            at->second = std::make_unique<StyleValueImpl<Tag>>();
        return static_cast<StyleValueImpl<Tag>&>(*at->second);
    }

    // Makes v the tag's explicit value; false when it already was.
    template <class Tag>
    bool set(const typename Tag::ValueType& v) {
        return get<Tag>().set(v);
    }

    // The tag's effective value here, or its default when absent; inserts nothing.
    template <class Tag>
    typename Tag::ValueType value() const {
        const StyleValueImpl<Tag>* held = find<Tag>();
        return held ? held->value() : Tag::defaultValue();
    }

    // Makes every value of other explicit here with other's effective value. True when anything changed.
    bool merge(const StyleCollection& other);

    // A copy of this collection, every value explicit, with the tag's value explicitly v.
    template <class Tag>
    StyleCollection with(const typename Tag::ValueType& v) const {
        StyleCollection made;
        made.merge(*this);
        made.set<Tag>(v);
        return made;
    }

    // Copying down from a parent: each of the parent's values becomes the inherited value here (values
    // this collection lacks are inserted, not explicit). Returns the keys whose effective value changed
    // or that were inserted, in key order.
    std::vector<StyleKey> inheritFrom(const StyleCollection& parent);

    // Lookups that insert nothing; null when the tag is absent.
    StyleValue* find(StyleKey key);
    const StyleValue* find(StyleKey key) const;
    template <class Tag>
    const StyleValueImpl<Tag>* find() const {
        return static_cast<const StyleValueImpl<Tag>*>(find(styleKey<Tag>()));
    }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    Values::const_iterator begin() const { return values_.begin(); }
    Values::const_iterator end() const { return values_.end(); }

  private:
    Values values_;
};

}  // namespace qm
