// The check of the "Content-Range" field of a 206 answer that a resumed transfer relies on: whether the
// partial body fits the bytes already received, and where it starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

struct ContentRangeCheck {
    bool passed = false;
    std::int64_t first = 0;  // the first byte of the partial body, when passed
    std::wstring message;    // why it failed, when not passed
};

// Checks `value` (the raw field) against the announced body length `total` and the resume point
// `received`. Numbers are signed 64-bit; a malformed value never throws, it fails with a message.
ContentRangeCheck checkContentRange(std::wstring_view value, std::int64_t total, std::int64_t received);

}  // namespace qm
