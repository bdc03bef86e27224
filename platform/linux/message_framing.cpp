/*
 * Turns message lengths into four bytes and a byte stream back into messages. feed alternates
 * between filling header_ and filling payload_, keeping its position between calls, and queues
 * finished payloads for next.
 */
#include "platform/linux/message_framing.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qm {

std::string encodeMessageLength(std::uint32_t length) {
    std::string bytes(4, '\0');
    // Lowest byte first: 258 (0x0102) becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return bytes;
}

bool MessageFrameDecoder::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (refusedLength_)
            return false;
        if (!payload_) {
            const std::size_t take = std::min(bytes.size(), sizeof header_ - headerFill_);
            std::memcpy(header_ + headerFill_, bytes.data(), take);
            headerFill_ += take;
            bytes.remove_prefix(take);
            if (headerFill_ < sizeof header_)
                break;
            const std::uint32_t length = std::uint32_t(header_[0]) | std::uint32_t(header_[1]) << 8 |
                                         std::uint32_t(header_[2]) << 16 | std::uint32_t(header_[3]) << 24;
            headerFill_ = 0;
            if (length > kMaxMessageLength) {
                // Final for this decoder: later feeds return false, but messages completed earlier
                // can still be fetched with next.
                refusedLength_ = length;
                return false;
            }
            payload_.emplace(length, '\0');
            payloadFill_ = 0;
        }
        // Reached in the same pass as the header, even with no bytes left, so that a message of
        // length 0 completes at once and is queued as empty text.
        const std::size_t take = std::min(bytes.size(), payload_->size() - payloadFill_);
        std::memcpy(payload_->data() + payloadFill_, bytes.data(), take);
        payloadFill_ += take;
        bytes.remove_prefix(take);
        if (payloadFill_ == payload_->size()) {
            complete_.push_back(std::move(*payload_));
            payload_.reset();
        }
    }
    return !refusedLength_;
}

bool MessageFrameDecoder::next(std::string& message) {
    if (complete_.empty())
        return false;
    message = std::move(complete_.front());
    complete_.pop_front();
    return true;
}

}  // namespace qm
