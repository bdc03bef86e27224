#include "engine/zip_directory_locator.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <queue>

#include "engine/little_endian.h"

namespace qm {

namespace {

constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint64_t kCentralSize = 46;
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kZip64LocatorSize = 20;
constexpr std::uint64_t kZip64EndSize = 56;
// libzip looks for end records in the last bytes that hold one with the longest comment and a Zip64
// locator before it.
constexpr std::uint64_t kSearched = 0xFFFF + kEndSize + kZip64LocatorSize;
// libzip seeks with signed offsets: a directory beyond them is one it refuses.
constexpr std::uint64_t kLargestOffset = INT64_MAX;
// Directory records are walked through reads of this size at most.
constexpr std::size_t kWindow = 64 * 1024;
constexpr std::uint64_t kNone = UINT64_MAX;
// Without a Zip64 end record, a count of 65,536 records or more is given modulo 65,536.
constexpr std::uint64_t kCountWrap = 0x10000;
// bsdtar looks for the end record in the file's last 16 KiB only, and not at their first byte.
constexpr std::uint64_t kBsdtarSearched = 16 * 1024;
// What a Zip64 end record's size field gives when it holds no extensible data: Python's zipfile
// looks for the record only right before the locator, that long.
constexpr std::uint64_t kZip64EndSizeField = kZip64EndSize - 12;

constexpr const char* kUnreadable = "its directory entry cannot be read";
constexpr const char* kEndsElsewhere = "the archive's directory does not end where its end record begins";
constexpr const char* kTooFarFromTheEnd = "its end record lies further from the file's end than readers look";

// A directory an end record gives, as far as its fields say.
struct Candidate {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t entries;
    std::uint64_t endsAt;  // where the records must end: its Zip64 end record, or itself
    bool zip64;
    std::uint64_t endRecord = 0;  // where the end record itself begins
};

// A place a directory walk reached: a record that begins there and where the next one begins, or
// kNone where no record begins (the walk ends there).
struct Step {
    std::uint64_t at;
    std::uint64_t next;
};

class Locator {
  public:
    explicit Locator(ArchiveFile& file) : file_(file), size_(file.size()) {}

    DirectorySearch run(ZipDirectory& directory) {
        if (size_ < kEndSize) {
            return damaged(kUnreadable);
        }
        const std::uint64_t searchFrom = size_ - std::min(size_, kSearched);
        tailStart_ = searchFrom - std::min(searchFrom, kZip64LocatorSize);
        if (!read(tailStart_, static_cast<std::size_t>(size_ - tailStart_), tail_)) {
            return failed();
        }
        std::vector<Candidate> candidates;
        std::uint64_t lastSignature = kNone;
        for (std::uint64_t at = searchFrom; at + 4 <= size_; ++at) {
            if (get32(tail_.data() + (at - tailStart_)) != kEndSignature) {
                continue;
            }
            lastSignature = at;
            if (at + kEndSize > size_) {
                continue;
            }
            const std::optional<Candidate> candidate = judge(at);
            if (error_ != 0) {
                return failed();
            }
            if (candidate) {
                candidates.push_back(*candidate);
            }
        }
        tail_ = {};
        if (!walk(candidates)) {
            return failed();
        }
        // Readers that search back from the end take the last end record; libzip takes the one whose
        // entries span the most bytes, the first of equals. An empty directory before the last spans
        // none: where it lies inside an entry's data (an empty archive stored in the package, which
        // the header check holds it to), every reader takes the last one.
        std::vector<const Candidate*> readable;
        for (const Candidate& candidate : candidates) {
            const std::optional<std::uint64_t> records = recordsIn(candidate);
            if (records && (candidate.zip64 ? *records == candidate.entries
                                            : *records >= candidate.entries &&
                                                  (*records - candidate.entries) % kCountWrap == 0)) {
                readable.push_back(&candidate);
            }
        }
        if (readable.empty()) {
            return damaged(kUnreadable);
        }
        const Candidate& found = *readable.back();
        // libzip is shown this one alone; where the archive is damaged, one with entries where there
        // is one (as libzip prefers it), so that the check reads and names them.
        const auto withEntries =
            std::find_if(readable.begin(), readable.end(),
                         [](const Candidate* candidate) { return candidate->size != 0; });
        directory.endRecord = (withEntries != readable.end() ? *withEntries : &found)->endRecord;
        directory.emptyBefore.clear();
        for (const Candidate* other : readable) {
            if (other == &found) {
                continue;
            }
            if (other->size != 0 || found.size == 0) {
                return damaged(kZipTwoDirectories);
            }
            directory.emptyBefore.push_back(other->endRecord);
        }
        // bsdtar, unzip and Python's zipfile take the last signature whatever its fields say, and read a
        // directory it misplaces where it would end at that record: any signature after the one chosen
        // is another reading, and so is one no reader can read (a partial record, a copy that gives
        // no directory).
        if (lastSignature != found.endRecord) {
            return damaged(kZipTwoDirectories);
        }
        if (size_ - found.endRecord >= kBsdtarSearched) {
            return damaged(kTooFarFromTheEnd);  // bsdtar would read the local headers instead
        }
        if (found.offset + found.size != found.endsAt) {
            return damaged(kEndsElsewhere);
        }
        directory.endRecord = found.endRecord;
        return load(found, directory);
    }

