// SessionUser: one account known to the account session, identified within it by its e-mail address.
#pragma once

#include <string>

namespace qm {

struct SessionUser {
    std::wstring name;
    std::wstring email;

    friend bool operator==(const SessionUser&, const SessionUser&) = default;
};

}  // namespace qm
