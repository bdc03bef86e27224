#include "sdk/src/common/util/number_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

constexpr std::size_t kMaxNumberLength = 100;

// "inf", "nan", "nan(ind)" (negative quiet NaN without payload) or "nan(snan)", after "-" when the
// sign bit is set.
std::string nonFiniteText(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const bool negative = (bits >> 31) != 0;
    std::string text = negative ? "-" : "";
    if (std::isinf(v))
        return text + "inf";
    const bool quiet = (bits & 0x00400000u) != 0;
    const bool payload = (bits & 0x003FFFFFu) != 0;
    if (!quiet)
        return text + "nan(snan)";
    if (negative && !payload)
        return text + "nan(ind)";
    return text + "nan";
}

// |v| in fixed notation with the given decimals (negative: 6), correctly rounded, ties to even, with
// "-" when the sign bit is set; empty when longer than kMaxNumberLength.
std::string fixedText(float v, int precision) {
    if (precision < 0)
        precision = 6;
    // At least one digit, the point and the decimals: too long before anything is formatted.
    if (static_cast<std::size_t>(precision) + 2 > kMaxNumberLength)
        return {};
    char buffer[kMaxNumberLength + 64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", precision, static_cast<double>(v));
    if (length < 0 || static_cast<std::size_t>(length) > kMaxNumberLength)
        return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

int floorLog10(float v) {
    return static_cast<int>(std::floor(std::log10(std::fabs(v))));
}

}  // namespace

std::wstring formatNumber(const NumberFormat& format, float v) {
    const std::uint32_t flags = format.flags;
    const int d = std::max(format.digits, 0);
    if (v == 0.0f)
        v = 0.0f;  // no "-0"
    const bool finite = std::isfinite(v);

    std::string text;
    std::wstring prefix;
    if (!finite) {
        // No prefix and no decimals for infinities and NaNs: the word alone.
        text = nonFiniteText(v);
    } else {
        int e = v == 0.0f ? -10 : floorLog10(v);
        if ((flags & NumberFormat::kiloPrefix) != 0 && e >= 3) {
            prefix = L"k";
            v /= 1000.0f;
            e -= 3;
        } else if ((flags & NumberFormat::milliPrefix) != 0 && e < 0) {
            prefix = L"m";
            v *= 1000.0f;
            e += 3;
        }
        const int g = std::min(std::max(4 - e, 0), 4);
        const bool adaptive = (flags & NumberFormat::adaptiveDecimals) != 0;
        // Widened so that huge digit counts cannot overflow; such counts end as empty text.
        long long p = 0;
        long long x = 0;
        if ((flags & NumberFormat::significantDigits) == 0) {
            p = adaptive ? g : d;
            x = adaptive ? static_cast<long long>(d) - g : 0;
        } else {
            const long long h =
                std::min(static_cast<long long>(d) - 1, std::max(static_cast<long long>(d) - e - 1, 0LL));
            if (adaptive) {
                p = g;
                x = h - g;
            } else {
                p = h;
                if (v != 0.0f) {
                    const double m = std::pow(10.0, static_cast<double>(floorLog10(v)) + 1.0 - d);
                    v = static_cast<float>(std::round(static_cast<double>(v) / m) * m);
                }
            }
        }
        if (p > 999'999'999)
            return {};
        text = fixedText(v, static_cast<int>(p));
        if (text.empty())
            return {};
        if (x < 0) {
            // Only decimals are cut: an integer's own zeros are never part of the adjustment.
            if (text.find('.') != std::string::npos) {
                long long removable = std::min(-x, 5LL);
                while (removable > 0 && text.back() == '0') {
                    text.pop_back();
                    --removable;
                }
                if (text.back() == '.')
                    text.pop_back();
            }
        } else if (x > 0) {
            const std::size_t extra = static_cast<std::size_t>(x) + (p == 0 ? 1 : 0);
            if (text.size() + extra > kMaxNumberLength)
                return {};
            if (p == 0)
                text.push_back('.');
            text.append(static_cast<std::size_t>(x), '0');
        }
    }

    std::wstring result = latin1ToWide(text);
    if ((flags & NumberFormat::plusSign) != 0 && v >= 0.0f)
        result.insert(result.begin(), L'+');
    if (!format.unit.empty() || !prefix.empty()) {
        result.push_back(L'\u202F');
        result += prefix;
        result += format.unit;
    }
    if (!result.empty() && result.front() == L'-')
        result.front() = L'\u2212';
    return result;
}

}  // namespace qm
