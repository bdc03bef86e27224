// StagedFolder: a fresh folder beside an installed one into which its replacement is unpacked, so
// that the installed copy is swapped for the new one only once that is whole, and stays as it was
// when anything fails before. The folder is held open and locked from the moment it is made: the
// unpack writes through its descriptor, and it is put in place only while its name still holds it.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// What an entry beside an installed one is for. Its name (".qm-<kind>-<product tag>-<random>") is as
// long whatever the installed name, and tells the product by a tag derived from the installed name.
enum class StagingKind {
    Staging,  // being filled; never complete unless its install still runs
    Ready,    // complete, about to take the installed name on a file system that cannot exchange names
    Aside,    // the old copy, set aside there until the ready one has taken its name
};

// Whether an entry name is one a staged folder or a copy set aside takes beside an installed one:
// never an installed product.
bool isStagingName(std::string_view entry);

// A fresh name of that kind for an entry beside `installed`.
std::string stagingName(std::string_view installed, StagingKind kind);

// Settles what killed runs left beside `name` in the open folder `parent`: entries of its product
// (isStagingName) owned by this account, root or `servedUser` and not locked by a running install. When
// nothing stands at `name`, a ready copy, else one set aside, is put back there; the others are
// removed (a link itself). Another account's entry is left alone. Failures are only logged.
void settleLeftovers(int parent, const std::string& name, std::optional<uid_t> servedUser);

// Where an install stands, for tests that act between two of its steps.
enum class StagingStep {
    Made,            // the staged folder is made, held and locked; nothing is written yet
    Unpacked,        // the unpack ended; the swap comes next
    Exchange,        // about to exchange the two names
    BetweenRenames,  // without an exchange: the old copy is aside, the new one not yet in place
};
// Called with the step and the held staged folder. A non-zero result at StagingStep::Exchange makes
// the exchange fail with that error number, as on a file system that cannot exchange two names; it is
// ignored at the other steps. For tests only: set it while no install runs; an empty function
// removes it.
using StagingHook = std::function<int(StagingStep step, int stagedFolder)>;
void setStagingHook(StagingHook hook);

class StagedFolder {
  public:
    // Settles the leftovers beside `name` in the open folder `parent` (settleLeftovers), then makes a
    // fresh folder there, mode 0700 while it fills, opens it without following links, checks that it
    // is the empty folder this account just made, locks it (flock) and holds it. When the installed
    // copy belongs to another account, nothing is made: EACCES, so that the elevated process replaces
    // it whole. `shown` is the installed path that messages name. Throws std::system_error.
    StagedFolder(int parent, std::string name, boost::filesystem::path shown,
                 std::optional<uid_t> servedUser = std::nullopt);
    // Removes the staged folder unless it has been swapped in, or has been moved away from its name.
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // The held staged folder, to write the new copy through.
    int folder() const noexcept { return staged_.get(); }

    // Gives the staged folder `mode` and puts it at the installed name in one step (the old copy, if
    // any, is swapped out and then removed), only while the staged name still holds the folder made.
    // Throws std::runtime_error when it does not, std::system_error when the swap fails; the
    // installed copy is unchanged then.
    void replaceInstalled(mode_t mode);

  private:
    bool holdsStaged(const std::string& entry) const;
    void swapIn();
    void swapWithoutExchange();
    // Removes the staged folder while its name still holds it.
    void removeStaged() const;
    // Moves what stands at the installed name (not the new copy: another account's) to a fresh aside
    // name; says for an error text what became of it.
    std::string clearInstalledName() const;

    UniqueFd parent_;
    const std::string name_;
    const boost::filesystem::path shown_;
    std::string stagedName_;
    UniqueFd staged_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool swapped_ = false;
};

}  // namespace qm
