/*
 * Checks JSON text against the grammar and picks single strings, numbers and raw values out of it
 * without building a tree. SyntaxCheck goes through a whole text and throws at the first error,
 * which findJsonSyntaxError hands back as a value. readJsonString, isJsonNumber and jsonValueText
 * work on one piece at a given place; jsonValueText relies on well-formed input, so a text has to
 * pass the check before it is cut up that way. Nothing is kept between calls: decoded text lives
 * in the scratch string the caller lends.
 */
#include "engine/json_grammar.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The C library's isspace would also take form feed and vertical tab, which JSON does not allow
// between tokens.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The mask keeps the top six of sixteen bits, so 0xD800 to 0xDBFF match here and 0xDC00 to 0xDFFF
// in isLowSurrogate.
bool isHighSurrogate(unsigned codepoint) {
    return (codepoint & 0xFC00) == 0xD800;
}

bool isLowSurrogate(unsigned codepoint) {
    return (codepoint & 0xFC00) == 0xDC00;
}

// Expects a scalar value: a lone surrogate would be encoded as three bytes without complaint, so
// readJsonString rejects or combines surrogates first. Example: 0x20AC takes the third branch and
// gives E2 82 AC.
void appendUtf8(unsigned codepoint, std::string& out) {
    if (codepoint <= 0x7F) {
        out.push_back(static_cast<char>(codepoint));
    } else if (codepoint <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0 | (codepoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
    } else if (codepoint <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 | (codepoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codepoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
    }
}

// The first byte at or after p, before end, that is one of kBytes, or (kControls) a control character
// below 0x20; end when there is none. Release notes make most of a catalogue's bytes: they are
// crossed 32 bytes at a time.
template <bool kControls, char... kBytes>
const char* firstOf(const char* p, const char* end) {
#if defined(__SSE2__)
    // Returns one bit per byte of the 16 at the given place, the lowest bit for the first byte.
    // The load needs no alignment, but all 16 bytes must lie before end.
    const auto hits = [](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i found = _mm_setzero_si128();
        ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kBytes)))), ...);
        if constexpr (kControls) {
            // Unsigned: a byte is at most 0x1F when the smaller of it and 0x1F is itself.
            found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes));
        }
        return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
    };
    for (; end - p >= 32; p += 32) {
        // The second block's bits go above the first's, so the lowest set bit is the earliest hit:
        // a quote at p + 20 is bit 4 of the second block and bit 20 of the mask.
        if (const std::uint32_t mask = hits(p) | hits(p + 16) << 16; mask != 0) {
            return p + std::countr_zero(mask);
        }
    }
    if (end - p >= 16) {
        if (const std::uint32_t mask = hits(p); mask != 0) {
            return p + std::countr_zero(mask);
        }
        p += 16;
    }
#endif
    // With SSE2 fewer than 16 bytes are left here, too few for another load; without it this loop
    // does the whole search.
    for (; p != end; ++p) {
        const char c = *p;
        // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
        // control characters.
        if (((c == kBytes) || ...) || (kControls && static_cast<unsigned char>(c) < 0x20)) {
            break;
        }
    }
    return p;
}

