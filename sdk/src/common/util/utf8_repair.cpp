#include "sdk/src/common/util/utf8_repair.h"

#include <string_view>

#include "sdk/src/common/util/utf.h"

namespace qm {

std::string wellFormedUtf8(std::string bytes) {
    makeWellFormedUtf8(bytes);
    return bytes;
}

void makeWellFormedUtf8(std::string& text, std::size_t from) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    // No sequence spans an ASCII byte, so each stretch between them is repaired on its own.
    const auto repaired = [](std::string_view stretch) { return wideToUtf8(utf8ToWide(stretch)); };
    const std::size_t n = text.size();
    std::size_t i = from;
    while (i < n) {
        if (ascii(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && !ascii(text[end]))
            ++end;
        const std::string_view stretch(text.data() + i, end - i);
        if (repaired(stretch) != stretch)
            break;
        i = end;
    }
    if (i == n)
        return;
    const std::size_t firstIllFormed = i;
    std::string rest;
    rest.reserve(n - i);
    while (i < n) {
        if (ascii(text[i])) {
            rest.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < n && !ascii(text[end]))
            ++end;
        rest += repaired(std::string_view(text).substr(i, end - i));
        i = end;
    }
    text.resize(firstIllFormed);
    text += rest;
}

}  // namespace qm
