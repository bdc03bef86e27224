#include "engine/package_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/zip_archive.h"
#include "engine/zip_entry_name.h"
#include "engine/zip_entry_reader.h"
#include "engine/zip_library.h"
#include "platform/linux/no_follow_walk.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::size_t kChunkSize = 256 * 1024;

std::wstring packageText(const boost::filesystem::path& package) {
    return L"The package '" + utf8ToWide(package.string()) + L"'";
}

PackageProblem damaged(const boost::filesystem::path& package, const std::wstring& detail) {
    return {PackageProblem::Kind::Damaged, Error(packageText(package) + L" is damaged: " + detail)};
}

}  // namespace

std::optional<PackageProblem> packageProblem(const boost::filesystem::path& package,
                                             std::wstring_view prefix) {
    const UniqueFd fd(::open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd && (errno == EACCES || errno == EPERM)) {
        return std::nullopt;
    }
    return packageProblem(fd.get(), package, prefix);
}

std::optional<PackageProblem> packageProblem(int package, const boost::filesystem::path& shown,
                                             std::wstring_view prefix) {
    // The archive reads with pread through a descriptor of its own: the caller's stays open.
    UniqueFd fd(package < 0 ? -1 : ::fcntl(package, F_DUPFD_CLOEXEC, 0));
    ZipArchive archive;
    try {
        archive = openZipArchive(std::move(fd), shown);
    } catch (const std::runtime_error& e) {
        return damaged(shown, utf8ToWide(e.what()));
    }
    const ZipLibrary& zip = zipLibrary();
    const std::string prefixBytes = wideToUtf8(prefix);
    ZipEntryReader reader;
    std::vector<char> buffer(kChunkSize);
    bool anyUnpacked = false;
    const zip_int64_t count = zip.getNumEntries(archive.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entry = static_cast<zip_uint64_t>(index);
        const char* rawName = zip.getName(archive.get(), entry, ZIP_FL_ENC_RAW);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (rawName == nullptr ||
            zip.fileGetExternalAttributes(archive.get(), entry, 0, &system, &attributes) != 0) {
            return damaged(shown, L"an entry name cannot be read");
        }
        // What the unpacking skips is neither read there nor here.
        if (!placeEntry(entryPath(rawName, system), attributes, prefixBytes).components) {
            continue;
        }
        anyUnpacked = true;
        const std::wstring name = utf8ToWide(rawName);
        if (!reader.open(archive.get(), entry)) {
            if (!reader.unsupportedReason().empty()) {
                return PackageProblem{PackageProblem::Kind::Unsupported,
                                      Error(packageText(shown) + L" cannot be unpacked: the entry '" + name +
                                            L"' " + utf8ToWide(reader.unsupportedReason()))};
            }
            return damaged(shown, L"the entry '" + name + L"' cannot be read");
        }
        // The reader checks the checksum when the end of the data is read.
        zip_int64_t got = 1;
        while (got > 0) {
            got = reader.read(buffer.data(), buffer.size());
        }
        if (got < 0) {
            return damaged(shown, L"the entry '" + name + L"' cannot be read");
        }
    }
    if (!anyUnpacked) {
        return PackageProblem{
            PackageProblem::Kind::Lacking,
            Error(prefix.empty() ? packageText(shown) + L" holds no files"
                                 : packageText(shown) + L" does not hold '" + std::wstring(prefix) +
                                       L"': no file in it lies under '" + std::wstring(prefix) + L"/'")};
    }
    return std::nullopt;
}

CheckedPackage checkPackage(const FileFuture& future, std::wstring_view prefix) {
    const boost::filesystem::path package = future.localPath();
    CachedFile opened = future.openFile();
    if (!opened.fd) {
        return {{}, Error(L"The package cannot be used: " + opened.problem)};
    }
    if (std::optional<PackageProblem> problem = packageProblem(opened.fd.get(), package, prefix)) {
        if (problem->kind == PackageProblem::Kind::Damaged) {
            discardCachedPackage(package);
        }
        return {{}, std::move(problem->error)};
    }
    return {std::move(opened.fd), std::nullopt};
}

void discardCachedPackage(const boost::filesystem::path& package) {
    WalkError walkError;
    const std::optional<OpenParent> cache =
        openParentFromTops(package, {Paths::get().dataFolder}, std::nullopt, walkError);
    if (!cache) {
        logWarning(L"Could not remove '" + utf8ToWide(package.string()) + L"': " + walkError.text());
        return;
    }
    for (const std::string& name : {cache->name, cache->name + ".meta"}) {
        if (::unlinkat(cache->folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            const int number = errno;
            logWarning(L"Could not remove '" + utf8ToWide((package.parent_path() / name).string()) + L"': " +
                       utf8ToWide(std::strerror(number)));
        }
    }
    logInfo(L"Removed the package '" + utf8ToWide(package.string()) +
            L"' from the cache: the next run downloads it afresh");
}

}  // namespace qm
