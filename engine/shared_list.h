// SharedList: an immutable list whose copies share one block, as SharedText shares its characters.
// A product's releases mostly repeat the same short lists (its formats, the packages it needs), so a
// record holds a reference to one list rather than a copy of it. SharedSet: the same, its items sorted
// and each held once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/shared_block.h"

namespace qm {

template <typename T>
class SharedList {
  public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const_iterator;

    // The empty list, which holds no block.
    SharedList() noexcept = default;
    explicit SharedList(std::vector<T> items) : items_(items.empty() ? Block() : Block(NoHead(), items)) {}

    const T* begin() const noexcept { return items_.items(); }
    const T* end() const noexcept { return items_.items() + items_.size(); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return size() == 0; }
    const T& operator[](std::size_t i) const noexcept { return items_.items()[i]; }

    // Lists compare by their items, whether or not they share a block.
    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_.sameBlock(b.items_) || std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    struct NoHead {};
    using Block = SharedBlock<NoHead, T>;

    Block items_;
};

template <typename T, typename Compare = std::less<>>
class SharedSet : public SharedList<T> {
  public:
    SharedSet() noexcept = default;
    // Sorts the items; of equal items the first stays.
    explicit SharedSet(std::vector<T> items) : SharedList<T>(sortedOnce(std::move(items))) {}

    // Whether an item equals key, which may be of any type Compare orders against the items.
    template <typename Key>
    bool contains(const Key& key) const {
        const Compare less;
        const T* found = std::lower_bound(this->begin(), this->end(), key, less);
        return found != this->end() && !less(key, *found);
    }

  private:
    static std::vector<T> sortedOnce(std::vector<T> items) {
        const Compare less;
        std::stable_sort(items.begin(), items.end(), less);
        items.erase(std::unique(items.begin(), items.end(),
                                [&less](const T& a, const T& b) { return !less(a, b) && !less(b, a); }),
                    items.end());
        return items;
    }
};

}  // namespace qm