// Walks the text the way the property-tree reader does, without building anything: the same
// order of tests, so the same first error on the same line. Containers are kept on a stack of its
// own rather than the call stack.
class SyntaxCheck {
  public:
    explicit SyntaxCheck(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // For "[1,{}]", value opens the array, then reads 1; the comma makes closeFinishedContainers
    // ask for another value; the empty object is read whole, and the closing bracket empties the
    // stack, which ends the run.
    void run() {
        for (;;) {
            if (value()) {
                continue;  // a container opened: its first value follows
            }
            if (!closeFinishedContainers()) {
                return;
            }
        }
    }

  private:
    using Error = boost::property_tree::json_parser::json_parser_error;

    [[noreturn]] void fail(const char* what) const { throw Error(what, "", line_); }

    bool at(char c) const { return p_ != end_ && *p_ == c; }
    // Needs a byte at p_. The line is counted when its newline is passed, so an error found after
    // white space names the line of the offending byte.
    void next() {
        if (*p_ == '\n') {
            ++line_;
        }
        ++p_;
    }
    bool have(char c) {
        if (!at(c)) {
            return false;
        }
        next();
        return true;
    }
    bool haveDigit() {
        if (p_ == end_ || !isDigit(*p_)) {
            return false;
        }
        next();
        return true;
    }
    void expect(char c, const char* what) {
        if (!have(c)) {
            fail(what);
        }
    }
    void skipWhiteSpace() {
        while (p_ != end_ && isWhiteSpace(*p_)) {
            next();
        }
    }
    void open(char kind) {
        // Tested before the push: 512 containers may be open, and the opening of the 513th fails.
        if (stack_.size() >= kMaxJsonDepth) {
            fail("nesting too deep");
        }
        stack_.push_back(kind);
    }

    // One value; true when it opened a container whose first value (or key) comes next.
    bool value() {
        skipWhiteSpace();
        if (have('{')) {
            open('}');
            skipWhiteSpace();
            // The empty object is recognised only right after its opening brace. After a comma a
            // key is required, so {"a":1,} fails with "expected key string", and likewise [1,]
            // with "expected value".
            if (have('}')) {
                stack_.pop_back();
                return false;
            }
            key();
            return true;
        }
        if (have('[')) {
            open(']');
            skipWhiteSpace();
            if (have(']')) {
                stack_.pop_back();
                return false;
            }
            return true;
        }
        if (have('"')) {
            stringBody();
        } else if (have('t')) {
            literal("rue", "expected 'true'");
        } else if (have('f')) {
            literal("alse", "expected 'false'");
        } else if (have('n')) {
            // The first letter is already consumed, so the literals name only their remaining
            // letters. number comes last because it returns false only when it has consumed
            // nothing, which leaves "expected value" as the error.
            literal("ull", "expected 'null'");
        } else if (!number()) {
            fail("expected value");
        }
        return false;
    }

    // After a value: ends every container that ends here. True when another value follows.
    bool closeFinishedContainers() {
        // One value may end several containers: after the 1 in [[1]] both brackets are taken in
        // this loop before the end of the text is tested.
        for (;;) {
            skipWhiteSpace();
            if (stack_.empty()) {
                if (p_ != end_) {
                    fail("garbage after data");
                }
                return false;
            }
            const bool object = stack_.back() == '}';
            if (have(',')) {
                if (object) {
                    // The key and its colon are read here, so that the next call of value starts
                    // at the member's value, just as it does for an array element.
                    key();
                }
                return true;
            }
            expect(stack_.back(), object ? "expected '}' or ','" : "expected ']' or ','");
            stack_.pop_back();
        }
    }

    void key() {
        skipWhiteSpace();
        if (!have('"')) {
            fail("expected key string");
        }
        stringBody();
        skipWhiteSpace();
        expect(':', "expected ':'");
    }

    void literal(const char* rest, const char* what) {
        for (; *rest != '\0'; ++rest) {
            expect(*rest, what);
        }
    }

    bool number() {
        const bool minus = have('-');
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 is reported
        // by closeFinishedContainers as "garbage after data", or inside an array as a missing
        // bracket or comma.
        if (!have('0')) {
            if (p_ == end_ || *p_ < '1' || *p_ > '9') {
                if (minus) {
                    fail("expected digits after -");
                }
                return false;
            }
            while (haveDigit()) {
            }
        }
        if (have('.')) {
            if (!haveDigit()) {
                fail("need at least one digit after '.'");
            }
            while (haveDigit()) {
            }
        }
        if (have('e') || have('E')) {
            // At most one sign is taken, and the result of the second test is dropped because the
            // sign is optional; "1e+-2" then fails for want of a digit.
            if (!have('+')) {
                have('-');
            }
            if (!haveDigit()) {
                fail("need at least one digit in exponent");
            }
            while (haveDigit()) {
            }
        }
        return true;
    }

    void stringBody() {
        for (;;) {
            if (p_ == end_) {
                fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                next();
                return;
            }
            if (c == '\\') {
                next();
                escape();
            } else {
                codepoint();
            }
        }
    }

    void escape() {
        for (const char simple : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) {
            if (have(simple)) {
                return;
            }
        }
        if (!have('u')) {
            fail("invalid escape sequence");
        }
        const unsigned codepoint = hexQuad();
        if (isLowSurrogate(codepoint)) {
            fail("invalid codepoint, stray low surrogate");
        }
        if (isHighSurrogate(codepoint)) {
            expect('\\', "invalid codepoint, stray high surrogate");
            expect('u', "expected codepoint reference after high surrogate");
            if (!isLowSurrogate(hexQuad())) {
                fail("expected low surrogate after high surrogate");
            }
        }
    }

    unsigned hexQuad() {
        unsigned codepoint = 0;
        for (int i = 0; i < 4; ++i) {
            // The end of the text counts as a bad digit, so a cut-off escape and a wrong letter
            // give the same error.
            const int digit = p_ == end_ ? -1 : hexValue(*p_);
            if (digit < 0) {
                fail("invalid escape sequence");
            }
            codepoint = codepoint * 16 + static_cast<unsigned>(digit);
            next();
        }
        return codepoint;
    }

    // One UTF-8 sequence inside a string: no control character, a lead byte and its trail bytes,
    // and (beyond what the property-tree reader asks) the shortest form of a scalar value.
    void codepoint() {
        // Advances without next, as no newline can be accepted here: a raw one is below 0x20 and
        // fails with the line still that of the string's part before it.
        const auto lead = static_cast<unsigned char>(*p_++);
        if (lead < 0x80) {
            if (lead < 0x20) {
                fail("invalid code sequence");
            }
            return;
        }
        int trail = 0;
        // low and high bound the first trail byte, which is where bad forms show: after E0 less
        // than A0 is overlong, after ED more than 9F is a surrogate, after F0 less than 90 is
        // overlong, and after F4 more than 8F exceeds U+10FFFF. Leads C0 and C1 could only start
        // overlong forms, so they are refused outright.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            fail("invalid code sequence");
        }
        for (int i = 0; i < trail; ++i) {
            // At the end of the text a 0 stands in; it fits neither test, so a truncated sequence
            // fails without a read past the end.
            const auto byte = p_ == end_ ? 0 : static_cast<unsigned char>(*p_);
            const bool fits = i == 0 ? byte >= low && byte <= high : (byte & 0xC0) == 0x80;
            if (!fits) {
                fail("invalid code sequence");
            }
            ++p_;
        }
    }

