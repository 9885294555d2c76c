/*
 * Parses a JSON text into a tree of values by recursive descent, in a single pass. The reading
 * methods share one cursor and leave it just past what they consumed; on failure they return false
 * up the call chain, and the recorded message with its byte position becomes the result. It
 * accepts less than JSON allows: numbers must be whole and fit 64 signed bits, keys must be unique
 * within an object, and nesting is limited. A partly filled tree is dropped on failure, so a
 * caller gets either a complete value or an error.
 */
#include "firmware/json_reader.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace vantel::firmware {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Not a digit; 0 would be confused with the digit '0'.
    return -1;
}

// Spreads the code point over one to four bytes, six bits to each byte after the first: U+00E9
// becomes C3 A9. Surrogates must not reach it; ReadUnicodeEscape joins or refuses them beforehand.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The bounds check makes a sequence cut off by the end of the text count as malformed instead of
// being read past.
bool IsContinuation(std::string_view text, size_t i) {
    return i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80;
}

// The second byte's range shuts out overlong forms, surrogates and code points past U+10FFFF.
size_t ThreeByteLength(std::string_view text, uint8_t lead) {
    if (!IsContinuation(text, 1) || !IsContinuation(text, 2)) {
        return 0;
    }
    const auto second = static_cast<uint8_t>(text[1]);
    // E0 80 80 would spell U+0000 in three bytes, and ED A0 80 would spell the surrogate U+D800.
    const bool overlong = lead == 0xE0 && second < 0xA0;
    const bool surrogate = lead == 0xED && second >= 0xA0;
    return overlong || surrogate ? 0 : 3;
}

size_t FourByteLength(std::string_view text, uint8_t lead) {
    if (!IsContinuation(text, 1) || !IsContinuation(text, 2) || !IsContinuation(text, 3)) {
        return 0;
    }
    const auto second = static_cast<uint8_t>(text[1]);
    const bool overlong = lead == 0xF0 && second < 0x90;
    // F4 90 80 80 would be U+110000, one past the last code point.
    const bool tooHigh = lead == 0xF4 && second >= 0x90;
    return overlong || tooHigh ? 0 : 4;
}

// The length of the well-formed UTF-8 sequence that starts the text, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    // The text must not be empty; ReadString checks for the end first.
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong forms, and 80 to BF only continue a sequence, so these
    // leads fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return IsContinuation(text, 1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return ThreeByteLength(text, lead);
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return FourByteLength(text, lead);
    }
    return 0;
}