  private:
    DirectorySearch damaged(const char* what) const { return {DirectorySearch::Result::Damaged, what, 0}; }
    DirectorySearch failed() const { return {DirectorySearch::Result::Unreadable, "", error_}; }

    // Reads length bytes at offset into into, fewer where the file ends; false when the read failed.
    bool read(std::uint64_t offset, std::size_t length, std::vector<unsigned char>& into) {
        into.resize(length);
        const zip_int64_t count = file_.readScatteredAt(offset, reinterpret_cast<char*>(into.data()), length);
        if (count < 0) {
            error_ = errno != 0 ? errno : EIO;
            into.clear();
            return false;
        }
        into.resize(static_cast<std::size_t>(count));
        return true;
    }

    // The length bytes at offset, from the tail when it holds them; null when the file ends first or
    // the read fails (error_ set).
    const unsigned char* bytesAt(std::uint64_t offset, std::size_t length) {
        if (offset > size_ || length > size_ - offset) {
            return nullptr;
        }
        if (offset >= tailStart_ && offset + length <= tailStart_ + tail_.size()) {
            return tail_.data() + (offset - tailStart_);
        }
        // Every end record may name the same directory: its first bytes are read once.
        if (offset >= scratchAt_ && offset - scratchAt_ + length <= scratch_.size()) {
            return scratch_.data() + (offset - scratchAt_);
        }
        if (!read(offset, length, scratch_) || scratch_.size() < length) {
            scratch_.clear();
            return nullptr;
        }
        scratchAt_ = offset;
        return scratch_.data();
    }

