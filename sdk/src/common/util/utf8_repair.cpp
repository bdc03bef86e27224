#include "sdk/src/common/util/utf8_repair.h"

#include <string_view>

#include "sdk/src/common/util/utf.h"

namespace qm {

std::string wellFormedUtf8(std::string bytes) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n && ascii(bytes[i]))
        ++i;
    if (i == n)
        return bytes;
    // No sequence spans an ASCII byte, so each stretch between them is repaired on its own.
    std::string out;
    out.reserve(n);
    out.append(bytes, 0, i);
    while (i < n) {
        if (ascii(bytes[i])) {
            out.push_back(bytes[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < n && !ascii(bytes[end]))
            ++end;
        out += wideToUtf8(utf8ToWide(std::string_view(bytes).substr(i, end - i)));
        i = end;
    }
    return out;
}

}  // namespace qm
