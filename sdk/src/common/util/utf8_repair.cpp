#include "sdk/src/common/util/utf8_repair.h"

#include <stdexcept>
#include <string_view>

#include "sdk/src/common/util/utf.h"

namespace qm {

void makeWellFormedUtf8(std::string& text, std::size_t from) {
    if (from > text.size())
        throw std::out_of_range("makeWellFormedUtf8: from lies past the end of the text");
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const std::size_t n = text.size();
    // The text from the first ill-formed stretch on, repaired; nothing is copied before that.
    std::string rest;
    std::size_t firstIllFormed = std::string::npos;
    std::size_t i = from;
    while (i < n) {
        std::size_t end = i;
        while (end < n && ascii(text[end]))
            ++end;
        if (firstIllFormed != std::string::npos)
            rest.append(text, i, end - i);
        // No sequence spans an ASCII byte, so each stretch between them is repaired on its own.
        i = end;
        while (end < n && !ascii(text[end]))
            ++end;
        if (end == i)
            break;
        const std::string_view stretch(text.data() + i, end - i);
        std::string repaired = wideToUtf8(utf8ToWide(stretch));
        if (firstIllFormed == std::string::npos && repaired != stretch) {
            firstIllFormed = i;
            rest.reserve(n - i);
        }
        if (firstIllFormed != std::string::npos)
            rest += repaired;
        i = end;
    }
    if (firstIllFormed == std::string::npos)
        return;
    text.resize(firstIllFormed);
    text += rest;
}

}  // namespace qm
