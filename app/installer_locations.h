// InstallerLocations: the self-updater's files in one data folder: the installed copy under its name
// and its legacy name, the copy moved aside, the staging folder and the downloaded archive.
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

namespace qm {

struct Paths;

struct InstallerLocations {
    // Below paths.dataFolder.
    explicit InstallerLocations(const Paths& paths);

    boost::filesystem::path installed;   // "Quillmarsh Installer.app": where new copies always go
    boost::filesystem::path legacy;      // "quillMarsh Installer.app": what older versions wrote
    boost::filesystem::path old;         // "installer.old": the replaced copy until the next start
    boost::filesystem::path staging;     // "installer.staging": a new copy until it is complete
    boost::filesystem::path update;      // "installer.update": the downloaded installer archive
    boost::filesystem::path updateMeta;  // "installer.update.meta": the download's validators

    // The installed copy that is there: `installed` when anything exists at it, else `legacy` when
    // anything exists there, else nothing. Links are not followed: a link counts as something. The
    // two names are two paths on a case-sensitive file system and one on a case-insensitive one.
    std::optional<boost::filesystem::path> findInstalledCopy() const;
};

// True when anything (a link included) exists at path. Never throws.
bool existsNoFollow(const boost::filesystem::path& path) noexcept;

}  // namespace qm
