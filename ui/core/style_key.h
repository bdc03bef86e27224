// Style keys: a style tag's identity, the address of a static that exists once per tag. Collections
// are ordered by it, and it is the change key a component records when the tag's value changes.
#pragma once

namespace qm {

using StyleKey = const void*;

namespace detail {
template <class Tag>
inline char styleTagAnchor = 0;
}  // namespace detail

template <class Tag>
constexpr StyleKey styleKey() {
    return &detail::styleTagAnchor<Tag>;
}

}  // namespace qm
