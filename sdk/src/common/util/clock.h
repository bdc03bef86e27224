// The wall clock in milliseconds, with a seam so that tests of animations and time-outs can drive
// time themselves.
#pragma once

#include <cstdint>

namespace qm {

// Milliseconds since 1970: seconds * 1000 + microseconds / 1000. Never fails.
std::int64_t currentTimeMillis();

// Replaces the wall clock for every thread; nullptr restores it. For tests only.
using TimeMillisSource = std::int64_t (*)();
void setCurrentTimeMillisSource(TimeMillisSource source);

}  // namespace qm
