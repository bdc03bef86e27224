// The wire format of every pipe: each message is its payload length as an unsigned 32-bit
// little-endian number followed by the payload bytes, with nothing before, between or after messages.
// MessageFrameDecoder takes the bytes in pieces of any size and hands out whole messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The largest payload a reader accepts; a longer announced length is refused before anything is
// allocated for it.
inline constexpr std::uint32_t kMaxMessageLength = 16u * 1024u * 1024u;

// The four length bytes that precede a payload of `length` bytes.
std::string encodeMessageLength(std::uint32_t length);

class MessageFrameDecoder {
  public:
    // Takes the next bytes of the stream. Returns false (and stops taking bytes) once a length above
    // kMaxMessageLength was announced; refusedLength() then tells it.
    bool feed(std::string_view bytes);

    // Moves the oldest complete message into message; false when none is complete.
    bool next(std::string& message);

    // The refused length, when one was announced.
    std::optional<std::uint32_t> refusedLength() const noexcept { return refusedLength_; }

    // True while a message is partly received (its rest is lost if the stream ends now).
    bool inMessage() const noexcept { return headerFill_ > 0 || payload_.has_value(); }

  private:
    unsigned char header_[4] = {};
    std::size_t headerFill_ = 0;
    std::optional<std::string> payload_;  // the message being received, sized to its length
    std::size_t payloadFill_ = 0;
    std::deque<std::string> complete_;
    std::optional<std::uint32_t> refusedLength_;
};

}  // namespace qm
