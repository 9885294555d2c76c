#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel::cli {

// The JSON form of a text: quoted, with quotes, backslashes and control characters escaped.
// Other bytes pass unchanged.
std::string JsonString(std::string_view text);

// Builds one JSON object, keys in the order they are added.
class JsonObject {
  public:
    JsonObject& Text(std::string_view key, std::string_view value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& TextList(std::string_view key, const std::vector<std::string>& values);
    // A value that is already JSON (an object, null, a number).
    JsonObject& Raw(std::string_view key, std::string_view json);

    // The object, without a line end.
    std::string Str() const { return "{" + body_ + "}"; }

  private:
    void Key(std::string_view key);

    std::string body_;
};

}  // namespace vantel::cli
