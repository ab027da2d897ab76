// A message's JSON, read as nlohmann-json reads it, with its long string values taken out in
// bulk: a didOpen carries a whole route file as one string, which the library's lexer would copy
// a byte at a time.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

// How deep a message's arrays and objects may nest: deeper, it is refused before any of it is
// built, as every copy and comparison of a value goes as deep as the value.
constexpr size_t messageDepthCap = 512;

// What a message's bytes say of it without its value being built: how deep its arrays and
// objects nest (1 for `{"id":1}`), and its "id" member where it is an object whose "id" is a
// string, a number, true, false or null (null otherwise). On valid JSON both are the value's.
struct MessageOutline {
    size_t depth = 0;
    nlohmann::json id;
};

// The JSON of `body`, discarded (`is_discarded()`) where it is no JSON: the value and the verdict
// of `nlohmann::json::parse(body, nullptr, false)` wherever it nests at most messageDepthCap deep;
// deeper, discarded with nothing built. `outline`, when given, is filled either way. String
// values of `longFrom` bytes or more as written are decoded here; the rest by the library.
nlohmann::json parseMessageJson(const std::string& body, MessageOutline* outline = nullptr,
                                size_t longFrom = 4096);
