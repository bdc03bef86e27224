// StagedFolder: a fresh folder beside an installed one into which its replacement is unpacked, so
// that the installed copy is swapped for the new one only once that is whole, and stays as it was
// when anything fails before.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// Whether an entry name is one a staged folder or a copy set aside takes beside an installed one
// (".<name>.staging-<hex>", ".<name>.aside-<hex>"): never an installed product.
bool isStagingName(std::string_view entry);

class StagedFolder {
  public:
    // Removes what a killed run left beside `name` in the open folder `parent` (entries named as
    // isStagingName, owned by this account, root or `servedUser`; a link is removed itself, another
    // account's entry is left alone), then makes a fresh folder of a new name there, mode 0700 while
    // it fills. When the installed copy belongs to another account, nothing is made: EACCES, so that
    // the elevated process replaces it whole. Throws std::system_error.
    StagedFolder(int parent, std::string name, std::optional<uid_t> servedUser = std::nullopt);
    // Removes the staged folder unless it has been swapped in.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // The staged folder's name in the parent.
    const std::string& stagedName() const noexcept { return stagedName_; }

    // Gives the staged folder `mode` and puts it at the installed name in one step (the old copy,
    // if any, is swapped out and then removed). Throws std::system_error when the swap fails; the
    // installed copy is unchanged then.
    void replaceInstalled(mode_t mode);

  private:
    void removeLeftovers(std::optional<uid_t> servedUser) const;
    void swapIn();
    void removeAt(const std::string& entry) const;

    UniqueFd parent_;
    const std::string name_;
    std::string stagedName_;
    bool swapped_ = false;
};

}  // namespace qm
