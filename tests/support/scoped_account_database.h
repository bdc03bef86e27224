// ScopedAccountDatabase: the accounts and groups of a test in place of the system's, for the rule that
// trusts a folder its group may write, while the object lives.
#pragma once

#include "platform/linux/private_group.h"

namespace qm::test {

class ScopedAccountDatabase {
  public:
    explicit ScopedAccountDatabase(AccountDatabase database) { setAccountDatabase(std::move(database)); }
    ~ScopedAccountDatabase() { setAccountDatabase({}); }
    ScopedAccountDatabase(const ScopedAccountDatabase&) = delete;
    ScopedAccountDatabase& operator=(const ScopedAccountDatabase&) = delete;
};

}  // namespace qm::test
