// ExtractionTarget: the folder an archive is unpacked into, reached only through descriptors. The
// way from a trusted top down to the folder, the folder itself and every folder and file below it are
// opened relative to their parent's descriptor, one component at a time, never through a symbolic
// link.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/link_target_check.h"
#include "platform/linux/posix/unique_fd.h"

namespace qm {

class ExtractionTarget {
  public:
    // Where one entry lands: a name inside an open folder.
    struct Place {
        int folder = -1;                // descriptor owned by the target; valid until the next place()
        std::string name;               // one component
        RelativeComponents folderPath;  // the folder below the destination (empty: the destination)
    };

    // Nothing is created or opened until the first place() call. Folders made below the
    // destination, and the destination itself, get folderMode exactly, whatever the umask. The folders
    // from `top` (empty: the destination's parent) down to the destination's parent are reached
    // without following links and made with folderMode too when missing; those above `top` are the
    // caller's choice.
    ExtractionTarget(boost::filesystem::path destination, mode_t folderMode,
                     boost::filesystem::path top = {});
    // The same with the destination itself already open: everything is written through a copy of the
    // descriptor `folder`, which is never reached by name; `destination` is only the path that
    // messages name.
    ExtractionTarget(boost::filesystem::path destination, mode_t folderMode, int folder);

    ExtractionTarget(const ExtractionTarget&) = delete;
    ExtractionTarget& operator=(const ExtractionTarget&) = delete;

    // Opens the folders down to the entry at `components` below the destination (never empty: nothing
    // takes the destination's own place), creating missing ones. Only the destination and the last
    // few folders stay open, however deep the entries go. Nothing when the way passes a symbolic link.
    // Throws boost::filesystem::filesystem_error when a folder cannot be created or opened, also
    // when the destination or a folder between the top and it is a symbolic link.
    std::optional<Place> place(const RelativeComponents& components);

    // Creates the file at the place for writing with mode 0600. Something other than a folder that
    // is already there (a file, a link) is removed first, so nothing is written through a link or
    // into another name of an existing file. Throws std::system_error (generic category).
    UniqueFd createFile(const Place& place) const;

    // Removes the file at the place; used for a file whose writing failed. Errors are ignored.
    void discardFile(const Place& place) const noexcept;

    // Creates a symbolic link at the place when its target stays inside the destination (linkRefusal);
    // otherwise creates nothing and says why. Throws boost::filesystem::filesystem_error when the link
    // cannot be made, also when anything already exists there.
    std::optional<LinkRefusal> createLink(const Place& place, const std::string& text) const;

    // Removes the place's name + ".meta" when it exists. Throws boost::filesystem::filesystem_error.
    void removeMeta(const Place& place) const;

    // The full path of a place, for messages.
    boost::filesystem::path fullPath(const Place& place) const;

    const boost::filesystem::path& destination() const { return destination_; }

  private:
    struct OpenFolder {
        std::string name;
        UniqueFd fd;
    };

    // Folders kept open below the destination: the deepest ones, which the next entries share.
    static constexpr std::size_t kOpenFolders = 16;

    int openDestination();
    void closeFarFolders();
    UniqueFd openDestinationParent() const;
    std::optional<std::string> readLink(const RelativeComponents& components) const;

    boost::filesystem::path destination_;
    mode_t folderMode_;
    boost::filesystem::path top_;
    // The destination when the caller opened it; held only until the chain takes it.
    UniqueFd held_;
    // The destination, then the folders of the last place, outermost first; only the destination and
    // the last kOpenFolders hold a descriptor.
    std::vector<OpenFolder> chain_;
};

}  // namespace qm
