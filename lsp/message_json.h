// A message's JSON, read as nlohmann-json reads it, with its long string values taken out in
// bulk: a didOpen carries a whole route file as one string, which the library's lexer would copy
// a byte at a time.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

// The JSON of `body`, discarded (`is_discarded()`) where it is no JSON: always the value and the
// verdict of `nlohmann::json::parse(body, nullptr, false)`. String values of `longFrom` bytes or
// more as written are decoded here; the rest of the message by the library.
nlohmann::json parseMessageJson(const std::string& body, size_t longFrom = 4096);
