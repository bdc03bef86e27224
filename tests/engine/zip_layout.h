// The records of a zip archive written byte by byte (stored entries), for layouts no writer makes: a
// directory anywhere, end records in a comment, Zip64 fields, and data given a chosen checksum.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/engine/zip_builder.h"

namespace qm::test {

// A stored entry's local header, its name and extra fields; the data follows it.
inline std::string localHeaderBytes(std::string_view name, std::string_view data,
                                    std::string_view extra = {}) {
    std::string out;
    putLittleEndian(out, 0x04034b50, 4);
    putLittleEndian(out, 20, 2);
    putLittleEndian(out, 0, 2 + 2 + 2 + 2);  // flags, method, time, date
    putLittleEndian(out, rawZipChecksum(data), 4);
    putLittleEndian(out, data.size(), 4);
    putLittleEndian(out, data.size(), 4);
    putLittleEndian(out, name.size(), 2);
    putLittleEndian(out, extra.size(), 2);
    out += name;
    out += extra;
    return out;
}

// The directory record of a stored regular file (mode 0644) whose local header lies at offset.
inline std::string centralRecordBytes(std::string_view name, std::string_view data, std::uint32_t offset,
                                      std::string_view extra = {}) {
    std::string out;
    putLittleEndian(out, 0x02014b50, 4);
    putLittleEndian(out, 3 << 8 | 20, 2);
    putLittleEndian(out, 20, 2);
    putLittleEndian(out, 0, 2 + 2 + 2 + 2);
    putLittleEndian(out, rawZipChecksum(data), 4);
    putLittleEndian(out, data.size(), 4);
    putLittleEndian(out, data.size(), 4);
    putLittleEndian(out, name.size(), 2);
    putLittleEndian(out, extra.size(), 2);
    putLittleEndian(out, 0, 2 + 2 + 2);  // comment, disk, internal attributes
    putLittleEndian(out, (0100644u) << 16, 4);
    putLittleEndian(out, offset, 4);
    out += name;
    out += extra;
    return out;
}

inline std::string endRecordBytes(std::uint16_t entries, std::uint32_t size, std::uint32_t offset,
                                  std::uint16_t commentLength = 0) {
    std::string out;
    putLittleEndian(out, 0x06054b50, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, entries, 2);
    putLittleEndian(out, entries, 2);
    putLittleEndian(out, size, 4);
    putLittleEndian(out, offset, 4);
    putLittleEndian(out, commentLength, 2);
    return out;
}

// A Zip64 end record, its locator (pointing at the record, which lies at at) and the plain end
// record that gives way to them.
inline std::string zip64EndBytes(std::uint64_t at, std::uint64_t entries, std::uint64_t size,
                                 std::uint64_t offset) {
    std::string out;
    putLittleEndian(out, 0x06064b50, 4);
    putLittleEndian(out, 44, 8);
    putLittleEndian(out, 45, 2);
    putLittleEndian(out, 45, 2);
    putLittleEndian(out, 0, 8);
    putLittleEndian(out, entries, 8);
    putLittleEndian(out, entries, 8);
    putLittleEndian(out, size, 8);
    putLittleEndian(out, offset, 8);
    putLittleEndian(out, 0x07064b50, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, at, 8);
    putLittleEndian(out, 1, 4);
    return out + endRecordBytes(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
}

// A directory record's Zip64 extra field holding only the local header's offset.
inline std::string zip64OffsetField(std::uint64_t offset) {
    std::string out;
    putLittleEndian(out, 0x0001, 2);
    putLittleEndian(out, 8, 2);
    putLittleEndian(out, offset, 8);
    return out;
}

// Four bytes that give data followed by them the checksum crc: the checksum is affine in them.
inline std::string checksumSuffix(std::string_view data, std::uint32_t crc) {
    const std::string base = std::string(data) + std::string(4, '\0');
    const std::uint32_t zero = rawZipChecksum(base);
    // Row j: the change of bit j of the suffix, and which suffix bits make it up.
    std::array<std::uint32_t, 32> change{};
    std::array<std::uint32_t, 32> bits{};
    for (int j = 0; j < 32; ++j) {
        std::string flipped = base;
        flipped[data.size() + static_cast<std::size_t>(j / 8)] ^= static_cast<char>(1 << (j % 8));
        change[static_cast<std::size_t>(j)] = rawZipChecksum(flipped) ^ zero;
        bits[static_cast<std::size_t>(j)] = 1u << j;
    }
    // Gauss-Jordan over GF(2): each bit of the checksum gets a row of its own.
    std::array<int, 32> pivotOf{};
    std::array<bool, 32> used{};
    pivotOf.fill(-1);
    for (int bit = 31; bit >= 0; --bit) {
        for (std::size_t row = 0; row < 32; ++row) {
            if (used[row] || (change[row] >> bit & 1) == 0) {
                continue;
            }
            used[row] = true;
            pivotOf[static_cast<std::size_t>(bit)] = static_cast<int>(row);
            for (std::size_t other = 0; other < 32; ++other) {
                if (other != row && (change[other] >> bit & 1) != 0) {
                    change[other] ^= change[row];
                    bits[other] ^= bits[row];
                }
            }
            break;
        }
    }
    std::uint32_t want = crc ^ zero;
    std::uint32_t suffix = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const int pivot = pivotOf[static_cast<std::size_t>(bit)];
        if ((want >> bit & 1) != 0 && pivot >= 0) {
            want ^= change[static_cast<std::size_t>(pivot)];
            suffix ^= bits[static_cast<std::size_t>(pivot)];
        }
    }
    std::string out;
    putLittleEndian(out, suffix, 4);
    if (rawZipChecksum(std::string(data) + out) != crc) {
        throw std::runtime_error("no suffix gives that checksum");
    }
    return out;
}

}  // namespace qm::test
