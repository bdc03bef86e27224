// The zip format's little-endian fields, read from bytes in memory.
#pragma once

#include <cstdint>

namespace qm {

inline std::uint16_t get16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::uint32_t get32(const unsigned char* at) {
    return static_cast<std::uint32_t>(get16(at)) | static_cast<std::uint32_t>(get16(at + 2)) << 16;
}

inline std::uint64_t get64(const unsigned char* at) {
    return static_cast<std::uint64_t>(get32(at)) | static_cast<std::uint64_t>(get32(at + 4)) << 32;
}

}  // namespace qm
