/*
 * Decides whether a cached package may be unpacked, and takes it out of the cache when it is found
 * damaged. checkPackage opens the file once, lends the descriptor to packageProblem and hands the
 * same descriptor to its caller on success. packageProblem narrows down from the whole archive to
 * the single entry: opening, headers, names and kinds, links, then one pass over the entries,
 * stopping at the first problem. The kind of that problem decides what follows: Damaged leads to
 * discardDamagedPackage, while the other kinds only return their error.
 */
#include "engine/package_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>

#include "engine/zip_archive.h"
#include "engine/zip_entry_kinds.h"
#include "engine/zip_entry_name.h"
#include "engine/zip_entry_reader.h"
#include "engine/zip_library.h"
#include "engine/zip_link_set.h"
#include "platform/linux/no_follow_walk.h"
#include "sdk/src/common/util/logging.h"
#include "sdk/src/common/util/paths.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

std::wstring packageText(const boost::filesystem::path& package) {
    return L"The package '" + utf8ToWide(package.string()) + L"'";
}

// detail: "<entry>: <what is damaged>", or what is damaged in the archive as a whole.
PackageProblem damaged(const boost::filesystem::path& package, const std::wstring& detail) {
    return {PackageProblem::Kind::Damaged, Error(packageText(package) + L" is damaged (" + detail + L")")};
}

PackageProblem unchecked(const boost::filesystem::path& package, const std::wstring& reason) {
    return {PackageProblem::Kind::Unchecked,
            Error(packageText(package) + L" could not be checked: " + reason)};
}

std::wstring systemText(int error) {
    return utf8ToWide(std::generic_category().message(error));
}

}  // namespace

