// EventTokenProvider: the owner token an object passes when it connects handlers to an EventSlot.
// The token dies with the provider, and with it every handler bound to it.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

namespace qm {

class EventTokenProvider {
  public:
    EventTokenProvider() = default;
    // A copy is a different owner: it makes its own token when first asked.
    EventTokenProvider(EventTokenProvider const&) noexcept {}
    EventTokenProvider& operator=(EventTokenProvider const&) noexcept { return *this; }
    ~EventTokenProvider() = default;

    // Made on the first call; only the thread that owns the provider calls this.
    boost::shared_ptr<void const> eventToken() const {
        if (!token_) {
            token_ = boost::make_shared<int const>(0);
        }
        return token_;
    }

  private:
    mutable boost::shared_ptr<void const> token_;
};

}  // namespace qm
