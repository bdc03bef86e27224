#include "platform/linux/no_follow_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace fs = boost::filesystem;

namespace {

// The components of a path made absolute and normalised; "." and empty ones vanish.
std::vector<std::string> componentsOf(const fs::path& path) {
    std::vector<std::string> components;
    for (const fs::path& element : fs::absolute(path).lexically_normal()) {
        const std::string text = element.string();
        if (!text.empty() && text != "." && text != "/") {
            components.push_back(text);
        }
    }
    return components;
}

fs::path pathOf(const fs::path& top, const std::vector<std::string>& components, std::size_t count) {
    fs::path path = top;
    for (std::size_t i = 0; i < count; ++i) {
        path /= components[i];
    }
    return path;
}

bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace

std::wstring WalkError::text() const {
    if (code.value() == ELOOP && code.category() == boost::system::system_category()) {
        return L"'" + utf8ToWide(at.string()) + L"' is a symbolic link";
    }
    return utf8ToWide(code.message());
}

UniqueFd openChildFolder(int parent, const std::string& name, std::optional<mode_t> createMode, int& error) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(parent, name.c_str(), flags));
    if (!fd && errno == ENOENT && createMode) {
        if (::mkdirat(parent, name.c_str(), *createMode) != 0 && errno != EEXIST) {
            error = errno;
            return {};
        }
        fd.reset(::openat(parent, name.c_str(), flags));
    }
    if (fd) {
        return fd;
    }
    error = errno;
    if (error == ENOTDIR || error == ELOOP) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        }
    }
    return {};
}

bool liesBelow(const fs::path& target, const fs::path& folder) {
    const std::vector<std::string> folderComponents = componentsOf(folder);
    const std::vector<std::string> targetComponents = componentsOf(target);
    return folderComponents.size() < targetComponents.size() && isPrefix(folderComponents, targetComponents);
}

fs::path trustedTopFor(const fs::path& target, const std::vector<fs::path>& tops) {
    const std::vector<std::string> targetComponents = componentsOf(target);
    const fs::path* best = nullptr;
    std::size_t bestDepth = 0;
    for (const fs::path& top : tops) {
        const std::vector<std::string> topComponents = componentsOf(top);
        if (topComponents.size() < targetComponents.size() && isPrefix(topComponents, targetComponents) &&
            (best == nullptr || topComponents.size() > bestDepth)) {
            best = &top;
            bestDepth = topComponents.size();
        }
    }
    if (best != nullptr) {
        return fs::path("/") / pathOf({}, componentsOf(*best), bestDepth);
    }
    return fs::path("/") /
           pathOf({}, targetComponents, targetComponents.empty() ? 0 : targetComponents.size() - 1);
}

std::optional<OpenParent> openParentBelow(const fs::path& top, const fs::path& target,
                                          std::optional<mode_t> createMode, WalkError& error) {
    error = WalkError{};
    const std::vector<std::string> topComponents = componentsOf(top);
    const std::vector<std::string> targetComponents = componentsOf(target);
    if (targetComponents.size() <= topComponents.size() || !isPrefix(topComponents, targetComponents)) {
        error = WalkError{boost::system::error_code(EINVAL, boost::system::system_category()), target};
        return std::nullopt;
    }
    const fs::path topPath = fs::path("/") / pathOf({}, topComponents, topComponents.size());

    UniqueFd folder(::open(topPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder && errno == ENOENT && createMode) {
        boost::system::error_code made;
        fs::create_directories(topPath, made);
        if (made) {
            error = WalkError{made, topPath};
            return std::nullopt;
        }
        folder.reset(::open(topPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder) {
        error = WalkError{boost::system::error_code(errno, boost::system::system_category()), topPath};
        return std::nullopt;
    }
    for (std::size_t i = topComponents.size(); i + 1 < targetComponents.size(); ++i) {
        int number = 0;
        UniqueFd next = openChildFolder(folder.get(), targetComponents[i], createMode, number);
        if (!next) {
            error = WalkError{boost::system::error_code(number, boost::system::system_category()),
                              fs::path("/") / pathOf({}, targetComponents, i + 1)};
            return std::nullopt;
        }
        folder = std::move(next);
    }
    return OpenParent{std::move(folder), targetComponents.back()};
}

std::optional<OpenParent> openParentFromTops(const fs::path& target, const std::vector<fs::path>& tops,
                                             std::optional<mode_t> createMode, WalkError& error) {
    return openParentBelow(trustedTopFor(target, tops), target, createMode, error);
}

}  // namespace qm