// Holds a view of the text, not a copy, so the text must outlive the reader. It serves one
// ReadWhole, as the cursor is not rewound.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    JsonReading ReadWhole() {
        // Error positions still count the mark's three bytes, because the cursor starts after them
        // rather than the text being cut.
        if (text_.starts_with(kByteOrderMark)) {
            pos_ = kByteOrderMark.size();
        }
        JsonValue value;
        if (!ReadValue(value, 0)) {
            return {std::nullopt, error_};
        }
        SkipBlanks();
        // One value must make up the whole text: "1 2" fails at byte 3.
        if (pos_ != text_.size()) {
            return {std::nullopt, Where("more text after the value")};
        }
        return {std::move(value), {}};
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    // The '\0' at the end matches none of the characters callers look for, so they can test Peek
    // without checking for the end first.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[pos_])) {
            ++pos_;
        }
    }

    std::string Where(std::string_view what) const {
        // pos_ counts from 0, the message from 1.
        return std::string(what) + " at byte " + std::to_string(pos_ + 1);
    }

    // Returns false so that a caller can record the error and leave in one statement. Callers must
    // return at once, or a later failure would replace the message.
    bool Fail(std::string_view what) {
        error_ = Where(what);
        return false;
    }

    // NOLINTNEXTLINE(misc-no-recursion): as deep as the text nests, at most kMaxJsonDepth
    bool ReadValue(JsonValue& out, int depth) {
        SkipBlanks();
        if (AtEnd()) {
            return Fail("the text ends where a value should be");
        }
        switch (Peek()) {
            case '{':
                // Only an opening bracket adds a level, so the outermost array or object has depth
                // 1 and its items are read with that same depth.
                return ReadObject(out, depth + 1);
            case '[':
                return ReadArray(out, depth + 1);
            case '"':
                out.kind = JsonValue::Kind::String;
                return ReadString(out.text);
            case 't':
                out.kind = JsonValue::Kind::Boolean;
                out.boolean = true;
                return ReadWord("true");
            case 'f':
                out.kind = JsonValue::Kind::Boolean;
                return ReadWord("false");
            case 'n':
                out.kind = JsonValue::Kind::Null;
                return ReadWord("null");
            default:
                if (Peek() == '-' || IsDigit(Peek())) {
                    out.kind = JsonValue::Kind::Integer;
                    return ReadInteger(out.integer);
                }
                return Fail("an unexpected character");
        }
    }

    bool ReadWord(std::string_view word) {
        // substr stops at the end of the text, so a cut-off word compares unequal. What follows
        // the word is not looked at here: "truex" passes and then fails at the separator or at the
        // end check.
        if (text_.substr(pos_, word.size()) != word) {
            return Fail("an unexpected word");
        }
        pos_ += word.size();
        return true;
    }

    bool ReadInteger(int64_t& out) {
        const bool negative = Peek() == '-';
        if (negative) {
            ++pos_;
        }
        if (!IsDigit(Peek())) {
            return Fail("a minus sign without digits");
        }
        // A single 0 passes, as does -0, which reads as 0; 01 and -01 do not.
        if (Peek() == '0' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
            return Fail("a number with a leading zero");
        }
        // Gathered as a negative number, whose range holds the largest magnitude of both signs.
        int64_t value = 0;
        constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
        while (IsDigit(Peek())) {
            const int digit = Peek() - '0';
            // Tests before multiplying, since signed overflow is undefined. Division rounds toward
            // zero, which makes the limit exact: at -922337203685477580 a further 8 is accepted
            // and gives the lowest value, while a further 9 is refused.
            if (value < (kLowest + digit) / 10) {
                return Fail("a number too large");
            }
            value = value * 10 - digit;
            ++pos_;
        }
        if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
            return Fail("a number that is not a whole number");
        }
        if (!negative) {
            // 9223372036854775808 is in range only with a minus sign; negating the lowest value
            // would overflow.
            if (value == kLowest) {
                return Fail("a number too large");
            }
            value = -value;
        }
        out = value;
        return true;
    }

    bool ReadHex4(uint32_t& out) {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            // The cursor stops on the first bad digit, so the error names its position.
            const int digit = HexDigitValue(Peek());
            if (AtEnd() || digit < 0) {
                return Fail("a \\u escape without four hexadecimal digits");
            }
            out = out * 16 + static_cast<uint32_t>(digit);
            ++pos_;
        }
        return true;
    }

    bool ReadUnicodeEscape(std::string& out) {
        uint32_t unit = 0;
        if (!ReadHex4(unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail("a lone low surrogate escape");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                return Fail("a high surrogate escape without its low half");
            }
            pos_ += 2;
            uint32_t low = 0;
            if (!ReadHex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return Fail("a high surrogate escape without its low half");
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
        return true;
    }

    bool ReadEscape(std::string& out) {
        if (AtEnd()) {
            return Fail("the text ends inside a string");
        }
        // Steps past the escape letter first, so ReadUnicodeEscape starts on the first hexadecimal
        // digit.
        const char c = text_[pos_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                return ReadUnicodeEscape(out);
            default:
                // Steps back so that the error points at the unknown letter, not behind it.
                --pos_;
                return Fail("an unknown escape");
        }
    }

    bool ReadString(std::string& out) {
        ++pos_;  // the opening quote
        while (true) {
            if (AtEnd()) {
                return Fail("the text ends inside a string");
            }
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                ++pos_;
                if (!ReadEscape(out)) {
                    return false;
                }
                continue;
            }
            // The cast matters where char is signed: bytes from 0x80 up would be negative there
            // and be taken for control characters.
            if (static_cast<uint8_t>(c) < 0x20) {
                return Fail("a control character inside a string");
            }
            // Checks and copies one whole sequence at a time, so the cursor rests only on the
            // first byte of a character.
            const size_t length = Utf8SequenceLength(text_.substr(pos_));
            if (length == 0) {
                return Fail("a byte that is not UTF-8");
            }
            out.append(text_.substr(pos_, length));
            pos_ += length;
        }
    }

    bool EnterLevel(int depth) {
        // This check bounds the recursion and with it the stack use. It comes before the bracket
        // is consumed, so the error points at the bracket; a depth equal to the limit is still
        // allowed.
        if (depth > kMaxJsonDepth) {
            return Fail("arrays and objects nested too deep");
        }
        ++pos_;  // the opening bracket
        SkipBlanks();
        return true;
    }

    // After an item: true with more set when a comma follows, true with more clear at the
    // closing bracket.
    bool ReadSeparator(char closing, bool& more) {
        SkipBlanks();
        if (Peek() == ',') {
            ++pos_;
            more = true;
            return true;
        }
        if (Peek() == closing) {
            ++pos_;
            more = false;
            return true;
        }
        return Fail(closing == ']' ? "expected ',' or ']'" : "expected ',' or '}'");
    }

    // NOLINTNEXTLINE(misc-no-recursion): as deep as the text nests, at most kMaxJsonDepth
    bool ReadArray(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        if (!EnterLevel(depth)) {
            return false;
        }
        // An empty array ends here because the loop below demands an item. For the same reason
        // "[1,]" fails: after the comma, ReadValue meets the bracket.
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (bool more = true; more;) {
            JsonValue item;
            if (!ReadValue(item, depth) || !ReadSeparator(']', more)) {
                return false;
            }
            out.items.push_back(std::move(item));
        }
        return true;
    }

    // NOLINTNEXTLINE(misc-no-recursion): as deep as the text nests, at most kMaxJsonDepth
    bool ReadObject(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        if (!EnterLevel(depth)) {
            return false;
        }
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        std::unordered_set<std::string> keys;
        for (bool more = true; more;) {
            SkipBlanks();
            if (Peek() != '"') {
                return Fail("expected a key in double quotes");
            }
            const size_t keyStart = pos_;
            std::string key;
            if (!ReadString(key)) {
                return false;
            }
            // Inserts a copy, since the key itself is moved into the member further down.
            if (!keys.insert(key).second) {
                // Goes back to the key's opening quote so that the error points at the repeated
                // key.
                pos_ = keyStart;
                return Fail("a key given twice");
            }
            SkipBlanks();
            if (Peek() != ':') {
                return Fail("expected ':'");
            }
            ++pos_;
            JsonValue value;
            if (!ReadValue(value, depth) || !ReadSeparator('}', more)) {
                return false;
            }
            out.members.push_back({std::move(key), std::move(value)});
        }
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// Searches in the order of the text and compares decoded keys. The pointer leads into members, so
// it holds only while this value lives and its members are unchanged; a value without members
// gives null.
const JsonValue* JsonValue::Find(std::string_view key) const {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const JsonMember& member) { return member.key == key; });
    return found == members.end() ? nullptr : &found->value;
}

JsonReading ReadJson(std::string_view text) {
    return Reader(text).ReadWhole();
}

}  // namespace vantel::firmware
