/*
 * Builds, copies, moves and prints errors that form a singly linked chain, each one owning its
 * cause. The walks over that chain are loops that start at the outermost error, so a deep chain
 * costs no extra stack. Both text builders read the same entries and tell messages from details by
 * comparing the key, and file names pass through shortenSourcePath first. A moved-from error keeps
 * its location but has no entries, cause or number, so empty() holds for it.
 */
#include "sdk/src/common/util/error.h"

#include <algorithm>
#include <iterator>
#include <locale>
#include <sstream>
#include <utility>

#include "sdk/src/common/util/program_version.h"
#include "sdk/src/common/util/source_tree_path.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

namespace {

// Finds the marker that starts the kept part of a build path; npos when there is none.
std::size_t findSourceMarker(std::string_view path) {
    // The order of this list decides, not the position in the path: "/generated/" is tried only
    // when neither "src" form occurs. Of several matches for one marker, rfind takes the last.
    for (std::string_view const marker : {"/src/", "\\src\\", "/generated/", "\\generated\\"}) {
        std::size_t const position = path.rfind(marker);
        if (position != std::string_view::npos) {
            return position;
        }
    }
    return std::string_view::npos;
}

std::wstring locationFile(std::optional<SourceLocation> const& location) {
    return location ? utf8ToWide(shortenSourcePath(sourceTreePath(location->file))) : std::wstring();
}

std::uint32_t locationLine(std::optional<SourceLocation> const& location) {
    return location ? location->line : 0;
}

std::wstring programVersion() {
    return utf8ToWide(kProgramVersionText);
}

}  // namespace

// For "/work/sdk/src/util/a.cpp" the marker is at 9 and the separator before it at 5, which leaves
// "sdk/src/util/a.cpp". A path with nothing before the marker, or no separator there beyond a
// leading one, comes back whole. The test for marker 0 also keeps marker - 1 from wrapping around.
std::string shortenSourcePath(std::string_view path) {
    std::size_t const marker = findSourceMarker(path);
    if (marker == std::string_view::npos || marker == 0) {
        return std::string(path);
    }
    std::size_t separator = path.rfind('/', marker - 1);
    if (separator == std::string_view::npos) {
        separator = path.rfind('\\', marker - 1);
    }
    if (separator == std::string_view::npos || separator == 0) {
        return std::string(path);
    }
    return std::string(path.substr(separator + 1));
}

Error::Error(std::wstring message, SourceLocation where) : location(where) {
    entries.emplace_back(std::wstring(kMessageKey), std::move(message));
}

Error::Error(std::wstring message, Entries details, SourceLocation where) : location(where) {
    entries.reserve(details.size() + 1);
    entries.emplace_back(std::wstring(kMessageKey), std::move(message));
    std::move(details.begin(), details.end(), std::back_inserter(entries));
}

Error::Error(Error const& other)
    : entries(other.entries), location(other.location), errorNumber(other.errorNumber) {
    // Copied link by link rather than recursively, so a long chain cannot exhaust the stack.
    std::unique_ptr<Error>* target = &cause;
    for (Error const* source = other.cause.get(); source != nullptr; source = source->cause.get()) {
        auto link = std::make_unique<Error>();
        link->entries = source->entries;
        link->location = source->location;
        link->errorNumber = source->errorNumber;
        *target = std::move(link);
        // The next copy goes into the empty cause of the link just added, which keeps the order.
        target = &(*target)->cause;
    }
}

Error& Error::operator=(Error const& other) {
    if (this != &other) {
        // The copy is complete before anything here changes, so an exception while copying leaves
        // this error as it was.
        Error copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The number needs the exchange because moving from an optional leaves it holding a value;
// clearing the entries likewise makes the source's emptiness certain.
Error::Error(Error&& other) noexcept
    : entries(std::move(other.entries)),
      cause(std::move(other.cause)),
      location(other.location),
      errorNumber(std::exchange(other.errorNumber, std::nullopt)) {
    other.entries.clear();
}

Error& Error::operator=(Error&& other) noexcept {
    if (this != &other) {
        // Take the source's parts first: `other` may live inside the chain we are about to drop.
        Entries takenEntries = std::move(other.entries);
        std::unique_ptr<Error> takenCause = std::move(other.cause);
        const std::optional<int> takenNumber = std::exchange(other.errorNumber, std::nullopt);
        other.entries.clear();
        location = other.location;
        errorNumber = takenNumber;
        // This may destroy `other` when it was a link of the old chain, so nothing below reads it.
        cause.reset();
        entries.clear();
        cause = std::move(takenCause);
        entries = std::move(takenEntries);
    }
    return *this;
}

Error::~Error() {
    // Unlinked from the front, one link at a time: each link is destroyed with no cause of its own,
    // so a chain of any length never recurses.
    std::unique_ptr<Error> next = std::move(cause);
    while (next) {
        // The move assignment empties next->cause before it deletes the old link.
        next = std::move(next->cause);
    }
}

Error& Error::setCause(Error inner) {
    cause = std::make_unique<Error>(std::move(inner));
    return *this;
}

std::optional<int> Error::chainErrorNumber() const noexcept {
    for (Error const* error = this; error != nullptr; error = error->cause.get()) {
        if (error->errorNumber) {
            return error->errorNumber;
        }
    }
    return std::nullopt;
}

// An error without a location still gets its header line, as "[ :0 ]".
std::wstring Error::describe() const {
    std::wostringstream text;
    text.imbue(std::locale::classic());  // no digit grouping, whatever the global locale
    for (Error const* error = this; error != nullptr; error = error->cause.get()) {
        if (error != this) {
            text << L'\n';
        }
        text << L"[ " << locationFile(error->location) << L':' << locationLine(error->location) << L" ]\n";
        for (auto const& [key, value] : error->entries) {
            if (key == kMessageKey) {
                text << value << L'\n';
            } else {
                text << L"  " << key << L": " << value << L'\n';
            }
        }
    }
    return text.str();
}

// One walk fills both message and details: "Save failed" caused by "Disk full" gives a two-line
// message, while details gets one "- file:line" block for each error. The report comes from a
// second walk, in describe().
ErrorDescription Error::userDescription() const {
    ErrorDescription description;
    for (Error const* error = this; error != nullptr; error = error->cause.get()) {
        if (!description.details.empty()) {
            description.details += L"\n\n";
        }
        description.details += L"- ";
        description.details += locationFile(error->location);
        description.details += L':';
        description.details += std::to_wstring(locationLine(error->location));
        for (auto const& [key, value] : error->entries) {
            if (key == kMessageKey) {
                if (!description.message.empty()) {
                    description.message += L'\n';
                }
                description.message += value;
            } else {
                description.details += L"\n  ";
                description.details += key;
                description.details += L": ";
                description.details += value;
            }
        }
    }
    description.details += L"\n\n";
    description.details += programVersion();
    description.report = programVersion() + L'\n' + describe();
    return description;
}

}  // namespace qm
