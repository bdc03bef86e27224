/*
 * Fills a string from a linear congruential generator, taking the top byte of each 32-bit state.
 */
#include "tests/support/pattern_body.h"

namespace qm::test {

std::string patternBody(std::size_t size, std::uint32_t seed) {
    std::string body(size, '\0');
    std::uint32_t state = seed;
    for (char& c : body) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return body;
}

}  // namespace qm::test
