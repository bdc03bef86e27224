/*
 * Flattens wide text into one UTF-8 line and hands it straight to the standard error descriptor,
 * with no stream buffer between. All cleaning is done on wide characters and the conversion comes
 * last, so the tests never see part of a multi-byte sequence.
 */
#include "sdk/src/common/util/stderr_line.h"

#include <unistd.h>

#include <cerrno>

#include "sdk/src/common/util/control_character_escape.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

bool isLineBreak(wchar_t c) {
    return c == L'\n' || c == L'\r';
}

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

// Cuts the text piece by piece at CR or LF. For example, " a\r\n\n b\tc " yields the pieces "a",
// two empty ones and "b\tc", and becomes "a b c".
std::string oneLine(std::wstring_view text) {
    std::wstring line;
    line.reserve(text.size());
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && !isLineBreak(text[end])) {
            ++end;
        }
        std::wstring_view piece = text.substr(0, end);
        text.remove_prefix(end < text.size() ? end + 1 : end);
        while (!piece.empty() && isBlank(piece.front())) {
            piece.remove_prefix(1);
        }
        while (!piece.empty() && isBlank(piece.back())) {
            piece.remove_suffix(1);
        }
        // CR LF counts as two breaks, so the empty piece between them is dropped here and adds no
        // second blank.
        if (piece.empty()) {
            continue;
        }
        if (!line.empty()) {
            line += L' ';
        }
        for (const wchar_t c : piece) {
            // The tab is tested first, so an inner tab becomes a blank whatever isLineControl says
            // of it.
            line += c == L'\t' ? L' ' : isLineControl(c) ? L'?' : c;
        }
    }
    return wideToUtf8(line);
}

void writeStderrLine(std::wstring_view text) noexcept {
    try {
        const std::string line = oneLine(text) + "\n";
        std::string_view rest(line);
        while (!rest.empty()) {
            // A write may take only part of the line; the loop then sends the remainder.
            const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
            // A signal that arrived before any byte was written is no failure, so the same bytes
            // are tried again.
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
    } catch (...) {
        // Out of memory: the line is lost; the log still has it.
    }
}

}  // namespace qm
