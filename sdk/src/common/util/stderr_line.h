// Standard error as the unattended run's place for what a window would show: one line per message,
// whatever the message holds (text from a server or a file cannot break the line or steer a terminal).
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The text as one line of UTF-8 without a final line feed: each of its lines trimmed of blanks and
// tabs, empty ones dropped, the rest joined by one blank; any other isLineControl character becomes
// "?". The controls are the log's, but the log writes them as escapes: it is the record a maintainer
// reads for what a text held, while this line is a sentence for the person running the program, and
// the log keeps the exact text beside it.
std::string oneLine(std::wstring_view text);

// Writes oneLine(text) and a line feed to standard error in one write, so that lines written by
// several threads never mix. Any thread; never throws.
void writeStderrLine(std::wstring_view text) noexcept;

}  // namespace qm
