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

// What the bytes say without the value being built: how deep the message nests and its own "id"
// (not one further in, not one that is no scalar, the last one written), brackets and quotes in
// strings passed over; the value as the library reads it up to the bound, and past it nothing.
TEST(LspMessageJson, OutlinesDepthAndIdAndRefusesDeeperThanTheBound) {
    const std::string deep(150000, '[');
    const std::string deepEnd(150000, ']');
    const struct {
        std::string body;
        size_t depth;
        Json id;
    } cases[] = {
        {R"({"id":1})", 1, 1},
        {R"({"params":[[],{"a":[]}],"id":"x"})", 4, "x"},
        {R"({"a":"[[[{{","id":-2})", 1, -2},
        {R"({"a":"\\\"[[\\","id" : true })", 1, true},
        {R"({"p":{"id":5}})", 2, nullptr},
        {R"([{"id":1}])", 2, nullptr},
        {R"({"id":[1]})", 2, nullptr},
        {R"({"id":1,"id":2})", 1, 2},
        {R"({"id":1,"id":{}})", 2, nullptr},
        {R"({"i\u0064":3.5})", 1, 3.5},
        {R"("[{")", 0, nullptr},
        {std::string("{\"id\":1}\0[[[", 12), 1, 1},  // the text ends at a NUL
        {"{\"p\":" + std::string(511, '[') + std::string(511, ']') + ",\"id\":4}", 512, 4},
        {"{\"p\":" + std::string(512, '[') + std::string(512, ']') + ",\"id\":4}", 513, 4},
        {"{\"id\":\"first\",\"p\":" + deep + deepEnd + "}", 150001, "first"},
        {"{\"p\":" + deep + deepEnd + ",\"id\":7}", 150001, 7},
        {deep, 150000, nullptr},  // no JSON either: refused all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        MessageOutline outline;
        const Json read = parseMessageJson(c.body, &outline, 2);
        EXPECT_EQ(outline.depth, c.depth);
        EXPECT_EQ(outline.id, c.id);
        if (c.depth > messageDepthCap) {
            EXPECT_TRUE(read.is_discarded());
        } else {
            EXPECT_EQ(read, Json::parse(c.body));
        }
    }
}

}  // namespace
