/*
 * Orders texts by cutting both into alternating runs and comparing them pairwise until one pair
 * differs. Letters and whole texts go through the process locale's collation, digit runs through
 * plain text comparison without its help. The position of a run in the list alone tells which
 * comparison applies.
 */
#include "sdk/src/common/util/natural_compare.h"

#include <algorithm>
#include <locale>

#include "sdk/src/common/util/process_locale.h"

namespace qm {

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

int collate(std::wstring_view a, std::wstring_view b) {
    const auto& collation = std::use_facet<std::collate<wchar_t>>(processLocale());
    return sign(collation.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size()));
}

// Digit runs as text, so runs too long for any integer type (catalogue names are outside input)
// still compare by value.
int compareDigitRuns(std::wstring_view a, std::wstring_view b) {
    const auto significant = [](std::wstring_view run) {
        const std::size_t first = run.find_first_not_of(L'0');
        return first == std::wstring_view::npos ? std::wstring_view() : run.substr(first);
    };
    const std::wstring_view x = significant(a);
    const std::wstring_view y = significant(b);
    // Without leading zeros the longer run is the larger number: "10" beats "9" by length, and
    // only equal lengths need the digit-by-digit comparison.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    if (const int c = x.compare(y); c != 0)
        return sign(c);
    // Equal values, such as "007" and "7", are told apart by their zeros: here 3 characters
    // against 1 gives 1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

}  // namespace

std::vector<std::wstring> splitDigitRuns(std::wstring_view text) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(processLocale());
    // Starting with one empty non-digit run keeps digit runs at odd indexes: "7a" gives "", "7",
    // "a". naturalCompare relies on this.
    std::vector<std::wstring> runs(1);
    bool inDigits = false;
    for (const wchar_t c : text) {
        const bool digit = ctype.is(std::ctype_base::digit, c);
        if (digit != inDigits) {
            runs.emplace_back();
            inDigits = digit;
        }
        runs.back().push_back(c);
    }
    return runs;
}

int naturalCompare(std::wstring_view a, std::wstring_view b) {
    const std::vector<std::wstring> left = splitDigitRuns(a);
    const std::vector<std::wstring> right = splitDigitRuns(b);
    const std::size_t n = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= left.size())
            return -1;
        if (i >= right.size())
            return 1;
        const int c =
            (i % 2 == 1) ? compareDigitRuns(left[i], right[i]) : collate(toLower(left[i]), toLower(right[i]));
        if (c != 0)
            return c;
    }
    // Reached when the runs tie, for example for texts that differ only in case.
    return collate(a, b);
}

}  // namespace qm
