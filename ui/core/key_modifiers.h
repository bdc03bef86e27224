// KeyModifiers: the modifier keys held during an input event, one flag per key in a 32-bit word.
#pragma once

#include <cstdint>

namespace qm {

class KeyModifiers {
  public:
    static constexpr std::uint32_t kShift = 1;
    static constexpr std::uint32_t kControl = 2;
    static constexpr std::uint32_t kAlt = 4;
    static constexpr std::uint32_t kCommand = 8;

    constexpr KeyModifiers() = default;
    constexpr explicit KeyModifiers(std::uint32_t flags) : flags_(flags) {}

    constexpr void clear() { flags_ = 0; }
    constexpr void set(std::uint32_t flags) { flags_ = flags; }
    constexpr void add(std::uint32_t flags) { flags_ |= flags; }
    // Every flag of the mask is held; an empty mask is always contained.
    constexpr bool contains(std::uint32_t mask) const { return (~flags_ & mask) == 0; }

    constexpr bool isShift() const { return (flags_ & kShift) != 0; }
    constexpr bool isControl() const { return (flags_ & kControl) != 0; }
    constexpr bool isAlt() const { return (flags_ & kAlt) != 0; }
    constexpr bool isCommand() const { return (flags_ & kCommand) != 0; }

    constexpr std::uint32_t flags() const { return flags_; }

    constexpr bool operator==(const KeyModifiers&) const = default;

  private:
    std::uint32_t flags_ = 0;
};

}  // namespace qm
