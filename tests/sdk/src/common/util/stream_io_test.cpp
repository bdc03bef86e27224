/*
 * Checks the line and record helpers on in-memory streams, comparing exact bytes on the narrow
 * side and decoded text on the wide side. The tests look at the stream's flags and position as
 * well as the returned value, because a short read shows in the fail flag while a refused length
 * throws. Length fields for the reading tests are mostly built by hand, so those inputs do not
 * depend on the writer.
 */
#include "sdk/src/common/util/stream_io.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {
namespace {

// Puts the low byte first whatever the byte order of the machine: 7 becomes 07 00 00 00.
std::string lengthField(std::uint32_t n) {
    return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
            static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
}

std::vector<std::wstring> readAllLines(std::istream& in) {
    std::vector<std::wstring> lines;
    while (true) {
        std::wstring line = readLine(in);
        // The fail flag is tested between the read and the push: a last line without a break sets
        // eof alone and must be kept, while the read after it fails and its empty result must not
        // be stored.
        if (in.fail())
            break;
        lines.push_back(std::move(line));
    }
    return lines;
}

TEST(StreamIo, ReadLineSkipsEveryLineBreakAfterALine) {
    std::istringstream in(std::string("ab\r\n\ncd"));
    EXPECT_EQ(readLine(in), L"ab");
    EXPECT_EQ(readLine(in), L"cd");
    EXPECT_FALSE(in.fail()) << "the last line has no break but is still a line";
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(readLine(in), L"");
    EXPECT_TRUE(in.fail());
}

TEST(StreamIo, ReadLineSplitsOnLoneCarriageReturnsAndDecodesUtf8) {
    std::istringstream in(std::string("Last-Modified: caf\xC3\xA9\rETag: \"x\"\r\n\r\n"));
    EXPECT_EQ(readAllLines(in), (std::vector<std::wstring>{L"Last-Modified: caf\u00E9", L"ETag: \"x\""}));
}

TEST(StreamIo, ReadLineReturnsAnEmptyFirstLineOnlyAtTheStart) {
    // The first feed ends an empty line and the second is swallowed in the same run of breaks, so
    // two feeds give one empty line.
    std::istringstream in(std::string("\n\nx\n"));
    EXPECT_EQ(readAllLines(in), (std::vector<std::wstring>{L"", L"x"}));
    std::istringstream empty;
    EXPECT_TRUE(readAllLines(empty).empty());
}

TEST(StreamIo, WriteLineWritesUtf8AndOneLineFeed) {
    std::ostringstream out;
    writeLine(out, L"\u00E9t\u00E9");
    writeLine(out, L"");
    EXPECT_EQ(out.str(), "\xC3\xA9t\xC3\xA9\n\n");
}

TEST(StreamIo, StringRecordIsLittleEndianByteCountThenUtf8) {
    std::ostringstream out;
    // One byte for the h, two for the accented letter and four for the emoji make the byte count
    // 7, not the number of characters.
    writeStringRecord(L"h\u00E9\U0001F600", out);
    EXPECT_EQ(out.str(), lengthField(7) + "h\xC3\xA9\xF0\x9F\x98\x80");

    // With two records back to back, the second read works only if the first stopped exactly at
    // its record's end. A limit of 0 means no limit from the caller; a limit of 7 still admits a
    // length of 7.
    std::istringstream in(out.str() + out.str());
    EXPECT_EQ(readStringRecord(in, 0), L"h\u00E9\U0001F600");
    EXPECT_EQ(readStringRecord(in, 7), L"h\u00E9\U0001F600");
    EXPECT_TRUE(in.good());
}

TEST(StreamIo, LengthAboveMaxLengthThrowsWithoutReadingThePayload) {
    std::istringstream in(lengthField(11) + "0123456789A");
    try {
        readDataFromStream(in, 10);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "readDataFromStream: Data longer than maxLength");
    }
    EXPECT_EQ(in.tellg(), 4) << "only the length field was consumed";

    std::istringstream exact(lengthField(10) + "0123456789");
    EXPECT_EQ(readDataFromStream(exact, 10), "0123456789");
}

TEST(StreamIo, UnlimitedReadStillRefusesAHugeLengthField) {
    // Four bytes of a broken or hostile file must not make us allocate gigabytes.
    for (const std::uint32_t length : {0xFFFFFFFFu, kDefaultMaxRecordLength + 1}) {
        std::istringstream in(lengthField(length) + "x");
        EXPECT_THROW(readDataFromStream(in, 0), std::runtime_error);
        EXPECT_EQ(in.tellg(), 4);
    }
}

TEST(StreamIo, ShortStreamsLeaveZerosAndAFailedStream) {
    std::istringstream shortPayload(lengthField(5) + "ab");
    // The explicit size 5 keeps the zeros, at which the literal would otherwise end.
    EXPECT_EQ(readDataFromStream(shortPayload, 0), std::string("ab\0\0\0", 5));
    EXPECT_TRUE(shortPayload.fail());

    // Missing bytes of the length field count as zero: 0x03 0x00 reads as length 3.
    std::istringstream shortField(std::string("\x03\x00", 2));
    EXPECT_EQ(readDataFromStream(shortField, 0), std::string(3, '\0'));
    EXPECT_TRUE(shortField.fail());

    std::istringstream empty;
    EXPECT_EQ(readDataFromStream(empty, 0), "");
}

TEST(StreamIo, WriteUtf8AsWideAppendsToAWideStream) {
    std::wostringstream out;
    out << L"Could not open ";
    writeUtf8AsWide(out, "/tmp/caf\xC3\xA9");
    out << L".";
    EXPECT_EQ(out.str(), L"Could not open /tmp/caf\u00E9.");
}

}  // namespace
}  // namespace qm