    // What the end record at `at` gives, when libzip could take it: the checks it makes before it reads
    // the directory, and the first record's signature.
    std::optional<Candidate> judge(std::uint64_t at) {
        const unsigned char* end = tail_.data() + (at - tailStart_);
        if (get16(end + 20) > size_ - at - kEndSize) {
            return std::nullopt;  // its comment runs past the file
        }
        Candidate candidate{};
        if (at >= tailStart_ + kZip64LocatorSize &&
            get32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
            const unsigned char* locator = end - kZip64LocatorSize;
            const std::uint64_t recordAt = get64(locator + 8);
            // Python's zipfile reads the record right before the locator, bsdtar by its size field and
            // only where the locator counts one disk.
            if (recordAt > kLargestOffset || recordAt + kZip64EndSize + kZip64LocatorSize != at ||
                get32(locator + 16) != 1) {
                return std::nullopt;
            }
            // libzip reads the locator's disk number as two halves, either of which the record may give.
            std::uint32_t disks = get16(locator + 4);
            std::uint32_t directoryDisk = get16(locator + 6);
            const unsigned char* record = bytesAt(recordAt, kZip64EndSize);
            if (!record || get32(record) != kZip64EndSignature) {
                return std::nullopt;
            }
            disks = disks == 0xFFFF ? get32(record + 16) : disks;
            directoryDisk = directoryDisk == 0xFFFF ? get32(record + 20) : directoryDisk;
            candidate = {get64(record + 48), get64(record + 40), get64(record + 32), recordAt, true};
            if (disks != 0 || directoryDisk != 0 || get64(record + 4) != kZip64EndSizeField ||
                get64(record + 24) != candidate.entries || candidate.offset > kLargestOffset ||
                candidate.size > kLargestOffset - candidate.offset ||
                candidate.entries > candidate.size / kCentralSize || !plainFieldsAgree(end, candidate)) {
                return std::nullopt;
            }
        } else {
            candidate = {get32(end + 16), get32(end + 12), get16(end + 10), at, false};
            if (get32(end + 4) != 0 || get16(end + 8) != candidate.entries ||
                candidate.entries * kCentralSize > candidate.size) {
                return std::nullopt;
            }
        }
        if (candidate.offset + candidate.size > at) {
            return std::nullopt;
        }
        if (candidate.size > 0) {
            const unsigned char* first =
                candidate.size >= kCentralSize ? bytesAt(candidate.offset, 4) : nullptr;
            if (!first || get32(first) != kCentralSignature) {
                return std::nullopt;
            }
        }
        candidate.endRecord = at;
        return candidate;
    }

    // Whether each field of the plain end record before a Zip64 one gives way to it (at its largest) or
    // says the same: unzip takes only those at their largest from the Zip64 record, Python's zipfile
    // all of them.
    static bool plainFieldsAgree(const unsigned char* end, const Candidate& candidate) {
        const auto agrees = [](std::uint64_t plain, std::uint64_t largest, std::uint64_t value) {
            return plain == largest || plain == value;
        };
        return agrees(get16(end + 4), 0xFFFF, 0) && agrees(get16(end + 6), 0xFFFF, 0) &&
               agrees(get16(end + 8), 0xFFFF, candidate.entries) &&
               agrees(get16(end + 10), 0xFFFF, candidate.entries) &&
               agrees(get32(end + 12), 0xFFFFFFFF, candidate.size) &&
               agrees(get32(end + 16), 0xFFFFFFFF, candidate.offset);
    }

