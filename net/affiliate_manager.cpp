#include "net/affiliate_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/linux/posix/read_descriptor.h"
#include "platform/linux/posix/unique_fd.h"
#include "sdk/src/common/util/atomic_file_writer.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/stream_io.h"
#include "sdk/src/common/util/string_utils.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// The record's count and at most kMaxCodeBytes behind it; bytes after the record are ignored
// anyway, so reading stops there.
constexpr std::size_t kMaxReadBytes = 4 + AffiliateManager::kMaxCodeBytes;

std::string readAffiliateFile(const boost::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        throw std::runtime_error("cannot open '" + path.string() + "': " + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw std::runtime_error("cannot read '" + path.string() + "': " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw std::runtime_error("'" + path.string() + "' is not a regular file");
    }
    // Only the first kMaxReadBytes matter; what follows them is ignored.
    std::string bytes;
    const int error = readDescriptor(file.get(), kMaxReadBytes, bytes);
    if (error != 0 && error != EFBIG) {
        throw std::runtime_error("cannot read '" + path.string() + "': " + std::strerror(error));
    }
    return bytes;
}

}  // namespace

AffiliateManager::AffiliateManager(boost::filesystem::path file) : file_(std::move(file)) {}

boost::filesystem::path AffiliateManager::filePath() const {
    return file_ ? *file_ : affiliateFilePath(Paths::get());
}

void AffiliateManager::init(const std::vector<std::wstring>& arguments) {
    for (const std::wstring& argument : arguments) {
        if (startsWith(argument, L"(") && endsWith(argument, L")")) {
            code = argument.substr(1, argument.size() - 2);
            save();
            return;
        }
    }
    // A link counts as something being there: it is loaded (and refused), never replaced.
    if (boost::filesystem::exists(boost::filesystem::symlink_status(filePath()))) {
        load();
        return;
    }
    code.clear();
    save();
}

void AffiliateManager::load() {
    try {
        std::istringstream in(readAffiliateFile(filePath()));
        in.exceptions(std::ios::failbit | std::ios::badbit);
        code = readStringRecord(in, kMaxCodeBytes);
    } catch (const std::exception& e) {
        logWarning(L"Could not load affiliate file: " + utf8ToWide(e.what()));
        code.clear();
    }
}

void AffiliateManager::save() {
    try {
        std::ostringstream out;
        writeStringRecord(code, out);
        // Shared by the user's process and the elevated one, like every data file.
        writeFileAtomically(filePath(), out.str(), S_IRWXU | S_IRWXG | S_IRWXO);
    } catch (const std::exception& e) {
        logWarning(L"Could not save affiliate file: " + utf8ToWide(e.what()));
    }
}

}  // namespace qm