    const char* p_;
    const char* const end_;
    unsigned long line_ = 1;
    // The closing bracket of each open container, innermost last, so the top is the very character
    // that may end the current one.
    std::vector<char> stack_;
};

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text) {
    if (!text.empty() && static_cast<unsigned char>(text.front()) == 0xEF) {
        // remove_prefix beyond the size is undefined, so a text of one or two bytes is cut to
        // nothing; the checker then reports "expected value".
        text.remove_prefix(text.size() < 3 ? text.size() : 3);
    }
    return text;
}

std::optional<boost::property_tree::json_parser::json_parser_error> findJsonSyntaxError(
    std::string_view text) {
    try {
        // Only the parser's error type becomes a result. Another exception, such as std::bad_alloc
        // while the stack grows, reaches the caller.
        SyntaxCheck(withoutByteOrderMark(text)).run();
    } catch (const boost::property_tree::json_parser::json_parser_error& error) {
        return error;
    }
    return std::nullopt;
}

const char* readJsonString(const char* begin, const char* end, std::string_view& content,
                           std::string& scratch) {
    // Nearly every string holds no escape: one pass finds where a plain one ends.
    if (const char* stop = firstOf<true, '"', '\\'>(begin, end); stop != end && *stop == '"') {
        content = std::string_view(begin, static_cast<std::size_t>(stop - begin));
        return stop + 1;
    }

    // Decoding restarts at begin, and content will view scratch: it is valid only until the caller
    // changes scratch or passes it to the next call.
    scratch.clear();
    const char* p = begin;
    for (;;) {
        if (p == end) {
            return nullptr;
        }
        const auto c = static_cast<unsigned char>(*p++);
        if (c == '"') {
            content = scratch;
            return p;
        }
        if (c < 0x20) {
            return nullptr;
        }
        if (c != '\\') {
            // Bytes from 0x80 up are copied as they are; the form of UTF-8 is tested by
            // findJsonSyntaxError, not here.
            scratch.push_back(static_cast<char>(c));
            continue;
        }
        if (p == end) {
            return nullptr;
        }
        // Each continue goes on with the next character of the string; only 'u' leaves the switch
        // for the code below.
        switch (*p++) {
            case '"':
                scratch.push_back('"');
                continue;
            case '\\':
                scratch.push_back('\\');
                continue;
            case '/':
                scratch.push_back('/');
                continue;
            case 'b':
                scratch.push_back('\b');
                continue;
            case 'f':
                scratch.push_back('\f');
                continue;
            case 'n':
                scratch.push_back('\n');
                continue;
            case 'r':
                scratch.push_back('\r');
                continue;
            case 't':
                scratch.push_back('\t');
                continue;
            case 'u':
                break;
            default:
                return nullptr;
        }
        const auto quad = [&p, end]() -> int {
            // One length test up front covers the four reads that follow. Failure is -1, which no
            // four hex digits can yield.
            if (end - p < 4) {
                return -1;
            }
            int codepoint = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(*p++);
                if (digit < 0) {
                    return -1;
                }
                codepoint = codepoint * 16 + digit;
            }
            return codepoint;
        };
        const int first = quad();
        if (first < 0 || isLowSurrogate(static_cast<unsigned>(first))) {
            return nullptr;
        }
        unsigned codepoint = static_cast<unsigned>(first);
        if (isHighSurrogate(codepoint)) {
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
                return nullptr;
            }
            p += 2;
            const int second = quad();
            if (second < 0 || !isLowSurrogate(static_cast<unsigned>(second))) {
                return nullptr;
            }
            codepoint = 0x10000 + (((codepoint & 0x3FF) << 10) | (static_cast<unsigned>(second) & 0x3FF));
        }
        appendUtf8(codepoint, scratch);
    }
}