std::optional<PackageProblem> packageProblem(int package, const boost::filesystem::path& shown,
                                             std::wstring_view prefix) {
    // The archive reads with pread through a descriptor of its own: the caller's stays open.
    UniqueFd fd(package < 0 ? -1 : ::fcntl(package, F_DUPFD_CLOEXEC, 0));
    // With a negative package fcntl was not called and errno would say nothing about it, so that
    // case goes on to openZipArchive with the empty descriptor.
    if (!fd && package >= 0) {
        return unchecked(shown, systemText(errno));
    }
    ZipArchive archive;
    // The handlers go from the particular to the general: std::system_error is itself a
    // std::runtime_error and would not be reached after it. DamagedArchiveError alone counts
    // against the package here; the other two say that this machine could not look.
    try {
        archive = openZipArchive(std::move(fd), shown);
    } catch (const DamagedArchiveError&) {
        return damaged(shown, L"its directory cannot be read");
    } catch (const std::system_error& e) {
        return unchecked(shown, utf8ToWide(e.what()));
    } catch (const std::runtime_error& e) {
        // libzip cannot be loaded, or the descriptor is no regular file: nothing says it is damaged.
        return unchecked(shown, utf8ToWide(e.what()));
    }
    const ZipLibrary& zip = zipLibrary();
    const std::string prefixBytes = wideToUtf8(prefix);
    // Counts the placed entries that pass every check and are not links; 0 at the end means
    // Lacking.
    std::size_t files = 0;
    ZipEntryReader reader(archive);
    std::string linkText;
    // Without entries the header check and the loop below are both skipped, so an empty archive
    // gets as far as the test of files at the end.
    const zip_int64_t count = zip.getNumEntries(archive.get(), 0);
    // Every entry's headers, wherever it goes: a name the directory alone changes may move an entry
    // out of the prefix that its local header keeps inside.
    if (count > 0 && !reader.checkArchive()) {
        // checkedEntry is where checkArchive stopped. That entry's name may be unreadable too, and
        // then its position counted from one stands in: index 0 is shown as "entry 1".
        const std::optional<ArchiveEntry> entry = readArchiveEntry(archive.get(), reader.checkedEntry());
        const std::wstring name =
            entry ? utf8ToWide(entry->name) : L"entry " + std::to_wstring(reader.checkedEntry() + 1);
        // Asked before damage(): a read that the system failed proves nothing about the bytes, and
        // calling it Damaged would make checkPackage discard the package.
        if (reader.systemError() != 0) {
            return unchecked(
                shown, L"the entry '" + name + L"' cannot be read: " + systemText(reader.systemError()));
        }
        return damaged(shown, name + L": " + utf8ToWide(reader.damage()));
    }
    // Names and kinds are read from the directory, which the headers were just held against.
    const EntryKinds kinds = entryKinds(archive.get(), prefixBytes);
    if (kinds.damage) {
        return damaged(shown, utf8ToWide(kinds.damage->entry) + L": " + utf8ToWide(kinds.damage->what));
    }
    // As the unpack judges them: each link with all the others made.
    const std::unordered_map<zip_uint64_t, LinkRefusal> linkRefusals =
        kinds.links.empty() ? std::unordered_map<zip_uint64_t, LinkRefusal>()
                            : archiveLinkRefusals(archive.get(), reader, kinds.links, prefixBytes);
    // Goes in directory order and returns at the first problem, so the message names one entry
    // even when several are bad.
    for (zip_int64_t index = 0; index < count; ++index) {
        const auto at = static_cast<zip_uint64_t>(index);
        const std::optional<ArchiveEntry> entry = readArchiveEntry(archive.get(), at);
        if (!entry) {
            return damaged(
                shown, L"entry " + std::to_wstring(index + 1) + L": its name or attributes cannot be read");
        }
        const EntryPlace place = placeEntry(*entry, prefixBytes);
        // Tested before the missing components, so a damaged entry without a place ends the check
        // instead of being skipped.
        if (place.damage) {
            return damaged(shown, utf8ToWide(entry->name) + L": " + utf8ToWide(place.damage));
        }
        // Nothing is written for this entry, so an unsupported compression method or encryption in
        // it does not refuse the package.
        if (!place.components) {
            continue;
        }
        // From here on the unpack opens the entry.
        const std::wstring name = utf8ToWide(entry->name);
        zip_stat_t stat;
        zip.statInit(&stat);
        if (zip.statIndex(archive.get(), at, 0, &stat) != 0) {
            return damaged(shown, name + L": its details cannot be read");
        }
        // Damage comes before lack of support because the two are treated differently:
        // checkPackage discards a damaged package, but keeps an unsupported one.
        if (const std::string damage = damageOf(stat); !damage.empty()) {
            return damaged(shown, name + L": " + utf8ToWide(damage));
        }
        if (const std::string reason = unsupportedReasonOf(stat); !reason.empty()) {
            return PackageProblem{PackageProblem::Kind::Unsupported,
                                  Error(packageText(shown) + L" cannot be unpacked: the entry '" + name +
                                        L"' " + utf8ToWide(reason))};
        }
        if (entry->kind == EntryKind::Link) {
            // The refusals are keyed by the entry's index in the archive. They were worked out for
            // all links together, so a target is judged by where the other links lead as well.
            if (const auto refused = linkRefusals.find(at); refused != linkRefusals.end()) {
                return damaged(shown, name + L": " + linkRefusalText(refused->second));
            }
            // A link's target is the only data read here.
            if (!reader.open(at) || !reader.readLinkText(linkText)) {
                // Either opening the entry or reading its text failed. The system's error again
                // wins over damage, and a general text is used when the reader gives no damage of
                // its own.
                if (reader.systemError() != 0) {
                    return unchecked(shown, L"the entry '" + name + L"' cannot be read: " +
                                                systemText(reader.systemError()));
                }
                return damaged(shown, name + L": " +
                                          utf8ToWide(reader.damage().empty() ? "its data cannot be read"
                                                                             : reader.damage()));
            }
        } else {
            ++files;
        }
    }
    // Reached only when no entry had a problem. An archive whose placed entries are all links ends
    // here too.
    if (files == 0) {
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
    // The descriptor is only lent: packageProblem works on a duplicate, so opened.fd is still open
    // to be moved out below.
    if (std::optional<PackageProblem> problem = packageProblem(opened.fd.get(), package, prefix)) {
        if (problem->kind == PackageProblem::Kind::Damaged) {
            return {{}, discardDamagedPackage(package, problem->error)};
        }
        return {{}, std::move(problem->error)};
    }
    return {std::move(opened.fd), std::nullopt};
}

bool discardCachedPackage(const boost::filesystem::path& package) {
    WalkError walkError;
    const std::optional<OpenParent> cache =
        openParentFromTops(package, {Paths::get().dataFolder}, std::nullopt, walkError);
    if (!cache) {
        logWarning(L"Could not remove '" + utf8ToWide(package.string()) + L"': " + walkError.text());
        return false;
    }
    bool removed = true;
    // Both names are tried even when the first fails, and a name already gone counts as removed:
    // with the package missing and only its ".meta" left, the result is still true.
    for (const std::string& name : {cache->name, cache->name + ".meta"}) {
        if (::unlinkat(cache->folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            // Copied at once, since building the message calls functions that may change errno.
            const int number = errno;
            logWarning(L"Could not remove '" + utf8ToWide((package.parent_path() / name).string()) + L"': " +
                       utf8ToWide(std::strerror(number)));
            removed = false;
        }
    }
    if (removed) {
        logInfo(L"Removed the package '" + utf8ToWide(package.string()) +
                L"' from the cache: the next run downloads it afresh");
    }
    return removed;
}

// Keeps the text of damage's first entry only, or an empty text when it has none. The addition
// depends on discardCachedPackage giving true, so it is not claimed when either name could not be
// removed.
Error discardDamagedPackage(const boost::filesystem::path& package, const Error& damage) {
    const std::wstring text = damage.entries.empty() ? std::wstring() : damage.entries.front().second;
    return Error(discardCachedPackage(package) ? text + L" and was removed from the cache" : text);
}

}  // namespace qm
