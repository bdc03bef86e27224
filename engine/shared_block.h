// SharedBlock: a reference to one immutable heap block that holds its own reference count, a head
// value and any number of items after it. SharedText and SharedList build on it so that a copy of
// either is one pointer, not shared_ptr's two, and the count lives in the same allocation as what it
// counts. Copies may be made and dropped on any thread, as shared_ptr's may.
#pragma once

#include <sys/single_threaded.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>

namespace qm {

template <typename Head, typename Item = std::byte>
class SharedBlock {
  public:
    // Holds no block.
    SharedBlock() noexcept = default;

    // A new block holding head and the items, moved in.
    SharedBlock(Head head, std::span<Item> items) {
        static_assert(alignof(Node) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                      alignof(Item) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (items.size() > std::uint32_t(-1)) {
            throw std::bad_array_new_length();
        }
        std::unique_ptr<void, FreeStorage> storage(
            ::operator new(kItemsOffset + items.size() * sizeof(Item)));
        Node* node = std::construct_at(static_cast<Node*>(storage.get()),
                                       static_cast<std::uint32_t>(items.size()), std::move(head));
        try {
            std::uninitialized_move(items.begin(), items.end(), itemsOf(node));
        } catch (...) {
            std::destroy_at(node);
            throw;
        }
        node_ = node;
        storage.release();
    }

    SharedBlock(const SharedBlock& other) noexcept : node_(other.node_) {
        if (node_ != nullptr) {
            // A new reference comes from one already held, which keeps the block alive meanwhile.
            add(1);
        }
    }
    SharedBlock(SharedBlock&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    SharedBlock& operator=(SharedBlock other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }
    ~SharedBlock() {
        if (node_ != nullptr && add(-1) == 0) {
            std::destroy_n(itemsOf(node_), node_->count);
            std::destroy_at(node_);
            ::operator delete(node_);
        }
    }

    explicit operator bool() const noexcept { return node_ != nullptr; }
    // The head; only when a block is held.
    const Head& head() const noexcept { return node_->head; }
    const Item* items() const noexcept { return node_ != nullptr ? itemsOf(node_) : nullptr; }
    std::size_t size() const noexcept { return node_ != nullptr ? node_->count : 0; }
    // Whether both refer to the same block, or both to none.
    bool sameBlock(const SharedBlock& other) const noexcept { return node_ == other.node_; }

  private:
    struct Node {
        Node(std::uint32_t itemCount, Head&& value) : count(itemCount), head(std::move(value)) {}

        std::atomic<std::uint32_t> references{1};
        const std::uint32_t count;
        [[no_unique_address]] const Head head;
    };
    struct FreeStorage {
        void operator()(void* storage) const noexcept { ::operator delete(storage); }
    };
    static constexpr std::size_t kItemsOffset =
        (sizeof(Node) + alignof(Item) - 1) / alignof(Item) * alignof(Item);

    // Adds to the count, giving the new count. A process with one thread needs no locked
    // instruction, and copies are made by the thousand while a catalogue is read; once a second
    // thread starts, the count is changed atomically, and the last reference's owner sees every
    // other owner's use of the block before it frees it.
    std::uint32_t add(std::int32_t by) const noexcept {
        // Unsigned arithmetic wraps, so adding the two's complement of 1 takes 1 away.
        const auto change = static_cast<std::uint32_t>(by);
        std::atomic<std::uint32_t>& references = node_->references;
        if (__libc_single_threaded) {
            const std::uint32_t count = references.load(std::memory_order_relaxed) + change;
            references.store(count, std::memory_order_relaxed);
            return count;
        }
        return references.fetch_add(change, std::memory_order_acq_rel) + change;
    }

    static Item* itemsOf(Node* node) noexcept {
        return reinterpret_cast<Item*>(reinterpret_cast<std::byte*>(node) + kItemsOffset);
    }

    Node* node_ = nullptr;
};

}  // namespace qm
