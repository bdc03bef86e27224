/*
 * Keeps one shared instance in a function-local static, made on request; handing it out and
 * dropping it take the same mutex. After a reset the next request makes a new, empty one.
 */
#include "sdk/src/common/util/modlet_factory.h"

#include <boost/make_shared.hpp>
#include <mutex>

namespace qm {

namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

boost::shared_ptr<ModletFactory>& factoryHolder() {
    static boost::shared_ptr<ModletFactory> holder;
    return holder;
}

}  // namespace

boost::shared_ptr<ModletFactory> ModletFactory::instance() {
    std::lock_guard lock(factoryMutex());
    auto& holder = factoryHolder();
    if (!holder) {
        holder = boost::make_shared<ModletFactory>();
    }
    return holder;
}

void ModletFactory::reset() {
    // Declared before the lock, so it is destroyed after the unlock: a last reference never dies
    // under the mutex.
    boost::shared_ptr<ModletFactory> dropped;
    std::lock_guard lock(factoryMutex());
    dropped.swap(factoryHolder());
}

}  // namespace qm
