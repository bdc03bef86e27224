#include "engine/zip_checksum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zip_library.h"

namespace qm {
namespace {

std::uint32_t checksumOf(const std::string& text) {
    return updateZipChecksum(0, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(ZipChecksumTest, KnownValues) {
    EXPECT_EQ(checksumOf(""), 0u);
    EXPECT_EQ(checksumOf("123456789"), 0xcbf43926u);
    // Long enough to be folded: 0x00 to 0xff four times.
    std::string bytes;
    for (int i = 0; i < 1024; ++i) {
        bytes += static_cast<char>(i);
    }
    EXPECT_EQ(checksumOf(bytes), zipLibrary().crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), 1024));
}

// Every length around the folding's steps (16 and 64 bytes, with a tail), at every alignment, whole
// and continued from an earlier checksum, gives what zlib gives.
TEST(ZipChecksumTest, AgreesWithZlibAtEveryLengthAndAlignment) {
    std::vector<unsigned char> bytes(2048);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (unsigned char& byte : bytes) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        byte = static_cast<unsigned char>(state >> 56);
    }
    const auto zlib = zipLibrary().crc32;
    int mismatches = 0;
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 600; ++size) {
            const unsigned char* data = bytes.data() + offset;
            const auto expected = static_cast<std::uint32_t>(zlib(0, data, size));
            const std::uint32_t whole = updateZipChecksum(0, data, size);
            const auto continued = static_cast<std::uint32_t>(zlib(expected, data + size, 1000));
            if (whole != expected || updateZipChecksum(whole, data + size, 1000) != continued) {
                ADD_FAILURE() << "offset " << offset << ", " << size << " bytes";
                if (++mismatches == 5) {
                    return;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qm
