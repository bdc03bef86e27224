#include "engine/zip_header_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

namespace qm {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
// Encryption (bit 0) and strong encryption (bit 6) must agree between the two headers: they decide
// how the data reads. So must the UTF-8 flag (bit 11) for a name beyond ASCII, whose reading it
// decides. The other bits are hints (deflate level) or the local header's own business (bit 3: sizes
// in a data descriptor), so a difference there is no damage.
constexpr std::uint16_t kEncryptionFlags = 0x0001 | 0x0040;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint32_t kUnset32 = 0xFFFFFFFF;

std::uint16_t get16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

std::uint32_t get32(const unsigned char* at) {
    return static_cast<std::uint32_t>(get16(at)) | static_cast<std::uint32_t>(get16(at + 2)) << 16;
}

std::uint64_t get64(const unsigned char* at) {
    return static_cast<std::uint64_t>(get32(at)) | static_cast<std::uint64_t>(get32(at + 4)) << 32;
}

// The data of the extra field with that id; nothing when there is none or the fields run over.
std::optional<std::span<const unsigned char>> extraField(const unsigned char* extra, std::size_t length,
                                                         std::uint16_t id) {
    std::size_t at = 0;
    while (at + 4 <= length) {
        const std::size_t size = get16(extra + at + 2);
        if (at + 4 + size > length) {
            return std::nullopt;
        }
        if (get16(extra + at) == id) {
            return std::span<const unsigned char>(extra + at + 4, size);
        }
        at += 4 + size;
    }
    return std::nullopt;
}

// Reads the next 64-bit value of a Zip64 field into value; false when the field is too short.
bool take64(std::span<const unsigned char> field, std::size_t& at, std::uint64_t& value) {
    if (at + 8 > field.size()) {
        return false;
    }
    value = get64(field.data() + at);
    at += 8;
    return true;
}

struct Sizes {
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t size;
};

// The zip format's CRC-32, for the few names that carry a Unicode Path field: ISA-L's may be absent.
std::uint32_t nameChecksum(std::span<const unsigned char> bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

// The name a header gives: its Unicode Path field's (version 1) when the field's checksum is the
// stored name's, as readers take it, otherwise the stored bytes.
std::span<const unsigned char> pathName(std::span<const unsigned char> stored, const unsigned char* extra,
                                        std::size_t extraLength) {
    const auto field = extraField(extra, extraLength, kUnicodePathField);
    if (field && field->size() >= 5 && (*field)[0] == 1 && get32(field->data() + 1) == nameChecksum(stored)) {
        return field->subspan(5);
    }
    return stored;
}

bool sameBytes(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// What is wrong with an entry, as the end of a sentence about it.
constexpr const char* kNoLocalHeader = "it has no local header where its directory entry says";
constexpr const char* kOtherName = "its local header names another file";
constexpr const char* kOtherMethod = "its local header gives another compression method";
constexpr const char* kOtherEncryption =
    "its local header and its directory entry disagree on its encryption";
constexpr const char* kOtherDetails = "its local header differs from its directory entry";
constexpr const char* kUnreadableRecord = "its directory entry cannot be read";
constexpr const char* kOverlapsEntry = "its data overlaps another entry's";
constexpr const char* kOverlapsDirectory = "its data overlaps the archive's directory";
// A local header's extra fields read with it at once: Info-ZIP's time, owner and Unicode Path fields.
constexpr std::size_t kLocalExtraRead = 256;
// A local header that follows the one before within this many bytes is read with it, up to a read of
// kLocalWindow: a package of many small files reads its headers in few reads, one of large files
// little more than its headers. Copying the bytes between costs about what a read of its own would.
constexpr std::uint64_t kLocalGap = 8 * 1024;
constexpr std::uint64_t kLocalWindow = 256 * 1024;

}  // namespace

ZipHeaderCheck::ZipHeaderCheck(std::shared_ptr<ArchiveFile> file) : file_(std::move(file)) {}

// Agrees when all length bytes were read, Differs when the file ended first.
ZipHeaderCheck::Result ZipHeaderCheck::readAt(zip_uint64_t offset, std::vector<unsigned char>& into,
                                              std::size_t length) {
    into.resize(length);
    const zip_int64_t count = file_->readAt(offset, reinterpret_cast<char*>(into.data()), length);
    if (count < 0) {
        systemError_ = errno != 0 ? errno : EIO;
        return Result::Unreadable;
    }
    return static_cast<std::size_t>(count) == length ? Result::Agrees : Result::Differs;
}

ZipHeaderCheck::Result ZipHeaderCheck::loadDirectory() {
    const zip_uint64_t size = file_->size();
    const std::size_t tailLength =
        static_cast<std::size_t>(std::min<zip_uint64_t>(size, kEndSize + kMaxComment));
    if (tailLength < kEndSize) {
        return Result::Differs;
    }
    const zip_uint64_t tailStart = size - tailLength;
    std::vector<unsigned char> tail;
    if (const Result read = readAt(tailStart, tail, tailLength); read != Result::Agrees) {
        return read;
    }
    // The last end record that leads to a whole directory, as libzip settles on one in all but
    // archives made to confuse.
    for (std::size_t at = tailLength - kEndSize + 1; at-- > 0;) {
        if (get32(tail.data() + at) != kEndSignature) {
            continue;
        }
        const Result found = readDirectory(tailStart + at, tail.data() + at);
        if (found != Result::Differs) {
            return found;
        }
    }
    return Result::Differs;
}

ZipHeaderCheck::Result ZipHeaderCheck::readDirectory(zip_uint64_t endAt, const unsigned char* end) {
    records_.clear();
    std::uint64_t entries = get16(end + 10);
    std::uint64_t length = get32(end + 12);
    std::uint64_t offset = get32(end + 16);
    // libzip takes the Zip64 end record whenever its locator stands right before the end record.
    if (endAt >= kZip64LocatorSize) {
        std::vector<unsigned char> locator;
        if (const Result read = readAt(endAt - kZip64LocatorSize, locator, kZip64LocatorSize);
            read != Result::Agrees) {
            return read;
        }
        if (get32(locator.data()) == kZip64LocatorSignature) {
            std::vector<unsigned char> end64;
            if (const Result read = readAt(get64(locator.data() + 8), end64, kZip64EndSize);
                read != Result::Agrees) {
                return read;
            }
            if (get32(end64.data()) != kZip64EndSignature) {
                return Result::Differs;
            }
            entries = get64(end64.data() + 32);
            length = get64(end64.data() + 40);
            offset = get64(end64.data() + 48);
        }
    }
    if (offset > endAt || length > endAt - offset) {
        return Result::Differs;
    }
    directoryOffset_ = offset;
    if (const Result read = readAt(offset, directory_, static_cast<std::size_t>(length));
        read != Result::Agrees) {
        return read;
    }
    std::size_t at = 0;
    while (records_.size() < entries && at + kCentralSize <= directory_.size()) {
        const unsigned char* record = directory_.data() + at;
        if (get32(record) != kCentralSignature) {
            return Result::Differs;
        }
        const std::size_t recordLength =
            kCentralSize + get16(record + 28) + get16(record + 30) + get16(record + 32);
        if (at + recordLength > directory_.size()) {
            return Result::Differs;
        }
        records_.push_back(
            {at, get32(record + 42), get32(record + 20), get32(record + 24), get32(record + 16)});
        at += recordLength;
    }
    return records_.size() == entries ? Result::Agrees : Result::Differs;
}

ZipHeaderCheck::Result ZipHeaderCheck::fail(std::size_t index, Result result, const char* what) {
    failedEntry_ = index;
    damage_ = result == Result::Differs ? what : "";
    result_ = result;
    return result;
}

ZipHeaderCheck::Result ZipHeaderCheck::checkArchive(zip_uint64_t entries) {
    if (checked_) {
        return result_;
    }
    checked_ = true;
    if (const Result loaded = loadDirectory(); loaded != Result::Agrees) {
        return fail(0, loaded, kUnreadableRecord);
    }
    if (records_.size() != entries) {
        return fail(0, Result::Differs, kUnreadableRecord);
    }
    for (std::size_t index = 0; index < records_.size(); ++index) {
        Record& entry = records_[index];
        const unsigned char* record = directory_.data() + entry.at;
        if (entry.size == kUnset32 || entry.compressed == kUnset32 || entry.offset == kUnset32) {
            const auto field =
                extraField(record + kCentralSize + get16(record + 28), get16(record + 30), kZip64Field);
            std::size_t at = 0;
            if (!field || (entry.size == kUnset32 && !take64(*field, at, entry.size)) ||
                (entry.compressed == kUnset32 && !take64(*field, at, entry.compressed)) ||
                (entry.offset == kUnset32 && !take64(*field, at, entry.offset))) {
                return fail(index, Result::Differs, kUnreadableRecord);
            }
        }
    }
    // In the order of the offsets, each entry's bytes must begin where those before it ended, or later.
    std::vector<std::size_t> order(records_.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    const auto byOffset = [this](std::size_t a, std::size_t b) {
        return records_[a].offset < records_[b].offset;
    };
    const bool listedInOrder = std::is_sorted(order.begin(), order.end(), byOffset);
    if (!listedInOrder) {
        // Stable: of two entries at one offset, the later in the directory is the one named.
        std::stable_sort(order.begin(), order.end(), byOffset);
    }
    std::uint64_t reached = 0;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::size_t index = order[position];
        const std::uint64_t offset = records_[index].offset;
        if (offset < reached) {
            return fail(index, Result::Differs, kOverlapsEntry);
        }
        if (offset >= directoryOffset_) {
            return fail(index, Result::Differs, kOverlapsDirectory);
        }
        std::uint64_t end = 0;
        if (const Result local = checkLocal(order, position, end); local != Result::Agrees) {
            return local;
        }
        if (end > directoryOffset_) {
            return fail(index, Result::Differs, kOverlapsDirectory);
        }
        reached = end;
    }
    if (!listedInOrder) {
        offsetOrder_ = std::move(order);
    }
    return Result::Agrees;
}

std::size_t ZipHeaderCheck::localGuess(std::size_t index) const {
    const unsigned char* record = directory_.data() + records_[index].at;
    return kLocalSize + get16(record + 28) + std::max<std::size_t>(get16(record + 30), kLocalExtraRead);
}

ZipHeaderCheck::Result ZipHeaderCheck::readLocal(std::size_t index, std::uint64_t offset, std::size_t length,
                                                 std::uint64_t through) {
    if (inWindow(offset, length)) {
        return Result::Agrees;
    }
    window_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(through, offset + length) - offset));
    const zip_int64_t count =
        file_->readScatteredAt(offset, reinterpret_cast<char*>(window_.data()), window_.size());
    if (count < 0) {
        window_.clear();
        systemError_ = errno != 0 ? errno : EIO;
        return fail(index, Result::Unreadable, "");
    }
    window_.resize(static_cast<std::size_t>(count));
    windowStart_ = offset;
    return Result::Agrees;
}

