/*
 * Connects a close-on-exec Unix stream socket to a filesystem path, or gives back an empty
 * descriptor.
 */
#include "tests/support/raw_socket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace qm::test {

UniqueFd rawConnect(const boost::filesystem::path& path) {
    sockaddr_un address{};
    // An equal length is refused too, leaving room for the terminating zero.
    if (path.native().size() >= sizeof address.sun_path)
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size());
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    return fd;
}

}  // namespace qm::test
