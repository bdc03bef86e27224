/*
 * Moves text between wide strings and byte streams in two forms: lines ended by CR or LF, and
 * records with a length in front. Conversion to or from UTF-8 happens here, so the streams carry
 * only bytes. The record reader checks the length against a limit before it allocates, and reports
 * a short read only through the stream state, which callers must test.
 */
#include "sdk/src/common/util/stream_io.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "sdk/src/common/util/utf.h"

namespace qm {

std::wstring readLine(std::istream& in) {
    using Traits = std::istream::traits_type;
    std::string bytes;
    std::streambuf* buffer = in.rdbuf();
    // The stream buffer is read directly below, without the checks of the stream's own read
    // functions, so the state has to be tested here.
    if (buffer == nullptr || !in.good()) {
        in.setstate(std::ios::failbit);
        return {};
    }
    Traits::int_type c = buffer->sgetc();
    if (Traits::eq_int_type(c, Traits::eof())) {
        // Nothing left: like getline, a read that extracts nothing fails.
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return {};
    }
    while (!Traits::eq_int_type(c, Traits::eof()) && c != '\r' && c != '\n') {
        bytes.push_back(Traits::to_char_type(c));
        c = buffer->snextc();
    }
    // Blank lines after a line vanish with its break: "a\r\n\r\nb" reads as "a", then "b". A break
    // at the very start still gives one empty line. Finding the end of the run means peeking at
    // the next byte, which can wait on an interactive stream.
    while (c == '\r' || c == '\n')
        c = buffer->snextc();
    // Only eofbit is set, so a last line without a break still counts as a successful read; the
    // next call fails.
    if (Traits::eq_int_type(c, Traits::eof()))
        in.setstate(std::ios::eofbit);
    return utf8ToWide(bytes);
}

void writeLine(std::ostream& out, std::wstring_view text) {
    const std::string utf8 = wideToUtf8(text);
    out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    out.put('\n');
}

std::string readDataFromStream(std::istream& in, std::uint32_t maxLength) {
    std::array<unsigned char, 4> field{};
    in.read(reinterpret_cast<char*>(field.data()), field.size());
    // Unsigned bytes keep values from 0x80 up from being sign-extended. The bytes 2C 01 00 00 give
    // 0x2C + 0x01 * 256 = 300.
    const std::uint32_t length =
        static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
        static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
    const std::uint32_t limit = maxLength != 0 ? maxLength : kDefaultMaxRecordLength;
    if (length > limit)
        throw std::runtime_error("readDataFromStream: Data longer than maxLength");
    std::string data(length, '\0');
    if (length != 0)
        in.read(data.data(), static_cast<std::streamsize>(length));
    return data;
}

void writeStringRecord(std::wstring_view text, std::ostream& out) {
    const std::string utf8 = wideToUtf8(text);
    // Checked before the first write, so a text too long for the 4-byte field leaves no partial
    // record behind.
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("writeStringRecord: text too long for a string record");
    const auto length = static_cast<std::uint32_t>(utf8.size());
    const std::array<char, 4> field{static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                                    static_cast<char>((length >> 16) & 0xFF),
                                    static_cast<char>((length >> 24) & 0xFF)};
    out.write(field.data(), field.size());
    out.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
}

std::wstring readStringRecord(std::istream& in, std::uint32_t maxLength) {
    return utf8ToWide(readDataFromStream(in, maxLength));
}

void writeUtf8AsWide(std::wostream& out, std::string_view utf8) {
    out << utf8ToWide(utf8);
}

}  // namespace qm
