// Natural ordering of texts: runs of digits compare by their numeric value, the rest by the
// process-wide locale's collation without regard to case ("file2" < "file10").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Alternating runs of non-digits and digits, starting with a non-digit run (empty when the text
// starts with a digit); an empty text gives one empty run.
std::vector<std::wstring> splitDigitRuns(std::wstring_view text);

// -1, 0 or 1. Pairs of runs are compared in order: digit runs by value (any length; equal values:
// the shorter run, with fewer leading zeros, first), other runs by collation after toLower. A text
// that runs out of runs first is less. All equal: the collation of the whole texts decides.
int naturalCompare(std::wstring_view a, std::wstring_view b);

}  // namespace qm
