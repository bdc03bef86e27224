// Error: the one value in which the system carries a failure: (key, value) text entries whose first
// is the message, an optional owned cause and the place in the code that made it. Also the texts
// derived from it for the log and for the error dialog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/src/common/util/source_location.h"

namespace qm {

// The three texts of the error dialog.
struct ErrorDescription {
    std::wstring message;  // the message values of the chain, one per line
    std::wstring details;  // per error a location line and its detail lines, then the version text
    std::wstring report;   // the version text, a line break and Error::describe
};

struct Error {
    using Entry = std::pair<std::wstring, std::wstring>;
    using Entries = std::vector<Entry>;

    // The key of message entries; any entry with exactly this key counts as a message.
    static constexpr std::wstring_view kMessageKey = L"Message";

    // ("Message", message) first, then details in insertion order.
    Entries entries;
    // The error that led to this one; the chain runs outermost first.
    std::unique_ptr<Error> cause;
    // Absent only for the empty error.
    std::optional<SourceLocation> location;
    // The system's error number (errno) where the failure came from a system call, so callers decide
    // by the number rather than by its text, which the locale translates.
    std::optional<int> errorNumber;

    // The empty error: no entries, no cause, no location.
    Error() noexcept = default;
    Error(std::wstring message, SourceLocation where = QM_CALLER_LOCATION());
    Error(std::wstring message, Entries details, SourceLocation where = QM_CALLER_LOCATION());

    // Deep copy: the copy shares no part of the cause chain with its source.
    Error(Error const& other);
    Error& operator=(Error const& other);
    // Takes entries and chain; the source keeps only its location.
    Error(Error&& other) noexcept;
    Error& operator=(Error&& other) noexcept;
    ~Error();

    // True for the empty error (no entries and no cause).
    bool empty() const noexcept { return entries.empty() && !cause; }

    // Takes ownership of a copy of `inner` as this error's cause, replacing any previous one.
    Error& setCause(Error inner);
    Error& setErrorNumber(int number) noexcept {
        errorNumber = number;
        return *this;
    }
    // The first error number along the chain, this error's own before its causes'.
    std::optional<int> chainErrorNumber() const noexcept;

    // The log text of this error and its whole chain.
    std::wstring describe() const;
    // The dialog texts.
    ErrorDescription userDescription() const;
};

// Cuts a build path down to the folder that holds its "src" (or "generated") folder, so texts show
// "sdk/src/common/util/error.cpp" however the build spelt the path.
std::string shortenSourcePath(std::string_view path);

}  // namespace qm
