#include "engine/zip_header_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "engine/little_endian.h"
#include "engine/zip_directory_locator.h"
#include "engine/zip_library.h"

namespace qm {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
// Encryption (bit 0) and strong encryption (bit 6) must agree between the two headers: they decide
// how the data reads. So must the UTF-8 flag (bit 11) for a name beyond ASCII, whose reading it
// decides. The other bits are hints (deflate level) or the local header's own business (bit 3: a
// data descriptor after the data), so a difference there is no damage.
constexpr std::uint16_t kEncryptionFlags = 0x0001 | 0x0040;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint32_t kUnset32 = 0xFFFFFFFF;
constexpr std::uint16_t kAesMethod = 99;
constexpr zip_uint64_t kComparedDetails =
    ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;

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

// Whether a header's Unicode Path field of another version than 1 names another file than the stored
// name: bsdtar takes its name whatever the version, unzip and libzip the stored one.
bool otherVersionNamesAnother(std::span<const unsigned char> stored, const unsigned char* extra,
                              std::size_t extraLength) {
    const auto field = extraField(extra, extraLength, kUnicodePathField);
    return field && field->size() >= 5 && (*field)[0] != 1 && !sameBytes(field->subspan(5), stored);
}

// Whether a name holds a control character, DEL or a C1 control (U+0080 to U+009F in UTF-8): unzip
// writes such a name otherwise than bsdtar.
bool holdsControlCharacter(std::span<const unsigned char> name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        const unsigned char c = name[at];
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && at + 1 < name.size() && name[at + 1] < 0xA0)) {
            return true;
        }
    }
    return false;
}

// What is wrong with an entry, as the end of a sentence about it.
constexpr const char* kNoLocalHeader = "it has no local header where its directory entry says";
constexpr const char* kOtherName = "its local header names another file";
constexpr const char* kOtherMethod = "its local header gives another compression method";
constexpr const char* kOtherEncryption =
    "its local header and its directory entry disagree on its encryption";
constexpr const char* kOtherDetails = "its local header differs from its directory entry";
constexpr const char* kUnreadableRecord = "its directory entry cannot be read";
// libzip, which unpacks, read another directory than the one found here.
constexpr const char* kReadsTwoWays = "the archive's directory reads two ways";
// libzip unpacks the stored name where the field, which other readers take, gives one it does not
// read as UTF-8.
constexpr const char* kUnreadablePathName =
    "its Unicode Path field gives a name that is not UTF-8 or holds a control character";
constexpr const char* kOtherVersionPathName =
    "its Unicode Path field, of another version than 1, names another file";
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

ZipHeaderCheck::ZipHeaderCheck(std::shared_ptr<ArchiveFile> file, std::shared_ptr<ZipDirectory> located)
    : file_(std::move(file)), located_(std::move(located)) {}

