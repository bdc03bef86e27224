// Session: the user's account session with the maker's server (its id, the users it knows and the
// preferred one), parsed from server answers, kept in the "session" file of the data folder and
// announced through its change event.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "net/session_user.h"
#include "sdk/src/common/util/event_slot.h"

namespace qm {

class Session {
  public:
    // A session file larger than this is refused before anything is read; real ones are a few
    // hundred bytes.
    static constexpr std::uintmax_t kMaxFileSize = 1024 * 1024;

    // Emitted with the session itself once after every assign, merge and reset.
    EventSlot<Session&> changed;
    std::vector<SessionUser> users;
    // A credential: never logged, never put into an error text.
    std::wstring id;
    // The e-mail address of one of the users, or empty when there are none.
    std::wstring preferredUser;

    // Reads a session object ("id" required; "users" optional, each with "email" and "name"
    // required; "preferredUser" optional). Throws the property tree's path error for a missing
    // required member.
    static Session parse(const boost::property_tree::ptree& tree);

    // Reads the session file at path. Throws std::runtime_error "Session file does not exist" when
    // nothing is there, a std::runtime_error naming the problem for a symbolic link, something that
    // is not a regular file, an oversized or unreadable file, and the JSON reader's error (a
    // std::runtime_error) for an empty or malformed file.
    static Session load(const boost::filesystem::path& path);

    // The session as the file holds it: "id", "users" (objects of "email" and "name"; an empty
    // string when there are none) and "preferredUser", pretty-printed.
    std::string toJson() const;

    // Writes the file: a new file readable and writable by its owner only, renamed into place, so
    // a crash never leaves a half-written session and a link planted at path is replaced, never
    // followed. A failure is logged (without the id) and returns false; it never throws.
    bool save(const boost::filesystem::path& path) const;

    // Takes id, users and preferred user of other (the handlers stay), normalises and emits.
    void assign(const Session& other);
    // Takes id and users of other, keeps this preferred user when it is still one of the users,
    // normalises and emits.
    void merge(const Session& other);
    // Empties the session and emits once.
    void reset();
    // Makes preferredUser one of the users' addresses: kept when some user has exactly that
    // address, else the first user's address, else empty.
    void normalizePreferredUser();
};

}  // namespace qm
