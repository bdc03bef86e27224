/*
 * Builds log text from arguments and paths, putting a placeholder where an install identifier
 * stands. The argument lists test each word as a whole, through one shared helper. A path is
 * scanned character by character instead, because there the bracketed word can be surrounded by
 * other text.
 */
#include "app/argument_log_text.h"

#include "sdk/src/common/util/logging.h"

namespace qm {

bool isInstallIdWord(std::wstring_view word) {
    // The size test comes first because front() and back() need a non-empty view. A bare "[]"
    // already counts as an identifier.
    return word.size() >= 2 && word.front() == L'[' && word.back() == L']';
}

std::wstring loggableArgument(std::wstring_view word) {
    return std::wstring(isInstallIdWord(word) ? kRedactedArgument : word);
}

std::wstring loggablePath(std::wstring_view path) {
    std::wstring shown;
    std::size_t i = 0;
    while (i < path.size()) {
        const bool wordStart = i == 0 || path[i - 1] == L' ' || path[i - 1] == L'/';
        if (wordStart && path[i] == L'[') {
            const std::size_t close = path.find_first_of(L"] /", i + 1);
            // The closing bracket must end the word: "/a/[id].dmg" becomes "/a/<redacted>.dmg",
            // while "/a/[id]x" is copied as it is.
            if (close != std::wstring_view::npos && path[close] == L']' &&
                (close + 1 == path.size() ||
                 std::wstring_view(L" /.").find(path[close + 1]) != std::wstring_view::npos)) {
                shown += kRedactedArgument;
                // Resumes right after the bracket, so the blank, slash or dot that follows is
                // still copied.
                i = close + 1;
                continue;
            }
        }
        shown += path[i];
        ++i;
    }
    return shown;
}

std::wstring argumentListText(std::wstring_view label, const std::vector<std::wstring>& arguments) {
    std::wstring text(label);
    text += L'[';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += L", ";
        text += loggableArgument(arguments[i]);
    }
    text += L']';
    return text;
}

std::wstring commandLineText(const std::vector<std::wstring>& arguments) {
    std::wstring text = L"Command line: [";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += L", ";
        text += L'"' + loggableArgument(arguments[i]) + L'"';
    }
    text += L']';
    return text;
}

void logArgumentList(std::wstring_view label, const std::vector<std::wstring>& arguments) {
    logInfo(argumentListText(label, arguments));
}

}  // namespace qm
