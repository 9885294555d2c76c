/*
 * Holds ReadJson to its contract: a JsonReading carries a value on success, or an error saying
 * what is wrong and at which byte. The first tests walk a parsed tree through members, items and
 * Find, then push nesting up to its limit and past it. A table of broken texts then runs through
 * one parameterized test that compares whole messages, so rewording an error or moving its
 * position fails here.
 */
#include "firmware/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel::firmware {
namespace {

TEST(JsonReader, ReadsEveryKindInOrder) {
    const JsonReading reading = ReadJson(
        "\xEF\xBB\xBF {\"b\": [true, false, null], \"a\": -9223372036854775808, \"s\": "
        "\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\xC3\xA9\", \"n\": "
        "9223372036854775807} ");
    ASSERT_TRUE(reading.value) << reading.error;
    const JsonValue& top = *reading.value;
    ASSERT_EQ(top.members.size(), 4u);
    // Members keep the order of the text: b stays ahead of a.
    EXPECT_EQ(top.members[0].key, "b");
    EXPECT_EQ(top.members[1].key, "a");
    const JsonValue* list = top.Find("b");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_TRUE(list->items[0].boolean);
    EXPECT_EQ(list->items[1].kind, JsonValue::Kind::Boolean);
    EXPECT_FALSE(list->items[1].boolean);
    EXPECT_EQ(list->items[2].kind, JsonValue::Kind::Null);
    // The magnitude of INT64_MIN is one more than INT64_MAX, so reading the digits into a positive
    // int64_t and negating afterwards would overflow here.
    EXPECT_EQ(top.Find("a")->integer, INT64_MIN);
    EXPECT_EQ(top.Find("n")->integer, INT64_MAX);
    EXPECT_EQ(top.Find("s")->text, "q\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9");
    EXPECT_EQ(top.Find("missing"), nullptr);
}

TEST(JsonReader, NestsUpToTheLimit) {
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(ReadJson(deepest).value);
    const std::string tooDeep =
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    // The byte number is written out, so a change to kMaxJsonDepth needs a change to this message.
    EXPECT_EQ(ReadJson(tooDeep).error, "arrays and objects nested too deep at byte 33");
    // Far past the limit, the reader still stops at the limit rather than exhausting the stack.
    EXPECT_FALSE(ReadJson(std::string(1'000'000, '[')).value);
}

// The name ends up in the test's own name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct BadJson {
    const char* name;
    std::string text;
    const char* error;
};

class JsonReaderRefuses : public ::testing::TestWithParam<BadJson> {};

TEST_P(JsonReaderRefuses, SaysWhatAndWhere) {
    const JsonReading reading = ReadJson(GetParam().text);
    EXPECT_FALSE(reading.value);
    EXPECT_EQ(reading.error, GetParam().error);
}

// Bytes count from 1. The unclosed object {"a": 1 has 7 bytes, so its error is at byte 8, one past
// the end. 9223372036854775808 has 19 digits and is refused at byte 20, after the last one;
// -9223372036854775809 is refused at byte 20 too, but that is its last digit. Bad UTF-8 is
// reported at the first byte of the sequence, also for the overlong slash (C0 AF) and the encoded
// surrogate (ED A0 80).
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonReaderRefuses,
    ::testing::Values(
        BadJson{"Empty", "", "the text ends where a value should be at byte 1"},
        BadJson{"Trailing", "{} x", "more text after the value at byte 4"},
        BadJson{"TrailingComma", "[1,]", "an unexpected character at byte 4"},
        BadJson{"MissingComma", "[1 2]", "expected ',' or ']' at byte 4"},
        BadJson{"UnclosedObject", "{\"a\": 1", "expected ',' or '}' at byte 8"},
        BadJson{"BareKey", "{a: 1}", "expected a key in double quotes at byte 2"},
        BadJson{"NoColon", "{\"a\" 1}", "expected ':' at byte 6"},
        BadJson{"DuplicateKey", "{\"a\": 1, \"a\": 2}", "a key given twice at byte 10"},
        BadJson{"Comment", "// x\n{}", "an unexpected character at byte 1"},
        BadJson{"SingleQuotes", "'a'", "an unexpected character at byte 1"},
        BadJson{"Fraction", "1.5", "a number that is not a whole number at byte 2"},
        BadJson{"Exponent", "1e3", "a number that is not a whole number at byte 2"},
        BadJson{"LeadingZero", "01", "a number with a leading zero at byte 1"},
        BadJson{"LonelyMinus", "-", "a minus sign without digits at byte 2"},
        BadJson{"TooLarge", "9223372036854775808", "a number too large at byte 20"},
        BadJson{"TooSmall", "-9223372036854775809", "a number too large at byte 20"},
        BadJson{"WrongWord", "nul", "an unexpected word at byte 1"},
        BadJson{"UnclosedString", "\"abc", "the text ends inside a string at byte 5"},
        BadJson{"EndAfterBackslash", "\"\\", "the text ends inside a string at byte 3"},
        BadJson{"RawNewline", "\"a\nb\"", "a control character inside a string at byte 3"},
        BadJson{"UnknownEscape", "\"\\x\"", "an unknown escape at byte 3"},
        BadJson{"ShortUnicode", "\"\\u12\"",
                "a \\u escape without four hexadecimal digits at byte 6"},
        BadJson{"UnicodeAtEnd", "\"\\u1", "a \\u escape without four hexadecimal digits at byte 5"},
        BadJson{"LoneLow", "\"\\udc00\"", "a lone low surrogate escape at byte 8"},
        BadJson{"HighAlone", "\"\\ud800x\"",
                "a high surrogate escape without its low half at byte 8"},
        BadJson{"HighThenHigh", "\"\\ud800\\ud800\"",
                "a high surrogate escape without its low half at byte 14"},
        BadJson{"NotUtf8", "\"\xFF\"", "a byte that is not UTF-8 at byte 2"},
        BadJson{"CutUtf8", "\"\xC3", "a byte that is not UTF-8 at byte 2"},
        BadJson{"Overlong", "\"\xC0\xAF\"", "a byte that is not UTF-8 at byte 2"},
        BadJson{"EncodedSurrogate", "\"\xED\xA0\x80\"", "a byte that is not UTF-8 at byte 2"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vantel::firmware
