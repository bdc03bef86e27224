#include "engine/zip_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/exception.hpp>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/buffered_zip_source.h"
#include "engine/extraction_target.h"
#include "engine/zip_entry_kinds.h"
#include "engine/zip_entry_name.h"
#include "engine/zip_entry_reader.h"
#include "engine/zip_library.h"
#include "engine/zip_link_set.h"
#include "platform/linux/posix/process_umask.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// What one read of an entry inflates: the inflater keeps the last 32 KiB of every call's output as
// its window, a copy of half the bytes again for 64 KiB calls, a thirty-second of them for 1 MiB.
constexpr std::size_t kReadSize = 1024 * 1024;
// The size of each write. The kernel sizes the page cache's folios by the write: a large write needs
// a free block as large, and once the memory is full (of other files, or of blocks this virtual
// machine's host no longer backs) each one is first taken back or compacted. 64 KiB writes cost less
// system time than 256 KiB ones with the cache full and with it free
// (tools/zip_large_file_benchmark.sh).
constexpr std::size_t kWriteSize = 64 * 1024;

std::wstring pathText(const boost::filesystem::path& path) {
    return utf8ToWide(path.string());
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::min(size, kWriteSize));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

mode_t fileModeMask(ExtractedContent content) {
    switch (content) {
        case ExtractedContent::Data:
            return kDataModeMask;
        case ExtractedContent::UserFiles:
            return lessUmask(kDataModeMask);
        case ExtractedContent::Code:
        case ExtractedContent::Cache:
            break;
    }
    return kCodeModeMask;
}

class EntryExtractor {
  public:
    EntryExtractor(const ZipArchive& archive, const boost::filesystem::path& archiveName,
                   ExtractionTarget& target, ExtractedContent content)
        : archive_(archive.get()),
          archiveName_(archiveName),
          target_(target),
          modeMask_(fileModeMask(content)),
          file_(archive.get_deleter().file),
          reader_(archive),
          buffer_(std::make_unique_for_overwrite<char[]>(kReadSize)) {}

    void extract(zip_uint64_t index, const std::string& prefix, bool removeMeta) {
        const std::optional<ArchiveEntry> details = readArchiveEntry(archive_, index);
        if (!details) {
            throw damagedArchive(archiveName_, "entry " + std::to_string(index + 1),
                                 "its name or attributes cannot be read");
        }
        const std::string& name = details->name;
        const EntryPlace entry = placeEntry(*details, prefix);
        if (entry.damage) {
            throw damagedArchive(archiveName_, name, entry.damage);
        }
        if (!entry.components) {
            return;
        }
        const std::optional<ExtractionTarget::Place> place = target_.place(*entry.components);
        if (!place) {
            // Not one of the archive's links (the name pass refuses a way through those): one that
            // stood in the destination before.
            boost::filesystem::path path = target_.destination();
            for (const std::string& component : *entry.components) {
                path /= component;
            }
            throw boost::filesystem::filesystem_error(
                "Refusing to extract through a symbolic link", path,
                boost::system::error_code(ELOOP, boost::system::system_category()));
        }

        if (details->kind == EntryKind::Link) {
            if (const auto refused = linkRefusals_.find(index); refused != linkRefusals_.end()) {
                throw damagedArchive(archiveName_, name, wideToUtf8(linkRefusalText(refused->second)));
            }
            open(index, name);
            std::string text;
            if (!reader_.readLinkText(text)) {
                throwUnreadable(name);
            }
            // A link that would lead out is never made, and the package is not installed without it.
            if (const std::optional<LinkRefusal> refusal = target_.createLink(*place, text)) {
                throw damagedArchive(archiveName_, name, wideToUtf8(linkRefusalText(*refusal)));
            }
        } else {
            const mode_t mode = details->mode() == 0 ? 0666 : details->mode();
            writeFile(index, name, *place, mode & modeMask_);
        }
        if (removeMeta) {
            target_.removeMeta(*place);
        }
    }

    // Before anything is written: an archive damaged anywhere, or whose file cannot be read, writes
    // nothing.
    void checkArchive() {
        if (reader_.checkArchive()) {
            return;
        }
        const zip_uint64_t index = reader_.checkedEntry();
        const std::optional<ArchiveEntry> details = readArchiveEntry(archive_, index);
        throwUnreadable(details ? details->name : "entry " + std::to_string(index + 1));
    }

