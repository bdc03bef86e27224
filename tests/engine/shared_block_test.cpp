#include "engine/shared_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/shared_list.h"
#include "engine/shared_text.h"

namespace qm {
namespace {

// Counts the items alive, so that a lost or repeated destruction shows.
struct Counted {
    static inline int alive = 0;
    // The move that throws, counting down to it; none when negative.
    static inline int movesBeforeThrow = -1;

    explicit Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted(Counted&& other) : value(other.value) {
        if (movesBeforeThrow == 0) {
            throw std::runtime_error("move");
        }
        --movesBeforeThrow;
        ++alive;
    }
    ~Counted() { --alive; }

    int value;
};

std::vector<Counted> counted(std::initializer_list<int> values) {
    std::vector<Counted> items;
    for (const int v : values) {
        items.emplace_back(v);
    }
    return items;
}

std::vector<int> values(const SharedList<Counted>& list) {
    std::vector<int> out;
    for (const Counted& item : list) {
        out.push_back(item.value);
    }
    return out;
}

TEST(SharedBlockTest, ItemsLiveUntilTheLastReferenceGoesWhateverIsCopiedMovedOrAssigned) {
    {
        SharedList<Counted> list(counted({1, 2, 3}));
        ASSERT_EQ(Counted::alive, 3);
        SharedList<Counted> copy = list;
        SharedList<Counted> moved = std::move(copy);
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(copy.begin(), copy.end());
        EXPECT_EQ(moved.begin(), list.begin());

        SharedList<Counted> other(counted({4}));
        other = list;  // drops the only reference to {4}
        EXPECT_EQ(Counted::alive, 3);
        auto& self = other;
        other = self;
        other = std::move(self);
        EXPECT_EQ(values(other), (std::vector<int>{1, 2, 3}));

        list = SharedList<Counted>();
        moved = std::move(list);
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(Counted::alive, 3);  // still held by other
        EXPECT_EQ(values(other), (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(Counted::alive, 0);

    // So is a head that holds memory of its own.
    std::vector<Counted> more = counted({5, 6});
    Counted::movesBeforeThrow = 1;
    using Block = SharedBlock<std::string, Counted>;
    EXPECT_THROW(Block(std::string(100, 'h'), more), std::runtime_error);
    Counted::movesBeforeThrow = -1;
    EXPECT_EQ(Counted::alive, 2);
}

TEST(SharedBlockTest, AnItemThatFailsToMoveInLeavesNothingBehind) {
    std::vector<Counted> items = counted({1, 2, 3, 4});
    Counted::movesBeforeThrow = 2;
    EXPECT_THROW(SharedList<Counted>{std::move(items)}, std::runtime_error);
    Counted::movesBeforeThrow = -1;
    // The list took the items and the two moved into its block before the failure are gone too; the
    // block's storage is freed (the leak check sees that).
    EXPECT_EQ(Counted::alive, 0);
}

TEST(SharedBlockTest, TextsCopiedMovedAndAssignedKeepTheirCharacters) {
    SharedText text(std::wstring(40, L'x'));
    SharedText copy = text;
    SharedText moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(&moved.str(), &text.str());
    auto& self = moved;
    moved = self;
    moved = std::move(self);
    EXPECT_EQ(moved.str(), std::wstring(40, L'x'));
    text = SharedText(L"other");
    EXPECT_EQ(text.str(), L"other");
    EXPECT_EQ(moved.str(), std::wstring(40, L'x'));
    static_assert(sizeof(SharedText) == sizeof(void*) && sizeof(SharedList<SharedText>) == sizeof(void*));
}

// Threads copy and drop references to one block while its owner drops its own: the items are freed
// once, after the last reference, and read intact until then.
TEST(SharedBlockTest, ThreadsCopyingOneListFreeItOnceAfterTheLast) {
    for (int round = 0; round < 20; ++round) {
        auto list = std::make_unique<SharedList<Counted>>(counted({7, 8}));
        std::atomic<int> started = 0;
        std::atomic<bool> intact = true;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([held = *list, &started, &intact] {
                ++started;
                for (int i = 0; i < 2000; ++i) {
                    const SharedList<Counted> copy = held;
                    SharedList<Counted> again = copy;
                    if (again.size() != 2 || again[1].value != 8) {
                        intact = false;
                    }
                }
            });
        }
        while (started < 4) {
            std::this_thread::yield();
        }
        list.reset();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_TRUE(intact);
        ASSERT_EQ(Counted::alive, 0) << "round " << round;
    }
}

TEST(SharedBlockTest, ThreadsCopyingOneTextFreeItOnceAfterTheLast) {
    auto text = std::make_unique<SharedText>(std::wstring(30, L'q'));
    std::vector<std::thread> threads;
    std::atomic<bool> intact = true;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([held = *text, &intact] {
            for (int i = 0; i < 2000; ++i) {
                const SharedText copy = held;
                if (copy.str().size() != 30) {
                    intact = false;
                }
            }
        });
    }
    text.reset();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(intact);
}

}  // namespace
}  // namespace qm
