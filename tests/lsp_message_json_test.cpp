#include <gtest/gtest.h>

#include <string>

#include "lsp/message_json.h"

namespace {

using Json = nlohmann::json;

// The message as the library reads it, with every string value (the threshold 2) and with
// none taken out in bulk: the value and the verdict are the library's each time.
TEST(LspMessageJson, ReadsAsTheLibraryReads) {
    const std::string cases[] = {
        R"({"jsonrpc":"2.0","method":"m","params":{"text":"[路線]\r\n駅数=1\r\n"}})",
        R"({"a":"\"\\\/\b\f\n\r\t","b":["x","",{"c":"y"}],"d":"z"})",
        R"({"a":"\u0041\u00e9\u99c5\ud842\udfb7\u0000end"})",
        R"({"text" : "quoted \"key\": inside", "n": 1, "k": "v"})",
        R"(["\\", "\\\\\"", "a\\"])",
        R"({"text":"key-like"  :  "value"})",  // a key that looks like a value: no JSON
        R"({"a":"\ud800"})",                   // a lone high surrogate
        R"({"a":"\udc00"})",                   // a lone low surrogate
        R"({"a":"\ud800\u0041"})",             // a high one followed by no low one
        R"({"a":"\u12G4"})",
        R"({"a":"\x"})",
        "{\"a\":\"tab\there\"}",  // a control character unescaped
        "{\"a\":\"\xC0\xAF\"}",   // overlong forms
        "{\"a\":\"\xE0\x9F\xBF\"}",
        "{\"a\":\"\xF0\x8F\xBF\xBF\"}",
        "{\"a\":\"\xED\xA0\x80\"}",      // a surrogate in UTF-8
        "{\"a\":\"\xF4\x90\x80\x80\"}",  // past U+10FFFF
        "{\"a\":\"\xE9\xA7\x85\xF0\xA0\xAE\xB7\x7F\"}",
        "{\"a\":\"\xE9\xA7\"}",  // a sequence cut short
        R"({"a":"unterminated)",
        R"({"a":"x"} "trailing")",
        R"("only a string")",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        const Json expected = Json::parse(body, nullptr, false);
        for (size_t longFrom : {size_t{2}, size_t{4096}}) {
            const Json read = parseMessageJson(body, nullptr, longFrom);
            EXPECT_EQ(read.is_discarded(), expected.is_discarded()) << longFrom;
            if (!expected.is_discarded()) {
                EXPECT_EQ(read, expected) << longFrom;
            }
        }
    }
}

// A whole route file in one value, as a didOpen brings it, past the threshold.
TEST(LspMessageJson, TakesALongTextWhole) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "[駅名" + std::to_string(i) + "]\r\n01=05 10(快速)\t\"\\\r\n";
    const Json message = {
        {"params", {{"textDocument", {{"uri", "file:///r.tdf"}, {"text", text}}}}},
        {"method", "textDocument/didOpen"}};
    const std::string body = message.dump();
    ASSERT_GT(body.size(), 4096u * 10);
    EXPECT_EQ(parseMessageJson(body), message);
}

}  // namespace
