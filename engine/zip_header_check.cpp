#include "engine/zip_header_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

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
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
// Only encryption (bit 0) and strong encryption (bit 6) must agree between the two headers: they
// decide how the data reads. The other bits are hints (deflate level, UTF-8 names) or the local
// header's own business (bit 3: sizes in a data descriptor), so a difference there is no damage.
constexpr std::uint16_t kEncryptionFlags = 0x0001 | 0x0040;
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
        records_.push_back(at);
        at += recordLength;
    }
    return records_.size() == entries ? Result::Agrees : Result::Differs;
}

ZipHeaderCheck::Result ZipHeaderCheck::check(zip_uint64_t index, const zip_stat_t& stat) {
    if (!loaded_) {
        loadResult_ = loadDirectory();
        loaded_ = true;
    }
    if (loadResult_ != Result::Agrees) {
        return loadResult_;
    }
    if (index >= records_.size()) {
        return Result::Differs;
    }
    const unsigned char* record = directory_.data() + records_[index];
    const std::size_t nameLength = get16(record + 28);
    const unsigned char* name = record + kCentralSize;
    Sizes central{get32(record + 16), get32(record + 20), get32(record + 24)};
    std::uint64_t offset = get32(record + 42);
    if (central.size == kUnset32 || central.compressed == kUnset32 || offset == kUnset32) {
        const auto field = extraField(name + nameLength, get16(record + 30), kZip64Field);
        std::size_t at = 0;
        if (!field || (central.size == kUnset32 && !take64(*field, at, central.size)) ||
            (central.compressed == kUnset32 && !take64(*field, at, central.compressed)) ||
            (offset == kUnset32 && !take64(*field, at, offset))) {
            return Result::Differs;
        }
    }
    if (((stat.valid & ZIP_STAT_CRC) != 0 && stat.crc != central.crc) ||
        ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size != central.size) ||
        ((stat.valid & ZIP_STAT_COMP_SIZE) != 0 && stat.comp_size != central.compressed)) {
        return Result::Differs;
    }

    if (const Result read = readAt(offset, local_, kLocalSize); read != Result::Agrees) {
        return read;
    }
    if (get32(local_.data()) != kLocalSignature || get16(local_.data() + 26) != nameLength) {
        return Result::Differs;
    }
    const std::uint16_t flags = get16(local_.data() + 6);
    if (get16(local_.data() + 8) != get16(record + 10) ||
        (flags & kEncryptionFlags) != (get16(record + 8) & kEncryptionFlags)) {
        return Result::Differs;
    }
    Sizes local{get32(local_.data() + 14), get32(local_.data() + 18), get32(local_.data() + 22)};
    const std::size_t extraLength = get16(local_.data() + 28);
    if (const Result read = readAt(offset + kLocalSize, local_, nameLength + extraLength);
        read != Result::Agrees) {
        return read;
    }
    if (std::memcmp(local_.data(), name, nameLength) != 0) {
        return Result::Differs;
    }
    if ((flags & kDataDescriptorFlag) != 0) {
        return Result::Agrees;
    }
    if (local.size == kUnset32 || local.compressed == kUnset32) {
        // A local Zip64 field holds the size first whether or not it is needed.
        const auto field = extraField(local_.data() + nameLength, extraLength, kZip64Field);
        std::size_t at = 0;
        std::uint64_t size = 0;
        if (!field || !take64(*field, at, size) ||
            (local.compressed == kUnset32 && !take64(*field, at, local.compressed))) {
            return Result::Differs;
        }
        if (local.size == kUnset32) {
            local.size = size;
        }
    }
    return local.crc == central.crc && local.size == central.size && local.compressed == central.compressed
               ? Result::Agrees
               : Result::Differs;
}

}  // namespace qm