    // Before anything is written: the links an unpack under prefix makes, judged together, so that
    // each is refused as it is reached when it would be refused with all of them made.
    void judgeLinks(const std::vector<zip_uint64_t>& links, const std::string& prefix) {
        linkRefusals_ = archiveLinkRefusals(archive_, reader_, links, prefix);
    }

    // Regular files written so far.
    std::size_t filesWritten() const noexcept { return filesWritten_; }

    // After checkArchive: the entries in the order their bytes lie, empty when listed so.
    const std::vector<std::size_t>& offsetOrder() const noexcept { return reader_.offsetOrder(); }

  private:
    [[noreturn]] void throwUnreadable(const std::string& entry) const {
        // A read of the file that failed is this machine's, whatever libzip made of it.
        int error = reader_.systemError();
        if (error == 0 && file_) {
            error = file_->readError();
        }
        if (error != 0) {
            throw std::system_error(error, std::generic_category(),
                                    wideToUtf8(L"Could not read '" + utf8ToWide(entry) + L"' from '" +
                                               pathText(archiveName_) + L"'"));
        }
        throw damagedArchive(archiveName_, entry,
                             reader_.damage().empty() ? "its data cannot be read" : reader_.damage());
    }

    void open(zip_uint64_t index, const std::string& name) {
        if (!reader_.open(index)) {
            if (!reader_.unsupportedReason().empty()) {
                throw std::runtime_error(wideToUtf8(L"Cannot unzip '" + utf8ToWide(name) + L"' from '" +
                                                    pathText(archiveName_) + L"': it " +
                                                    utf8ToWide(reader_.unsupportedReason())));
            }
            throwUnreadable(name);
        }
    }

    // The system's reason, with the entry and the file it was going to: a folder standing at the
    // file's name must be told from a damaged archive.
    [[noreturn]] void throwWriteError(int error, const std::string& name,
                                      const ExtractionTarget::Place& place) const {
        throw std::system_error(error, std::generic_category(),
                                wideToUtf8(L"Could not write '" + utf8ToWide(name) + L"' to '" +
                                           pathText(target_.fullPath(place)) + L"'"));
    }

    void writeFile(zip_uint64_t index, const std::string& name, const ExtractionTarget::Place& place,
                   mode_t mode) {
        open(index, name);
        UniqueFd fd;
        try {
            fd = target_.createFile(place);
        } catch (const std::system_error& e) {
            throwWriteError(e.code().value(), name, place);
        }
        // A half-written file must not look installed.
        struct Discard {
            const ExtractionTarget& target;
            const ExtractionTarget::Place& place;
            bool armed = true;
            ~Discard() {
                if (armed) {
                    target.discardFile(place);
                }
            }
        } discard{target_, place};
        // No blocks are reserved ahead of the data: ext4 allocates a file written in one go in long
        // runs by itself once the data is written back, and a reservation, turned from unwritten
        // into written extents as the data lands, cost more system time than it saved.
        for (;;) {
            // The reader checks the checksum and the size when the end of the data is read.
            const zip_int64_t count = reader_.read(buffer_.get(), kReadSize);
            if (count < 0) {
                throwUnreadable(name);
            }
            if (count == 0) {
                break;
            }
            if (!writeAll(fd.get(), buffer_.get(), static_cast<std::size_t>(count))) {
                throwWriteError(errno, name, place);
            }
        }
        // The final mode comes last, on the descriptor: until then only the owner can open it.
        ::fchmod(fd.get(), mode);
        if (::close(fd.release()) != 0) {
            throwWriteError(errno, name, place);
        }
        discard.armed = false;
        ++filesWritten_;
    }

    zip_t* archive_;
    const boost::filesystem::path& archiveName_;
    ExtractionTarget& target_;
    mode_t modeMask_;
    std::shared_ptr<ArchiveFile> file_;
    ZipEntryReader reader_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filesWritten_ = 0;
    std::unordered_map<zip_uint64_t, LinkRefusal> linkRefusals_;
};

