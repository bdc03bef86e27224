/*
 * Moves a session between its file, its JSON form and memory: load() passes the bytes of
 * readSessionFile() through the bounded JSON reader to parse(), and save() writes what toJson()
 * builds. Changes in memory go through assign(), merge() or reset(), which normalise the preferred
 * user before they emit, so handlers see an address that fits the user list. parse() normalises as
 * well but emits nothing.
 */
#include "net/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/bounded_json.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace pt = boost::property_tree;

namespace {

std::string systemErrorText(int error) {
    return std::strerror(error);
}

std::string describePath(const boost::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// The file's bytes, never through a symbolic link and only from a regular file of bounded size.
std::string readSessionFile(const boost::filesystem::path& path) {
    // O_NONBLOCK keeps a planted fifo from blocking the open; a regular file ignores it.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        // Kept at once, because building the message below may change errno.
        const int error = errno;
        if (error == ENOENT) {
            throw std::runtime_error("Session file does not exist");
        }
        // With O_NOFOLLOW, open reports a link in the last path component as ELOOP.
        if (error == ELOOP) {
            throw std::runtime_error("Session file " + describePath(path) + " is a symbolic link");
        }
        throw std::runtime_error("Could not open session file " + describePath(path) + ": " +
                                 systemErrorText(error));
    }
    struct stat status {};
    // Asks the open descriptor rather than the path, so the checks hold for the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) {
        throw std::runtime_error("Could not read session file " + describePath(path) + ": " +
                                 systemErrorText(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("Session file " + describePath(path) + " is not a regular file");
    }
    // The limit itself is allowed: 1048576 bytes pass, 1048577 do not.
    if (static_cast<std::uintmax_t>(status.st_size) > Session::kMaxFileSize) {
        throw std::runtime_error("Session file " + describePath(path) + " is too large");
    }
    std::string bytes;
    // The result is an errno value, 0 on success; the limit is passed again because the size seen
    // by fstat is only a snapshot.
    const int error = readDescriptor(file.get(), Session::kMaxFileSize, bytes);
    // The file may have grown since fstat.
    if (error == EFBIG) {
        throw std::runtime_error("Session file " + describePath(path) + " is too large");
    }
    if (error != 0) {
        throw std::runtime_error("Could not read session file " + describePath(path) + ": " +
                                 systemErrorText(error));
    }
    return bytes;
}

}  // namespace

Session Session::parse(const pt::ptree& tree) {
    Session session;
    // A missing "id" throws here, before anything else is read.
    session.id = utf8ToWide(tree.get<std::string>("id"));
    if (const auto users = tree.get_child_optional("users")) {
        // The writer stores an empty list as an empty string value, which has no children.
        for (const auto& [key, user] : *users) {
            SessionUser entry;
            entry.email = utf8ToWide(user.get<std::string>("email"));
            entry.name = utf8ToWide(user.get<std::string>("name"));
            session.users.push_back(std::move(entry));
        }
    }
    // A missing member reads as empty, and normalising then picks the first user if there is one.
    session.preferredUser = utf8ToWide(tree.get<std::string>("preferredUser", std::string()));
    session.normalizePreferredUser();
    return session;
}

Session Session::load(const boost::filesystem::path& path) {
    return parse(readBoundedJson(readSessionFile(path)));
}

std::string Session::toJson() const {
    pt::ptree tree;
    tree.put("id", wideToUtf8(id));
    pt::ptree userList;
    for (const SessionUser& user : users) {
        pt::ptree entry;
        entry.put("email", wideToUtf8(user.email));
        entry.put("name", wideToUtf8(user.name));
        // Children with empty keys are what the property tree writes as a JSON array; a named key
        // would turn the list into an object.
        userList.push_back({std::string(), std::move(entry)});
    }
    tree.add_child("users", userList);
    tree.put("preferredUser", wideToUtf8(preferredUser));
    std::ostringstream out;
    pt::write_json(out, tree, true);
    return out.str();
}

bool Session::save(const boost::filesystem::path& path) const {
    try {
        // Owner-only: the id is a credential.
        writeFileAtomically(path, toJson(), S_IRUSR | S_IWUSR);
        return true;
    } catch (const std::exception& e) {
        // The texts name the path and the system's reason, never the session's content.
        logWarning(L"Could not save session file: " + utf8ToWide(e.what()));
        return false;
    }
}

void Session::assign(const Session& other) {
    // Assigning a session to itself copies nothing but still normalises and emits. The changed
    // event is left out of the copy, so the handlers of other are not taken over.
    if (&other != this) {
        users = other.users;
        id = other.id;
        preferredUser = other.preferredUser;
    }
    normalizePreferredUser();
    changed.emit(*this);
}

// Unlike assign(), this leaves preferredUser for normalising to judge: with "b" preferred, new
// users "a" and "b" keep "b", while "a" and "c" switch to "a".
void Session::merge(const Session& other) {
    if (&other != this) {
        id = other.id;
        users = other.users;
    }
    normalizePreferredUser();
    changed.emit(*this);
}

void Session::reset() {
    // The temporary has no users, so the preferred user ends up empty too.
    assign(Session());
}

void Session::normalizePreferredUser() {
    for (const SessionUser& user : users) {
        // An exact comparison: an address that differs only in case does not count as the same
        // user.
        if (user.email == preferredUser) {
            return;
        }
    }
    preferredUser = users.empty() ? std::wstring() : users.front().email;
}

}  // namespace qm