    // Walks every candidate's records in one pass forward through the file: a record that two walks
    // reach is read once, and the reads move only forward.
    bool walk(const std::vector<Candidate>& candidates) {
        std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> pending;
        std::uint64_t limit = 0;
        for (const Candidate& candidate : candidates) {
            if (candidate.size > 0) {
                pending.push(candidate.offset);
                limit = std::max(limit, candidate.offset + candidate.size);
            }
        }
        std::vector<unsigned char> window;
        std::uint64_t windowStart = 0;
        while (!pending.empty()) {
            const std::uint64_t at = pending.top();
            pending.pop();
            if (!steps_.empty() && steps_.back().at == at) {
                continue;
            }
            Step step{at, kNone};
            if (at < limit && at + kCentralSize <= size_) {
                if (at < windowStart || at + kCentralSize > windowStart + window.size()) {
                    windowStart = at;
                    if (!read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - at)),
                              window)) {
                        return false;
                    }
                }
                const unsigned char* record = window.data() + (at - windowStart);
                if (window.size() - (at - windowStart) >= kCentralSize &&
                    get32(record) == kCentralSignature) {
                    step.next =
                        at + kCentralSize + get16(record + 28) + get16(record + 30) + get16(record + 32);
                    pending.push(step.next);
                }
            }
            steps_.push_back(step);
        }
        order();
        return true;
    }

    std::size_t indexOf(std::uint64_t at) const {
        const auto found =
            std::lower_bound(steps_.begin(), steps_.end(), at,
                             [](const Step& step, std::uint64_t value) { return step.at < value; });
        return found != steps_.end() && found->at == at ? static_cast<std::size_t>(found - steps_.begin())
                                                        : kNoStep;
    }

    // The steps form a forest whose roots are where walks end: a step is on the walk from another when
    // it is that one's ancestor, which a numbering in depth-first order tells at once.
    void order() {
        const std::size_t count = steps_.size();
        std::vector<std::size_t> parent(count, kNoStep);
        std::vector<std::size_t> firstChild(count + 1, 0);
        for (std::size_t index = 0; index < count; ++index) {
            if (steps_[index].next != kNone) {
                parent[index] = indexOf(steps_[index].next);
                ++firstChild[parent[index] + 1];
            }
        }
        for (std::size_t index = 0; index < count; ++index) {
            firstChild[index + 1] += firstChild[index];
        }
        std::vector<std::size_t> children(count);
        std::vector<std::size_t> cursor(firstChild.begin(), firstChild.end() - 1);
        for (std::size_t index = 0; index < count; ++index) {
            if (parent[index] != kNoStep) {
                children[cursor[parent[index]]++] = index;
            }
        }
        enter_.assign(count, 0);
        leave_.assign(count, 0);
        depth_.assign(count, 0);
        std::size_t clock = 0;
        std::vector<std::pair<std::size_t, std::size_t>> stack;  // a step and its next child to visit
        for (std::size_t root = 0; root < count; ++root) {
            if (parent[root] != kNoStep) {
                continue;
            }
            enter_[root] = clock++;
            stack.emplace_back(root, firstChild[root]);
            while (!stack.empty()) {
                auto& [step, next] = stack.back();
                if (next == firstChild[step + 1]) {
                    leave_[step] = clock++;
                    stack.pop_back();
                    continue;
                }
                const std::size_t child = children[next++];
                enter_[child] = clock++;
                depth_[child] = depth_[step] + 1;
                stack.emplace_back(child, firstChild[child]);
            }
        }
    }

    // How many records fill the candidate's directory exactly, one after the other; nothing when they
    // do not.
    std::optional<std::uint64_t> recordsIn(const Candidate& candidate) const {
        if (candidate.size == 0) {
            return 0;
        }
        const std::size_t first = indexOf(candidate.offset);
        const std::size_t end = indexOf(candidate.offset + candidate.size);
        if (first == kNoStep || end == kNoStep || enter_[end] >= enter_[first] ||
            leave_[first] >= leave_[end]) {
            return std::nullopt;
        }
        return depth_[first] - depth_[end];
    }

    DirectorySearch load(const Candidate& candidate, ZipDirectory& directory) {
        steps_ = {};
        enter_ = {};
        leave_ = {};
        depth_ = {};
        // Its records were walked: the bytes are there, as many as they fill.
        if (!read(candidate.offset, static_cast<std::size_t>(candidate.size), directory.bytes)) {
            return failed();
        }
        if (directory.bytes.size() != candidate.size) {
            return damaged(kUnreadable);  // the file shrank under the walk
        }
        directory.offset = candidate.offset;
        directory.records.clear();
        for (std::size_t at = 0; at < directory.bytes.size();) {
            const unsigned char* record = directory.bytes.data() + at;
            if (directory.bytes.size() - at < kCentralSize || get32(record) != kCentralSignature) {
                return damaged(kUnreadable);
            }
            directory.records.push_back(at);
            at += kCentralSize + get16(record + 28) + get16(record + 30) + get16(record + 32);
        }
        return {};
    }

    static constexpr std::size_t kNoStep = SIZE_MAX;

    ArchiveFile& file_;
    const std::uint64_t size_;
    int error_ = 0;
    std::uint64_t tailStart_ = 0;
    std::vector<unsigned char> tail_;
    std::vector<unsigned char> scratch_;
    std::uint64_t scratchAt_ = 0;
    std::vector<Step> steps_;  // in the order of their places
    std::vector<std::size_t> enter_;
    std::vector<std::size_t> leave_;
    std::vector<std::size_t> depth_;  // steps from the root
};

}  // namespace

DirectorySearch locateZipDirectory(ArchiveFile& file, ZipDirectory& directory) {
    return Locator(file).run(directory);
}

}  // namespace qm
