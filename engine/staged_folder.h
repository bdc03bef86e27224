// StagedFolder: a private folder beside an installed one inside which its replacement is unpacked, so
// that the installed copy is swapped for the new one only once that is whole, and stays as it was
// when anything fails before. The unpack writes through held descriptors, and the swap works from
// inside the private folder, so no other account can reach, replace or keep what the install makes.
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/posix/unique_fd.h"

namespace qm {

// What a private folder beside an installed one is for. Its name (".qm-<kind>-<product tag>-<random>") is as
// long whatever the installed name, and tells the product by a tag derived from the installed name.
enum class StagingKind {
    Staging,  // holds the new copy while it fills; never complete unless its install still runs
    Ready,    // holds it complete, about to take the installed name where names cannot be exchanged
    Aside,    // holds the old copy until the ready one has taken its name
};

// Whether an entry name is one a staged folder or a copy set aside takes beside an installed one:
// never an installed product.
bool isStagingName(std::string_view entry);

// A fresh name of that kind for an entry beside `installed`.
std::string stagingName(std::string_view installed, StagingKind kind);

// The name a new copy fills under inside its private folder until its unpack ends: never `installed`.
std::string partialCopyName(std::string_view installed);

// Settles what killed runs left beside `name` in the open folder `parent`: entries of its product
// owned by this account, root or `servedUser` and not locked by a running install (a lock counts only
// on a private folder, isPrivateFolder). Those are the entries under its private names
// (isStagingName), and private folders under any other name that hold a copy of it (at `name`, at
// partialCopyName, or one going) or no copy at all. When nothing stands at `name`, a copy a private
// folder holds there is put back only when the run marked it whole inside that folder: a new copy
// before an old one set aside, the later marked first. A copy nothing marks (an earlier version's, an
// old one an exchange brought in or a removal stopped in) or in a folder that is not private, and an
// old copy another account made, never is. Then they all go whole (a link itself), except, while
// still nothing stands at `name`, those holding a copy that could not be moved there: they stay for
// the next run. Another account's entry is left alone. Failures are only logged; what a warning
// names is `shown`, the installed path.
void settleLeftovers(int parent, const std::string& name, const boost::filesystem::path& shown,
                     std::optional<uid_t> servedUser);

// Where an install stands, for tests that act between two of its steps.
enum class StagingStep {
    Opened,          // a private folder (of any kind) is made and opened, not yet checked to be at its name
    Made,            // the private folder and the new copy's folder in it are made and held; nothing written
    Unpacked,        // the copy is whole, named and given its modes; the swap comes next
    Exchange,        // about to exchange the new copy with the installed one
    Exchanged,       // the new copy has the installed name; the old one, if any, is in the private folder
    BetweenRenames,  // without an exchange: the old copy is aside, the new one not yet in place
    PuttingBack,     // the settle found the name empty and is about to put a leftover's copy there
};
// Called with the step and the held private folder (at StagingStep::Opened the folder just opened, at
// StagingStep::BetweenRenames the ready one, at StagingStep::PuttingBack the leftover). A non-zero
// result at StagingStep::Exchange makes the exchange fail with that error number, as on a file system
// that cannot exchange two names; it is ignored at the other steps. For tests only: set it while no
// install runs; an empty function removes it.
using StagingHook = std::function<int(StagingStep step, int privateFolder)>;
void setStagingHook(StagingHook hook);

// A folder beside an installed one that only this account can open (kPrivateFolderMode), made fresh, held
// open and locked while this lives, so that no other run takes it for a leftover. It goes with everything it
// holds when this goes, unless kept for the next install to settle.
class PrivateFolder {
  public:
    // Makes one of `kind` in the open folder `parent` (which must outlive it) for the entry
    // `installed`, private by isPrivateFolder; nothing when that fails, with the cause in `number` and
    // nothing left behind.
    static std::optional<PrivateFolder> make(int parent, const std::string& installed, StagingKind kind,
                                             const boost::filesystem::path& shown, int& number);
    PrivateFolder(PrivateFolder&&) noexcept = default;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder() { dispose(); }

    int folder() const noexcept { return folder_.get(); }
    // Removes it with what it holds, by its descriptor, wherever its name went meanwhile: the marks
    // first, then the copy, out of its name.
    void dispose() noexcept;
    // Lets it go as it is, unlocked.
    void keep() noexcept { folder_.reset(); }

  private:
    PrivateFolder(int parent, std::string name, const std::string& installed,
                  const boost::filesystem::path& shown, UniqueFd folder);
    // Removes the emptied folder at the name that holds it.
    void removeEmptied() const;

    int parent_;
    std::string name_;
    std::string installed_;
    boost::filesystem::path shown_;
    UniqueFd folder_;
};

class StagedFolder {
  public:
    // Settles the leftovers beside `name` in the open folder `parent` (settleLeftovers), then makes a
    // private folder there (PrivateFolder) and in it the new copy's folder, named `name`, held open.
    // When the installed copy belongs to another account, nothing is made: EACCES, so that the
    // elevated process replaces it whole. `shown` is the installed path that messages name. Throws
    // std::system_error, naming the cause; nothing this made is left then.
    StagedFolder(int parent, std::string name, boost::filesystem::path shown,
                 std::optional<uid_t> servedUser = std::nullopt);
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // The held folder of the new copy, to write it through.
    int folder() const noexcept { return copy_.get(); }

    // Gives the new copy `mode`, marks it whole inside the private folder, and exchanges it from there
    // with the installed one (or moves it to the installed name when nothing is there); the old copy
    // then goes with the private folder. Where the file system cannot exchange two names, the new copy
    // waits, marked new, in a private ready folder and the old one, marked old, in a private aside
    // folder until the new one has its name, and is put back when that fails. Nothing is
    // moved unless the private folder is still private and holds the folder unpacked. Throws
    // std::system_error (std::runtime_error when the staged copy is no longer the one unpacked) when the
    // swap fails; the installed copy is unchanged then.
    void replaceInstalled(mode_t mode);

  private:
    void swapWithoutExchange();

    UniqueFd parent_;
    const std::string name_;
    const boost::filesystem::path shown_;
    std::optional<PrivateFolder> private_;
    UniqueFd copy_;
};

}  // namespace qm
