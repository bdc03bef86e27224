#include "engine/zip_checksum.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/zip_library.h"

namespace qm {

namespace {

#if defined(__x86_64__)

// Runs shorter than this cost more to set up for than they save.
constexpr std::size_t kFoldMinimum = 64;

#define QM_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

QM_FOLD_TARGET inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane multiplied forward by the distance `by` holds, plus the bytes that lie there.
QM_FOLD_TARGET inline __m128i forward(__m128i lane, __m128i by, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(lane, by, 0x00), _mm_clmulepi64_si128(lane, by, 0x11)), next);
}

// Folds the CRC register (not inverted at its ends) over size bytes, a multiple of 16 and at least
// 64: four lanes of 128 bits are folded forward 512 bits at a time, then into one, then reduced to
// 32 bits. The constants are powers of x modulo the bit-reflected polynomial 0x1DB710641.
QM_FOLD_TARGET std::uint32_t fold(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    const __m128i by512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i by32 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // mu, the polynomial
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = forward(x0, by512, load(data));
        x1 = forward(x1, by512, load(data + 16));
        x2 = forward(x2, by512, load(data + 32));
        x3 = forward(x3, by512, load(data + 48));
    }
    x0 = forward(x0, by128, x1);
    x0 = forward(x0, by128, x2);
    x0 = forward(x0, by128, x3);
    for (; size >= 16; data += 16, size -= 16) {
        x0 = forward(x0, by128, load(data));
    }
    // 128 bits to 64, then to 32 appended zero bits' worth, then the Barrett reduction.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, by128, 0x10), _mm_srli_si128(x0, 8));
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), by32, 0x00), _mm_srli_si128(x0, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
}

bool canFold() {
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

}  // namespace

std::uint32_t updateZipChecksum(std::uint32_t crc, const unsigned char* data, std::size_t size) {
#if defined(__x86_64__)
    if (size >= kFoldMinimum && canFold()) {
        const std::size_t folded = size & ~std::size_t{15};
        // zlib inverts the register on the way in and out; the folding works on it as it is.
        crc = ~fold(~crc, data, folded);
        data += folded;
        size -= folded;
    }
#endif
    return static_cast<std::uint32_t>(zipLibrary().crc32(crc, data, size));
}

}  // namespace qm