ZipHeaderCheck::Result ZipHeaderCheck::checkLocal(const std::vector<std::size_t>& order, std::size_t position,
                                                  std::uint64_t& end) {
    const std::size_t index = order[position];
    const Record& entry = records_[index];
    const unsigned char* record = directory_.data() + entry.at;
    const std::size_t nameLength = get16(record + 28);
    const std::size_t centralExtraLength = get16(record + 30);
    const std::span<const unsigned char> name(record + kCentralSize, nameLength);

    // The header, its name and (mostly) its extra fields, and with them the headers that follow
    // close by, in one read.
    const std::size_t guess = localGuess(index);
    if (!inWindow(entry.offset, guess)) {
        // Looked ahead only when reading, so each header is looked at about twice in all.
        std::uint64_t through = entry.offset + guess;
        for (std::size_t next = position + 1; next < order.size(); ++next) {
            const std::uint64_t nextStart = records_[order[next]].offset;
            const std::uint64_t nextEnd = nextStart + localGuess(order[next]);
            if (nextStart > through + kLocalGap || nextEnd - entry.offset > kLocalWindow) {
                break;
            }
            through = std::max(through, nextEnd);
        }
        if (const Result read = readLocal(index, entry.offset, guess, through); read != Result::Agrees) {
            return read;
        }
    }
    const auto available = [&] { return windowStart_ + window_.size() - entry.offset; };
    const unsigned char* header = window_.data() + (entry.offset - windowStart_);
    if (available() < kLocalSize || get32(header) != kLocalSignature) {
        return fail(index, Result::Differs, kNoLocalHeader);
    }
    const std::size_t localNameLength = get16(header + 26);
    const std::size_t extraLength = get16(header + 28);
    const std::size_t want = kLocalSize + localNameLength + extraLength;
    if (available() < want) {
        if (const Result read = readLocal(index, entry.offset, want, entry.offset + want);
            read != Result::Agrees) {
            return read;
        }
        header = window_.data() + (entry.offset - windowStart_);
        if (available() < want) {
            return fail(index, Result::Differs, kOverlapsDirectory);  // the file ends inside it
        }
    }
    const unsigned char* localExtra = header + kLocalSize + localNameLength;
    const std::span<const unsigned char> localName(header + kLocalSize, localNameLength);
    if (!sameBytes(localName, name) ||
        !sameBytes(pathName(localName, localExtra, extraLength),
                   pathName(name, name.data() + nameLength, centralExtraLength))) {
        return fail(index, Result::Differs, kOtherName);
    }
    // The UTF-8 flag decides how a name beyond ASCII reads: the same bytes are another name without it.
    const std::uint16_t flags = get16(header + 6);
    if (((flags ^ get16(record + 8)) & kUtf8Flag) != 0 &&
        std::any_of(name.begin(), name.end(), [](unsigned char c) { return c >= 0x80; })) {
        return fail(index, Result::Differs, kOtherName);
    }
    if (get16(header + 8) != get16(record + 10)) {
        return fail(index, Result::Differs, kOtherMethod);
    }
    if ((flags & kEncryptionFlags) != (get16(record + 8) & kEncryptionFlags)) {
        return fail(index, Result::Differs, kOtherEncryption);
    }

    const std::uint64_t dataAt = entry.offset + want;
    end = entry.compressed > UINT64_MAX - dataAt ? UINT64_MAX : dataAt + entry.compressed;
    if ((flags & kDataDescriptorFlag) != 0) {
        return Result::Agrees;
    }
    Sizes local{get32(header + 14), get32(header + 18), get32(header + 22)};
    if (local.size == kUnset32 || local.compressed == kUnset32) {
        // A local Zip64 field holds the size first whether or not it is needed.
        const auto field = extraField(localExtra, extraLength, kZip64Field);
        std::size_t at = 0;
        std::uint64_t size = 0;
        if (!field || !take64(*field, at, size) ||
            (local.compressed == kUnset32 && !take64(*field, at, local.compressed))) {
            return fail(index, Result::Differs, kOtherDetails);
        }
        if (local.size == kUnset32) {
            local.size = size;
        }
    }
    if (local.crc != entry.crc || local.size != entry.size || local.compressed != entry.compressed) {
        return fail(index, Result::Differs, kOtherDetails);
    }
    return Result::Agrees;
}

ZipHeaderCheck::Result ZipHeaderCheck::check(zip_uint64_t index, zip_uint64_t entries,
                                             const zip_stat_t& stat) {
    if (const Result archive = checkArchive(entries); archive != Result::Agrees) {
        return archive;
    }
    if (index >= records_.size()) {
        return Result::Differs;
    }
    const Record& entry = records_[index];
    if (((stat.valid & ZIP_STAT_CRC) != 0 && stat.crc != entry.crc) ||
        ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size != entry.size) ||
        ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 && stat.comp_size != entry.compressed)) {
        return Result::Differs;
    }
    return Result::Agrees;
}

}  // namespace qm
