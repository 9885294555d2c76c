#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::firmware {

// Arrays and objects nest no deeper than this: the reader recurses once per level, and a
// manifest needs three.
inline constexpr int kMaxJsonDepth = 32;

struct JsonMember;

// One JSON value. Numbers are whole numbers that fit 64 bits: the manifest has no other kind.
struct JsonValue {
    enum class Kind { Null, Boolean, Integer, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t integer = 0;
    std::string text;  // UTF-8, escapes resolved
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in the text's order; keys unique

    // The member of an object with the key, or null (also for any other kind).
    const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// The value, or what is wrong and where: "<what> at byte <n>" (n counts from 1).
struct JsonReading {
    std::optional<JsonValue> value;
    std::string error;
};

// Reads one value that fills the text (blanks around it allowed; a leading UTF-8 byte order
// mark is skipped). Strict: no comments, no trailing commas, UTF-8 only, no duplicate keys, no
// fractions or exponents. Reads only within the text, whatever it holds.
JsonReading ReadJson(std::string_view text);

}  // namespace vantel::firmware
