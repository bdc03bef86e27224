/*
 * Builds a throwaway root folder and points the process's environment at it, so that rooted paths
 * and HOME resolve inside it. The constructor saves both old values before changing anything, and
 * the destructor puts them back.
 */
#include "tests/support/sandbox_root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <system_error>

#include "sdk/src/common/util/root_prefix.h"

namespace qm::test {
namespace fs = boost::filesystem;

namespace {

// An empty optional means the variable was unset, which restoreEnvironment tells apart from set
// but empty.
std::optional<std::string> getEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

std::string accountHome() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[16384];
    // getpwuid_r also returns 0 when the user has no entry, leaving `found` null. pw_dir points
    // into `buffer`, so it is returned as a copied string.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/home/user";
}

}  // namespace

SandboxRoot::SandboxRoot()
    : folder_("qm-root-"), oldRoot_(getEnvironment(kRootPrefixVariable)), oldHome_(getEnvironment("HOME")) {
    folder_.makeFolder("tmp", 01777);
    home_ = root() / accountHome();
    // Done before the first setenv: a throwing constructor gets no destructor call, so changed
    // variables would stay changed.
    boost::system::error_code error;
    fs::create_directories(home_, error);
    if (error)
        throw std::system_error(error.value(), std::generic_category(), "create " + home_.string());
    ::setenv(kRootPrefixVariable, root().c_str(), 1);
    ::setenv("HOME", home_.c_str(), 1);
}

SandboxRoot::~SandboxRoot() {
    restoreEnvironment(kRootPrefixVariable, oldRoot_);
    restoreEnvironment("HOME", oldHome_);
}

fs::path SandboxRoot::dataFolder() const {
    return root() / "Library/Application Support/Quillmarsh";
}

const SandboxRoot& processSandboxRoot() {
    static const SandboxRoot sandbox;
    return sandbox;
}

}  // namespace qm::test
