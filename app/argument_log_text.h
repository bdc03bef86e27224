// How argument lists appear in the log. An install identifier (a word in square brackets) is a
// credential that the window controller claims on the server, so it is never written out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// What a redacted word is shown as.
inline constexpr std::wstring_view kRedactedArgument = L"<redacted>";

// True for a word written in square brackets: the form of an install identifier.
bool isInstallIdWord(std::wstring_view word);

// The word as the log shows it: kRedactedArgument for an install identifier, else the word.
std::wstring loggableArgument(std::wstring_view word);

// A path as the log shows it: every word in square brackets (at the start of a component or after a
// blank, ending before a blank, a "/", a "." or the end) becomes kRedactedArgument, so the path of a
// disk image named with an install identifier never shows it.
std::wstring loggablePath(std::wstring_view path);

// label + "[" + the loggable words joined by ", " + "]".
std::wstring argumentListText(std::wstring_view label, const std::vector<std::wstring>& arguments);

// "Command line: [" + each loggable word in double quotes, joined by ", " + "]".
std::wstring commandLineText(const std::vector<std::wstring>& arguments);

// Writes argumentListText as an info line.
void logArgumentList(std::wstring_view label, const std::vector<std::wstring>& arguments);

}  // namespace qm
