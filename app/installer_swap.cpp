#include "app/installer_swap.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <string>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "engine/remove_tree.h"
#include "engine/zip_extraction.h"
#include "sdk/src/common/util/copy_recursive.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

namespace fs = boost::filesystem;
using boost::system::error_code;

std::wstring quoted(const fs::path& path) {
    return L"'" + utf8ToWide(path.string()) + L"'";
}

void logFileError(std::wstring_view what, const error_code& error) {
    logWarning(std::wstring(what) + L": " + utf8ToWide(error.message()));
}

void discardStaging(const InstallerLocations& locations) {
    error_code error;
    removeTree(locations.staging, error);
    if (error) {
        logFileError(L"Could not remove " + quoted(locations.staging), error);
    }
}

// A fresh empty staging folder that only this user can write to.
bool makeStagingFolder(const InstallerLocations& locations) {
    error_code error;
    removeTree(locations.staging, error);
    if (!error && ::mkdir(locations.staging.c_str(), 0755) != 0) {
        error.assign(errno, boost::system::generic_category());
    }
    if (error) {
        logFileError(L"Could not make the staging folder " + quoted(locations.staging), error);
        return false;
    }
    return true;
}

// Takes the write bit of group and others from everything below root (root included); links are
// left alone and never followed.
void restrictToOwnerWrite(const fs::path& root, error_code& error) {
    const auto restrict = [&error](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            error.assign(errno, boost::system::generic_category());
            return;
        }
        if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            ::chmod(path.c_str(), info.st_mode & 0755) != 0) {
            error.assign(errno, boost::system::generic_category());
        }
    };
    restrict(root);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        restrict(it->path());
    }
}

}  // namespace

void removeLeftover(const fs::path& path, std::wstring_view foundLine) {
    if (!existsNoFollow(path)) {
        return;
    }
    logInfo(foundLine);
    error_code error;
    removeTree(path, error);
    if (error) {
        logFileError(L"Could not remove " + quoted(path), error);
    }
}

bool stageArchive(const ZipArchive& archive, const InstallerLocations& locations) {
    if (!makeStagingFolder(locations)) {
        return false;
    }
    try {
        extractZipEntries(archive, locations.update, L"", locations.staging, false, ExtractedContent::Code);
        return true;
    } catch (const std::exception& e) {
        logWarning(L"The installer archive is damaged, not using it: " + utf8ToWide(e.what()));
    }
    discardStaging(locations);
    return false;
}

bool stageBundleCopy(const fs::path& source, const InstallerLocations& locations) {
    if (!makeStagingFolder(locations)) {
        return false;
    }
    error_code error;
    copyRecursive(source, locations.staging, error, false);
    if (error) {
        logFileError(L"Could not copy " + quoted(source) + L" to " + quoted(locations.staging), error);
    } else {
        restrictToOwnerWrite(locations.staging, error);
        if (error) {
            logFileError(L"Could not restrict the modes of " + quoted(locations.staging), error);
        }
    }
    if (!error) {
        return true;
    }
    discardStaging(locations);
    return false;
}

bool putStagedCopyInPlace(const InstallerLocations& locations, const std::optional<fs::path>& current) {
    error_code error;
    if (current) {
        logInfo(L"Moving old version aside...");
        removeTree(locations.old, error);
        if (!error) {
            fs::rename(*current, locations.old, error);
        }
        if (error) {
            logFileError(L"Could not move " + quoted(*current) + L" to " + quoted(locations.old), error);
            discardStaging(locations);
            return false;
        }
    }
    // The copy was made complete beforehand, in the staging folder; putting it in place is a rename.
    logInfo(L"Copying new version...");
    fs::rename(locations.staging, locations.installed, error);
    if (!error) {
        return true;
    }
    logFileError(L"Could not move " + quoted(locations.staging) + L" to " + quoted(locations.installed),
                 error);
    if (current) {
        fs::rename(locations.old, *current, error);
        if (error) {
            logFileError(L"Could not put " + quoted(*current) + L" back", error);
        }
    }
    discardStaging(locations);
    return false;
}

}  // namespace qm