ZipHeaderCheck::Result ZipHeaderCheck::loadDirectory() {
    ZipDirectory directory;
    DirectorySearch search;
    if (located_ && !located_->records.empty()) {
        // Found when the archive was opened; taken once, so a second check finds it anew.
        directory = std::exchange(*located_, ZipDirectory{});
    } else {
        search = locateZipDirectory(*file_, directory);
    }
    switch (search.result) {
        case DirectorySearch::Result::Found:
            break;
        case DirectorySearch::Result::Damaged:
            return fail(0, Result::Differs, search.damage);
        case DirectorySearch::Result::Unreadable:
            systemError_ = search.systemError;
            return fail(0, Result::Unreadable, "");
    }
    directory_ = std::move(directory.bytes);
    directoryOffset_ = directory.offset;
    emptyBefore_ = std::move(directory.emptyBefore);
    records_.clear();
    records_.reserve(directory.records.size());
    for (const std::size_t at : directory.records) {
        const unsigned char* record = directory_.data() + at;
        records_.push_back(
            {at, get32(record + 42), get32(record + 20), get32(record + 24), get32(record + 16)});
    }
    return Result::Agrees;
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
        return loaded;
    }
    if (records_.size() != entries) {
        return fail(0, Result::Differs, kReadsTwoWays);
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
    // The empty directories' end records before the directory's own, each inside an entry's data.
    std::size_t nextEmpty = 0;
    for (std::size_t position = 0; position < order.size(); ++position) {
        const std::size_t index = order[position];
        const std::uint64_t offset = records_[index].offset;
        if (offset < reached) {
            return fail(index, Result::Differs, kOverlapsEntry);
        }
        if (offset >= directoryOffset_) {
            return fail(index, Result::Differs, kOverlapsDirectory);
        }
        std::uint64_t dataAt = 0;
        std::uint64_t end = 0;
        if (const Result local = checkLocal(order, position, dataAt, end); local != Result::Agrees) {
            return local;
        }
        if (end > directoryOffset_) {
            return fail(index, Result::Differs, kOverlapsDirectory);
        }
        const std::uint64_t compressed = records_[index].compressed;
        const std::uint64_t dataEnd = compressed > UINT64_MAX - dataAt ? UINT64_MAX : dataAt + compressed;
        for (; nextEmpty < emptyBefore_.size() && emptyBefore_[nextEmpty] < dataEnd; ++nextEmpty) {
            if (emptyBefore_[nextEmpty] < dataAt || dataEnd - emptyBefore_[nextEmpty] < kZipEndRecordSize) {
                return fail(0, Result::Differs, kZipTwoDirectories);
            }
        }
        reached = end;
    }
    if (nextEmpty < emptyBefore_.size()) {
        return fail(0, Result::Differs, kZipTwoDirectories);
    }
    if (!listedInOrder) {
        offsetOrder_ = std::move(order);
    }
    return Result::Agrees;
}

