#include "engine/extraction_target.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <system_error>

#include "platform/linux/no_follow_walk.h"
#include "platform/linux/posix/made_folder.h"

namespace qm {

namespace {

[[noreturn]] void throwFilesystemError(const char* what, const boost::filesystem::path& path, int error) {
    throw boost::filesystem::filesystem_error(
        what, path, boost::system::error_code(error, boost::system::system_category()));
}

[[noreturn]] void throwSystemError(int error) {
    throw std::system_error(error, std::generic_category());
}

bool isSymlinkAt(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// "a/b/." and "a/b/" name the folder a/b; the descriptor walk needs its last real component.
boost::filesystem::path withoutTrailingDots(boost::filesystem::path path) {
    path = path.lexically_normal();
    while (path.has_parent_path() && (path.filename() == "." || path.filename().empty())) {
        path = path.parent_path();
    }
    return path;
}

}  // namespace

ExtractionTarget::ExtractionTarget(boost::filesystem::path destination, mode_t folderMode,
                                   boost::filesystem::path top)
    : destination_(withoutTrailingDots(std::move(destination))),
      folderMode_(folderMode),
      top_(std::move(top)) {}

ExtractionTarget::ExtractionTarget(boost::filesystem::path destination, mode_t folderMode, int folder)
    : destination_(withoutTrailingDots(std::move(destination))),
      folderMode_(folderMode),
      held_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {
    if (!held_) {
        throwFilesystemError("Could not open directory", destination_, errno);
    }
}

UniqueFd ExtractionTarget::openDestinationParent() const {
    // The folders above the top are the caller's choice (a configured plug-in folder may well be
    // a link); from the top down nothing is reached through a link.
    const boost::filesystem::path top = top_.empty() ? trustedTopFor(destination_, {}) : top_;
    WalkError error;
    std::optional<OpenParent> parent = openParentBelow(top, destination_, folderMode_, error);
    if (!parent) {
        if (error.code.value() == ELOOP) {
            throwFilesystemError("Refusing to extract through a symbolic link", error.at, ELOOP);
        }
        throwFilesystemError("Could not open directory", error.at, error.code.value());
    }
    return std::move(parent->folder);
}

int ExtractionTarget::openDestination() {
    if (chain_.empty() && held_) {
        chain_.push_back(OpenFolder{destination_.filename().string(), std::move(held_)});
    }
    if (chain_.empty()) {
        const UniqueFd parent = openDestinationParent();
        const std::string name = destination_.filename().string();
        int error = 0;
        UniqueFd fd = makeFolderAt(parent.get(), name, folderMode_, error);
        if (!fd && error != EEXIST) {
            throwFilesystemError("Could not create directory", destination_, error);
        }
        if (!fd) {
            // What stands there, or took the name meanwhile: a folder of ours gets the mode of the place.
            fd.reset(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            error = errno;
        }
        if (!fd) {
            if (isSymlinkAt(parent.get(), name)) {
                throwFilesystemError("Refusing to extract into a symbolic link", destination_, ELOOP);
            }
            throwFilesystemError("Could not open directory", destination_, error);
        }
        if (!givePlaceMode(fd.get(), folderMode_, error)) {
            throwFilesystemError("Could not set permissions", destination_, error);
        }
        chain_.push_back(OpenFolder{name, std::move(fd)});
    }
    return chain_.front().fd.get();
}

std::optional<ExtractionTarget::Place> ExtractionTarget::place(const RelativeComponents& components) {
    if (components.empty()) {
        // Nothing is written in the destination's place: an entry named like it is never its content.
        throwFilesystemError("Refusing to write over the destination", destination_, EISDIR);
    }
    openDestination();
    const std::size_t folderDepth = components.size() - 1;

    // Entries of one folder follow each other in an archive: keep the folders they share.
    std::size_t kept = 1;
    while (kept < chain_.size() && kept - 1 < folderDepth && chain_[kept].name == components[kept - 1]) {
        ++kept;
    }
    chain_.erase(chain_.begin() + static_cast<std::ptrdiff_t>(kept), chain_.end());

    const auto fail = [&](int error, std::size_t depth) -> std::optional<Place> {
        if (error == ELOOP) {
            return std::nullopt;
        }
        boost::filesystem::path path = destination_;
        for (std::size_t j = 0; j < depth; ++j) {
            path /= components[j];
        }
        throwFilesystemError(error == ENOTDIR ? "Could not create directory" : "Could not open directory",
                             path, error);
    };
    // Folders closed to keep the count of descriptors down are walked again, never made anew. Only
    // the destination and a run of the deepest folders hold a descriptor, so when the last shared
    // folder has none, the walk starts again from the destination.
    while (!chain_.back().fd) {
        chain_.pop_back();
    }
    for (std::size_t i = chain_.size() - 1; i < folderDepth; ++i) {
        int error = 0;
        const std::optional<mode_t> mode = i + 1 < kept ? std::nullopt : std::optional<mode_t>(folderMode_);
        UniqueFd fd = openChildFolder(chain_.back().fd.get(), components[i], mode, error);
        if (!fd) {
            return fail(error, i + 1);
        }
        chain_.push_back(OpenFolder{components[i], std::move(fd)});
        closeFarFolders();
    }
    return Place{chain_.back().fd.get(), components.back(),
                 RelativeComponents(components.begin(), components.end() - 1)};
}

void ExtractionTarget::closeFarFolders() {
    // However deep the archive goes, only the destination and the last few folders stay open.
    if (chain_.size() > kOpenFolders + 1) {
        chain_[chain_.size() - kOpenFolders - 1].fd.reset();
    }
}

UniqueFd ExtractionTarget::createFile(const Place& place) const {
    const char* name = place.name.c_str();
    // A fresh file every time: truncating an existing one would keep every other name and every
    // descriptor that someone else holds on it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        UniqueFd fd(::openat(place.folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) {
            return fd;
        }
        if (errno != EEXIST) {
            throwSystemError(errno);
        }
        struct stat st {};
        if (::fstatat(place.folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            throwSystemError(EISDIR);
        }
        if (::unlinkat(place.folder, name, 0) != 0 && errno != ENOENT) {
            throwSystemError(errno);
        }
    }
    throwSystemError(EEXIST);
}

void ExtractionTarget::discardFile(const Place& place) const noexcept {
    ::unlinkat(place.folder, place.name.c_str(), 0);
}

std::optional<std::string> ExtractionTarget::readLink(const RelativeComponents& components) const {
    // Folder by folder, never through a link: a long way is no limit, and no link on it is followed.
    UniqueFd folder;
    int at = chain_.front().fd.get();
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        folder.reset(::openat(at, components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) {
            return std::nullopt;
        }
        at = folder.get();
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(at, components.back().c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<LinkRefusal> ExtractionTarget::createLink(const Place& place, const std::string& text) const {
    const LinkReader reader = [this](const RelativeComponents& components) { return readLink(components); };
    if (const std::optional<LinkRefusal> refusal = linkRefusal(place.folderPath, text, reader)) {
        return refusal;
    }
    if (::symlinkat(text.c_str(), place.folder, place.name.c_str()) != 0) {
        throwFilesystemError("Could not create symbolic link", fullPath(place), errno);
    }
    return std::nullopt;
}

void ExtractionTarget::removeMeta(const Place& place) const {
    const std::string meta = place.name + ".meta";
    if (::unlinkat(place.folder, meta.c_str(), 0) != 0 && errno != ENOENT) {
        const int error = errno;
        throwFilesystemError("Could not remove file", fullPath(place).string() + ".meta", error);
    }
}

boost::filesystem::path ExtractionTarget::fullPath(const Place& place) const {
    boost::filesystem::path path = destination_;
    for (const std::string& component : place.folderPath) {
        path /= component;
    }
    return path / place.name;
}

}  // namespace qm
