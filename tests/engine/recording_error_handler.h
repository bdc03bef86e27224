// RecordingErrorHandler: an ErrorHandler for tests that keeps every error it is handed, fatal and
// non-fatal apart, in order.
#pragma once

#include <vector>

#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/error_handler.h"

namespace qm::test {

class RecordingErrorHandler final : public ErrorHandler {
  public:
    void fatalError(const Error& error) override { fatal.push_back(error); }
    void nonFatalError(const Error& error) override { nonFatal.push_back(error); }

    std::vector<Error> fatal;
    std::vector<Error> nonFatal;
};

// The message of an error (its first entry); empty for the empty error.
inline std::wstring messageOf(const Error& error) {
    return error.entries.empty() ? std::wstring() : error.entries.front().second;
}

}  // namespace qm::test
