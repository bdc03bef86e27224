/*
 * Vets a downloaded archive and its companion file, then keeps the zip open so that a bundle
 * version can be read out of it. The constructor settles what the other methods rely on: the trust
 * flag is set before the zip is opened, so a trusted file may still have no archive handle.
 * bundleVersion then answers 0 without looking further.
 */
#include "app/update_archive.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <boost/system/error_code.hpp>

#include "engine/remove_tree.h"
#include "engine/zip_archive.h"
#include "engine/zip_library.h"
#include "platform/linux/bundle_info.h"
#include "platform/linux/trusted_file.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// A failed removal is only logged, because the constructor leaves the archive untrusted whatever
// happens here.
void removeUntrusted(const boost::filesystem::path& path) {
    boost::system::error_code error;
    removeTree(path, error);
    if (error) {
        logWarning(L"Could not remove '" + utf8ToWide(path.string()) + L"': " + utf8ToWide(error.message()));
    }
}

// The archive over an open, checked file; null when it cannot be read.
ZipArchive openFromDescriptor(UniqueFd fd, const boost::filesystem::path& shown) {
    try {
        return openZipArchive(std::move(fd), shown);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

UpdateArchive::UpdateArchive(const InstallerLocations& locations) {
    std::wstring problem;
    // The descriptor that passed the check is the one handed to the zip reader below, so replacing
    // the file at this path in between does not change what is read.
    UniqueFd fd = openTrusted(AT_FDCWD, locations.update, TrustedKind::File, problem);
    if (fd && existsNoFollow(locations.updateMeta)) {
        // The validators decide whether the next run fetches the archive again at all.
        openTrusted(AT_FDCWD, locations.updateMeta, TrustedKind::File, problem);
    }
    if (!problem.empty()) {
        logWarning(L"Not using the downloaded installer: " + problem);
        removeUntrusted(locations.update);
        removeUntrusted(locations.updateMeta);
        return;
    }
    trusted_ = true;
    archive_ = openFromDescriptor(std::move(fd), locations.update);
}

std::int32_t UpdateArchive::bundleVersion() const {
    if (!archive_) {
        return 0;
    }
    const zip_int64_t count = zipLibrary().getNumEntries(archive_.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto entry = static_cast<zip_uint64_t>(index);
        const char* rawName = zipLibrary().getName(archive_.get(), entry, ZIP_FL_ENC_RAW);
        if (rawName == nullptr) {
            continue;
        }
        const std::string_view name(rawName);
        // In "A/Contents/Info.plist" the last slash is at 10, so the comparison starts at 11; a
        // name without a slash is compared whole.
        const std::size_t slash = name.rfind('/');
        if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) != "Info.plist") {
            continue;
        }
        zip_stat_t stat;
        zipLibrary().statInit(&stat);
        // libzip flags the fields it filled in valid, so the size is used only when present. The
        // cap comes before the buffer is allocated, which keeps a huge declared size from becoming
        // a huge allocation.
        if (zipLibrary().statIndex(archive_.get(), entry, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
            stat.size > kMaxInfoPlistSize) {
            return 0;
        }
        const ZipFile file(zipLibrary().fopenIndex(archive_.get(), entry, 0));
        if (!file) {
            return 0;
        }
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zipLibrary().fread(file.get(), bytes.data(), bytes.size());
        // Catches a short read as well as the -1 that libzip returns on an error.
        if (got != static_cast<zip_int64_t>(bytes.size())) {
            return 0;
        }
        return static_cast<std::int32_t>(BundleInfo::fromPlistText(utf8ToWide(bytes)).version);
    }
    return 0;
}

}  // namespace qm