bool isJsonNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Moves i over a run of digits and tells whether there was at least one, which the fraction
    // and the exponent both require.
    const auto digits = [&]() {
        const std::size_t start = i;
        while (i < n && isDigit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < n && text[i] == '-') {
        ++i;
    }
    if (i < n && text[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    // Anything left over makes the text no number: "012" stops at i = 1 after the zero, and "1 "
    // at its blank.
    return i == n;
}

std::string_view jsonValueText(const char* begin, const char* end) {
    const char* p = begin;
    // From an opening quote to after the closing one; a back slash takes the byte after it along.
    const auto skipString = [&p, end]() {
        ++p;
        for (;;) {
            p = firstOf<false, '"', '\\'>(p, end);
            if (p == end) {
                return;
            }
            if (*p == '"') {
                ++p;
                return;
            }
            // Taking two bytes keeps an escaped quote from ending the string; a back slash as the
            // last byte leads to end instead of beyond it.
            p = end - p < 2 ? end : p + 2;
        }
    };
    if (p < end && (*p == '{' || *p == '[')) {
        std::size_t depth = 0;
        // The first hit is the opening bracket itself, so depth is 1 before any decrement. Strings
        // are skipped whole: in {"a":"}"},1 the quoted brace is not counted, and the value ends
        // before the comma. Kinds of brackets are not matched against each other, which
        // well-formed input makes needless.
        while ((p = firstOf<false, '"', '{', '}', '[', ']'>(p, end)) != end) {
            const char c = *p;
            if (c == '"') {
                skipString();
                continue;
            }
            ++p;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (--depth == 0) {
                break;
            }
        }
    } else if (p < end && *p == '"') {
        skipString();
    } else {
        // A number or literal has no closing mark, so it runs up to whatever may follow a value,
        // or to end.
        while (p < end && !isWhiteSpace(*p) && *p != ',' && *p != ']' && *p != '}') {
            ++p;
        }
    }
    return std::string_view(begin, static_cast<std::size_t>(p - begin));
}

}  // namespace qm
