#include "cli/json.h"

#include <gtest/gtest.h>

namespace vantel::cli {
namespace {

TEST(Json, EscapesWhatJsonCannotHoldPlainly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"005.", R"("005.")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\x)", R"("C:\\x")"},
        {"a\r\nb\t", R"("a\r\nb\t")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonString(text), json);
    }
}

TEST(Json, ObjectKeepsKeysInOrder) {
    EXPECT_EQ(JsonObject().Str(), "{}");
    EXPECT_EQ(JsonObject()
                  .Bool("passed", false)
                  .Text("db", ",---")
                  .TextList("messages", {"a", "b"})
                  .TextList("none", {})
                  .Raw("device", "null")
                  .Str(),
              R"({"passed": false, "db": ",---", "messages": ["a", "b"], "none": [], )"
              R"("device": null})");
}

}  // namespace
}  // namespace vantel::cli
