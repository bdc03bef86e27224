/*
 * Checks the framing that turns a byte stream back into messages: four length bytes, lowest first,
 * then the payload. A decoder is fed pieces of any size and hands out whole messages one by one,
 * keeping a partial one until more bytes come. A length above the limit makes it refuse that piece
 * and what follows.
 */
#include "platform/linux/message_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

std::string frame(const std::string& payload) {
    return encodeMessageLength(static_cast<std::uint32_t>(payload.size())) + payload;
}

// Takes messages until no whole one is left, so it can run after each feed.
std::vector<std::string> drain(MessageFrameDecoder& decoder) {
    std::vector<std::string> messages;
    std::string message;
    while (decoder.next(message))
        messages.push_back(message);
    return messages;
}

TEST(MessageFramingTest, LengthIsLittleEndian) {
    EXPECT_EQ(encodeMessageLength(0), std::string(4, '\0'));
    EXPECT_EQ(encodeMessageLength(0x01020304), std::string("\x04\x03\x02\x01", 4));
}

TEST(MessageFramingTest, MessagesSurviveAnySplitOfTheStream) {
    const std::vector<std::string> messages = {"", "one", std::string("\0\x01\xff", 3),
                                               std::string(70000, 'x'), ""};
    std::string stream;
    for (const auto& message : messages)
        stream += frame(message);

    // Sizes 1 and 3 cut through a length field, 4 is exactly the first empty message, 5 ends one
    // byte into the next length, and 4099 cuts the 70000-byte payload. The last size feeds the
    // whole stream at once.
    for (const std::size_t piece :
         {std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5), std::size_t(4099), stream.size()}) {
        SCOPED_TRACE("piece size " + std::to_string(piece));
        MessageFrameDecoder decoder;
        std::vector<std::string> received;
        for (std::size_t offset = 0; offset < stream.size(); offset += piece) {
            ASSERT_TRUE(decoder.feed(std::string_view(stream).substr(offset, piece)));
            for (auto& message : drain(decoder))
                received.push_back(message);
        }
        EXPECT_EQ(received, messages);
        EXPECT_FALSE(decoder.inMessage());
    }
}

TEST(MessageFramingTest, LengthAboveTheLimitIsRefusedBeforeThePayload) {
    MessageFrameDecoder atLimit;
    EXPECT_TRUE(atLimit.feed(encodeMessageLength(kMaxMessageLength)));
    // A length equal to the limit passes, and its payload is now awaited.
    EXPECT_TRUE(atLimit.inMessage());

    for (const std::uint32_t length : {kMaxMessageLength + 1, 0xFFFFFFFFu}) {
        MessageFrameDecoder decoder;
        EXPECT_TRUE(decoder.feed(frame("before")));
        EXPECT_FALSE(decoder.feed(encodeMessageLength(length) + "rest"));
        EXPECT_EQ(decoder.refusedLength(), length);
        EXPECT_FALSE(decoder.feed(frame("after")));
        // What arrived whole before the refusal can still be taken; nothing after it.
        EXPECT_EQ(drain(decoder), std::vector<std::string>{"before"});
    }
}

}  // namespace
}  // namespace qm
