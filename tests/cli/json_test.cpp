/*
 * Pins the exact text JsonText writes: which characters it escapes, what becomes of bytes that are
 * not UTF-8, and that keys come out in the order they went in. Results are compared as whole
 * strings, so a change of spacing or key order fails just as a wrong value does.
 */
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
        {"K\xC3\xA4", "\"K\xC3\xA4\""},  // UTF-8 passes unchanged
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonText(text), json);
    }
}

// A file name may hold any bytes; the output must stay JSON that a script can read.
TEST(Json, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // 0xFF never occurs in UTF-8, and 0xC3 needs a continuation byte, which z is not. Each becomes
    // one U+FFFD (EF BF BD), and the z after them survives.
    const std::string text = JsonText({{"file", std::string("a\xFF\xC3z")}});
    EXPECT_EQ(text, "{\"file\":\"a\xEF\xBF\xBD\xEF\xBF\xBDz\"}");
    EXPECT_TRUE(Json::accept(text));
}

TEST(Json, ObjectKeepsKeysInOrder) {
    EXPECT_EQ(JsonText(Json::object()), "{}");
    Json object = {{"passed", false}, {"db", ",---"}};
    object["messages"] = std::vector<std::string>{"a", "b"};
    object["none"] = Json::array();
    object["device"] = nullptr;
    EXPECT_EQ(JsonText(object),
              R"({"passed":false,"db":",---","messages":["a","b"],"none":[],"device":null})");
}

TEST(Json, VersionGroupKeysFollowTheWindowsOrder) {
    Json object = {{"status", "Connected!"}};
    // The group goes after the keys already there, its values in the order model, ui, dsp, gps,
    // db.
    AddVersionGroup(object, {"K4", "005.", "003.", "002", ",2014/03/12"});
    EXPECT_EQ(JsonText(object), R"({"status":"Connected!","model":"K4","ui":"005.","dsp":"003.",)"
                                R"("gps":"002","db":",2014/03/12"})");
}

}  // namespace
}  // namespace vantel::cli