std::size_t extractInto(ExtractionTarget& target, const ZipArchive& archive,
                        const boost::filesystem::path& archiveName, std::wstring_view prefix, bool removeMeta,
                        ExtractedContent content) {
    const std::string prefixBytes = wideToUtf8(prefix);
    EntryExtractor extractor(archive, archiveName, target, content);
    const zip_int64_t count = zipLibrary().getNumEntries(archive.get(), 0);
    if (count > 0) {
        extractor.checkArchive();
    }
    const EntryKinds kinds = entryKinds(archive.get(), prefixBytes);
    if (kinds.damage) {
        throw damagedArchive(archiveName, kinds.damage->entry, kinds.damage->what);
    }
    if (!kinds.links.empty()) {
        extractor.judgeLinks(kinds.links, prefixBytes);
    }
    // What is written, what is skipped, which ".meta" survives beside a file and which entry a
    // failure names are those of the directory's order, which the check before an install
    // (packageProblem) follows too. A directory listed out of the order the entries lie in is written
    // in file order, which reads the archive onward and fills one folder after another, where that
    // gives the same: without removeMeta (an entry "x.meta" listed after "x" stays) and without links
    // under the prefix (a link's check follows the links made before it). With the places already
    // found to agree (no file below another, no two of one place), each entry then lands or fails by
    // itself. Of the entries that fail, the one listed first is named: after a failure, those listed
    // before it are still written, and the first of them to fail takes its place, as it would have
    // stopped the directory's order there.
    const std::vector<std::size_t>& order = extractor.offsetOrder();
    if (order.empty() || removeMeta || !kinds.links.empty()) {
        for (zip_int64_t index = 0; index < count; ++index) {
            extractor.extract(static_cast<zip_uint64_t>(index), prefixBytes, removeMeta);
        }
        return extractor.filesWritten();
    }
    std::exception_ptr failure;
    std::size_t failedIndex = order.size();
    for (const std::size_t index : order) {
        if (index > failedIndex) {
            continue;
        }
        try {
            extractor.extract(index, prefixBytes, removeMeta);
        } catch (...) {
            failure = std::current_exception();
            failedIndex = index;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return extractor.filesWritten();
}

}  // namespace

mode_t extractedFolderMode(ExtractedContent content) {
    switch (content) {
        case ExtractedContent::Code:
            return 0755;
        case ExtractedContent::UserFiles:
            return lessUmask(0777);
        case ExtractedContent::Data:
        case ExtractedContent::Cache:
            break;
    }
    return 0777;
}

std::size_t extractZipEntries(const ZipArchive& archive, const boost::filesystem::path& archiveName,
                              std::wstring_view prefix, const boost::filesystem::path& destination,
                              bool removeMeta, ExtractedContent content, const boost::filesystem::path& top) {
    ExtractionTarget target(destination, extractedFolderMode(content), top);
    return extractInto(target, archive, archiveName, prefix, removeMeta, content);
}

std::size_t extractZipEntries(const ZipArchive& archive, const boost::filesystem::path& archiveName,
                              std::wstring_view prefix, int folder,
                              const boost::filesystem::path& destination, bool removeMeta,
                              ExtractedContent content) {
    ExtractionTarget target(destination, extractedFolderMode(content), folder);
    return extractInto(target, archive, archiveName, prefix, removeMeta, content);
}

bool extractZip(const boost::filesystem::path& zipPath, std::wstring_view prefix,
                const boost::filesystem::path& destination, bool removeMeta,
                const boost::filesystem::path& top) {
    return extractZip(openZipArchive(zipPath), zipPath, prefix, destination, removeMeta, top);
}

bool extractZip(ZipArchive archive, const boost::filesystem::path& archiveName, std::wstring_view prefix,
                const boost::filesystem::path& destination, bool removeMeta,
                const boost::filesystem::path& top, std::optional<ExtractedContent> content) {
    extractZipEntries(archive, archiveName, prefix, destination, removeMeta,
                      content.value_or(prefix.empty() ? ExtractedContent::Data : ExtractedContent::Code),
                      top);
    return closeZipArchive(std::move(archive));
}

}  // namespace qm
