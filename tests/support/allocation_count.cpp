#include "tests/support/allocation_count.h"

#include <atomic>
#include <cstddef>

// The sanitizers' allocators call these hooks on every allocation; without a sanitizer the symbol is
// missing and stays null.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace qm::test {

namespace {

std::atomic<std::uint64_t> allocated{0};

void countAllocation(const volatile void*, std::size_t size) {
    allocated.fetch_add(size, std::memory_order_relaxed);
}

void ignoreFree(const volatile void*) {}

// Installed once for the process: hooks cannot be removed.
bool installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    return installed;
}

}  // namespace

AllocationCount::AllocationCount() : start_((installHooks(), allocated.load())) {}

bool AllocationCount::counted() {
    return installHooks();
}

std::uint64_t AllocationCount::bytes() const {
    return allocated.load() - start_;
}

}  // namespace qm::test