std::uint64_t ZipHeaderCheck::readThrough(const std::vector<std::size_t>& order, std::size_t next,
                                          std::uint64_t from, std::uint64_t through) const {
    // Looked ahead only when reading, so each header is looked at about twice in all.
    for (; next < order.size(); ++next) {
        const std::uint64_t nextStart = records_[order[next]].offset;
        const std::uint64_t nextEnd = nextStart + localGuess(order[next]);
        if (nextStart > through + kLocalGap || nextEnd > from + kLocalWindow) {
            break;
        }
        through = std::max(through, nextEnd);
    }
    return through;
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
                                                  std::uint64_t& dataAt, std::uint64_t& end) {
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
        if (const Result read =
                readLocal(index, entry.offset, guess,
                          readThrough(order, position + 1, entry.offset, entry.offset + guess));
            read != Result::Agrees) {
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
    if (otherVersionNamesAnother(localName, localExtra, extraLength) ||
        otherVersionNamesAnother(name, name.data() + nameLength, centralExtraLength)) {
        return fail(index, Result::Differs, kOtherVersionPathName);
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

    dataAt = entry.offset + want;
    end = entry.compressed > UINT64_MAX - dataAt ? UINT64_MAX : dataAt + entry.compressed;
    // A local header that defers to a data descriptor may leave a field at zero for the descriptor to
    // give; a value it gives is still the directory's, or other readers unpack other bytes.
    const bool deferred = (flags & kDataDescriptorFlag) != 0;
    const auto agrees = [deferred](std::uint64_t local, std::uint64_t directory) {
        return local == directory || (deferred && local == 0);
    };
    // A local Zip64 field holds the size first whether or not it is needed.
    const auto zip64 = extraField(localExtra, extraLength, kZip64Field);
    Sizes field{0, 0, 0};
    std::size_t fieldAt = 0;
    const bool sizeInField = zip64 && take64(*zip64, fieldAt, field.size);
    const bool compressedInField = sizeInField && take64(*zip64, fieldAt, field.compressed);
    Sizes local{get32(header + 14), get32(header + 18), get32(header + 22)};
    if ((local.size == kUnset32 && !sizeInField) || (local.compressed == kUnset32 && !compressedInField)) {
        return fail(index, Result::Differs, kOtherDetails);
    }
    if (local.size == kUnset32) {
        local.size = field.size;
    }
    if (local.compressed == kUnset32) {
        local.compressed = field.compressed;
    }
    if (!agrees(local.crc, entry.crc) || !agrees(local.size, entry.size) ||
        !agrees(local.compressed, entry.compressed) ||
        (deferred && ((sizeInField && !agrees(field.size, entry.size)) ||
                      (compressedInField && !agrees(field.compressed, entry.compressed))))) {
        return fail(index, Result::Differs, kOtherDetails);
    }
    if (!deferred) {
        return Result::Agrees;
    }
    // The descriptor is the entry's: its checksum and sizes, 8 bytes each where the entry uses Zip64 (a
    // local Zip64 field, or a size only Zip64 can give), after a signature where there is one.
    const std::uint64_t dataEnd = end;
    const std::uint64_t plainLength =
        4 + (zip64 || entry.size >= kUnset32 || entry.compressed >= kUnset32 ? 16 : 8);
    if (dataEnd > directoryOffset_ || directoryOffset_ - dataEnd < plainLength) {
        end = dataEnd > UINT64_MAX - plainLength ? UINT64_MAX : dataEnd + plainLength;
        return Result::Agrees;  // it reaches into the directory, signed or not
    }
    constexpr std::size_t kLook = 8;  // a signature, or a checksum, and what follows it
    if (!inWindow(dataEnd, kLook)) {
        // Read with the headers that follow, as the next one is right behind it.
        if (const Result read =
                readLocal(index, dataEnd, kLook, readThrough(order, position + 1, dataEnd, dataEnd + kLook));
            read != Result::Agrees) {
            return read;
        }
        if (!inWindow(dataEnd, kLook)) {
            return fail(index, Result::Differs, kOverlapsDirectory);  // the file ends inside it
        }
    }
    // A checksum can read as the signature; a signature is then followed by the checksum.
    const unsigned char* after = window_.data() + (dataEnd - windowStart_);
    const bool signature = get32(after) == kDescriptorSignature &&
                           (entry.crc != kDescriptorSignature || get32(after + 4) == kDescriptorSignature);
    end = dataEnd + plainLength + (signature ? 4 : 0);
    return Result::Agrees;
}

ZipHeaderCheck::Result ZipHeaderCheck::checkReader(zip_t* archive) {
    if (result_ != Result::Agrees || !checked_) {
        return result_;
    }
    const ZipLibrary& zip = zipLibrary();
    zip_stat_t stat;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        const Record& entry = records_[index];
        const unsigned char* record = directory_.data() + entry.at;
        const std::size_t nameLength = get16(record + 28);
        const std::span<const unsigned char> stored(record + kCentralSize, nameLength);
        zip.statInit(&stat);
        if (zip.statIndex(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 ||
            (stat.valid & kComparedDetails) != kComparedDetails) {
            return fail(index, Result::Differs, kReadsTwoWays);
        }
        // libzip names an entry by its Unicode Path field where that applies and is UTF-8, and gives the
        // method a WinZip AES field names in place of the directory's 99 (and no checksum for AE-2).
        const std::span<const unsigned char> named(reinterpret_cast<const unsigned char*>(stat.name),
                                                   std::strlen(stat.name));
        const std::span<const unsigned char> path =
            pathName(stored, stored.data() + nameLength, get16(record + 30));
        if (((stat.valid & ZIP_STAT_CRC) != 0 && stat.crc != entry.crc) || stat.size != entry.size ||
            stat.comp_size != entry.compressed ||
            (get16(record + 10) != kAesMethod && stat.comp_method != get16(record + 10)) ||
            (!sameBytes(named, stored) && !sameBytes(named, path))) {
            return fail(index, Result::Differs, kReadsTwoWays);
        }
        // A field that applies names the entry for every other reader: libzip passes over one whose
        // name it does not take for UTF-8 (a NUL, a control character, bytes that are no UTF-8).
        if (!sameBytes(named, path) || (path.data() != stored.data() && holdsControlCharacter(path))) {
            return fail(index, Result::Differs, kUnreadablePathName);
        }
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
