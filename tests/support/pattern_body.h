// patternBody: test content whose bytes differ from position to position, so that a transfer that
// shifts, repeats or drops a piece shows in a comparison. The same size and seed give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qm::test {

std::string patternBody(std::size_t size, std::uint32_t seed = 12345);

}  // namespace qm::test
