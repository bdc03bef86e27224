// ChangeSet: the aspects of a component invalidated since its last update. An aspect key is compared
// by address: a member's address, a style tag's key, the component's style collection, or one of
// the shared text constants in changeKeys.
#pragma once

#include <unordered_set>

namespace qm {

using ChangeKey = const void*;

namespace changeKeys {
// One object each: equal text at another address would be another key.
inline constexpr char layout[] = "layout";
inline constexpr char size[] = "size";
inline constexpr char bounds[] = "bounds";
inline constexpr char scroll[] = "scroll";
}  // namespace changeKeys

class ChangeSet {
  public:
    // A new set counts as holding every key.
    ChangeSet();

    // Ignored while the set holds everything.
    void add(ChangeKey key);
    bool contains(ChangeKey key) const { return everything_ || keys_.count(key) != 0; }
    bool any() const { return everything_ || !keys_.empty(); }
    bool holdsEverything() const { return everything_; }
    void clear();

  private:
    bool everything_ = true;
    std::unordered_set<ChangeKey> keys_;
};

}  // namespace qm
