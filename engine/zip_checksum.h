// The CRC-32 that zip gives each entry, computed with carry-less multiplication where the processor
// has it (several times faster than zlib's tables, which would otherwise take a third of the time
// spent inflating an entry), and with zlib's crc32 elsewhere and for the last few bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm {

// The checksum of the bytes that gave crc followed by size bytes at data; 0 for no bytes at all,
// exactly as zlib's crc32.
std::uint32_t updateZipChecksum(std::uint32_t crc, const unsigned char* data, std::size_t size);

}  // namespace qm
