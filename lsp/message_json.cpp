#include "lsp/message_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "text/utf8.h"

using Json = nlohmann::json;

namespace {

// A string value's literal in the message: [begin, end) with its quotes, and which string value
// of the message it is (keys not counted), in the order the parser meets them.
struct LongString {
    size_t begin, end, ordinal;
};

// Where the literal whose text starts at `from` ends (its closing quote), npos where it does not.
size_t closingQuote(const std::string& body, size_t from) {
    for (size_t at = from;;) {
        const size_t quote = body.find('"', at);
        if (quote == std::string::npos) return quote;
        size_t backslashes = 0;
        while (quote - backslashes > from && body[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote;
        at = quote + 1;
    }
}

// Whether [p, end), text without escapes, is what JSON allows unescaped in a string: well-formed
// UTF-8 (RFC 3629, as the library takes it) without control characters.
bool plainText(const unsigned char* p, const unsigned char* end) {
    constexpr uint64_t highBits = 0x8080808080808080u, blanks = 0x2020202020202020u;
    while (p < end) {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof word);
            // No byte at 0x80 or over, none under 0x20 (the lowest such byte always shows).
            if (((word - blanks) | word) & highBits) {
            } else {
                p += 8;
                continue;
            }
        }
        if (*p >= 0x20 && *p < 0x80) {
            ++p;
        } else if (*p < 0x20) {
            return false;
        } else {
            const Utf8Character ch = decodeUtf8(p, static_cast<size_t>(end - p));
            if (!ch.wellFormed) return false;
            p += ch.length;
        }
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hex digits at `at` as a number, -1 where they are not four hex digits.
long hexQuad(const std::string& text, size_t at, size_t end) {
    if (end - at < 4) return -1;
    long value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = hexDigit(text[at + i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The value of the literal at [begin, end) (its quotes included) into `out`; false where the
// library would refuse it.
bool decodeString(const std::string& body, size_t begin, size_t end, std::string& out) {
    const size_t last = end - 1;  // the closing quote
    out.clear();
    out.reserve(last - begin);
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    for (size_t at = begin + 1; at < last;) {
        size_t stop = body.find('\\', at);
        if (stop == std::string::npos || stop > last) stop = last;
        if (!plainText(bytes + at, bytes + stop)) return false;
        out.append(body, at, stop - at);
        if (stop == last) break;
        const char escaped = body[stop + 1];  // a backslash is never the last before the quote
        static constexpr char from[] = "\"\\/bfnrt", to[] = "\"\\/\b\f\n\r\t";
        const char* simple = std::strchr(from, escaped);
        if (escaped != '\0' && simple != nullptr) {
            out += to[simple - from];
            at = stop + 2;
            continue;
        }
        if (escaped != 'u') return false;
        long code = hexQuad(body, stop + 2, last);
        at = stop + 6;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (last - at < 6 || body[at] != '\\' || body[at + 1] != 'u') return false;
            const long low = hexQuad(body, at + 2, last);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            at += 6;
        }
        if (code < 0) return false;
        appendUtf8(out, static_cast<uint32_t>(code));
    }
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What one pass over a message's bytes finds: its string values of `longFrom` bytes or more, how
// deep it nests, and the literal of its "id" member, [idBegin, idEnd) (empty where it has none of
// a string, a number or a literal). Outside its strings valid JSON has a quote only where a
// string starts and a bracket only where an array or object does, so on valid JSON these are
// the value's exactly; on any other text the library's verdict on the whole stands (see
// parseMessageJson).
struct Scan {
    std::vector<LongString> longStrings;
    size_t depth = 0;
    size_t idBegin = 0, idEnd = 0;
};

Scan scanMessage(const std::string& body, size_t longFrom) {
    Scan scan;
    size_t depth = 0, ordinal = 0;
    bool idNext = false;  // the last key read, at the message's own level, was "id"
    std::string key;
    for (size_t at = 0; at < body.size();) {
        const char c = body[at];
        if (c == '\0') break;  // the library reads no further either
        if (c == '"') {
            const size_t close = closingQuote(body, at + 1);
            if (close == std::string::npos) break;
            size_t next = close + 1;
            while (next < body.size() && isBlank(body[next])) ++next;
            if (next < body.size() && body[next] == ':') {
                idNext = depth == 1 && decodeString(body, at, close + 1, key) && key == "id";
                if (idNext) scan.idBegin = scan.idEnd = 0;  // a later "id" stands, as it does
                at = next + 1;
                continue;
            }
            if (close + 1 - at >= longFrom) scan.longStrings.push_back({at, close + 1, ordinal});
            if (idNext) {
                scan.idBegin = at;
                scan.idEnd = close + 1;
            }
            idNext = false;
            ++ordinal;
            at = close + 1;
            continue;
        }
        if (c == '[' || c == '{') {
            scan.depth = std::max(scan.depth, ++depth);
            idNext = false;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
            idNext = false;
        } else if (idNext && !isBlank(c)) {
            // A number, true, false or null: up to what ends it.
            size_t end = at;
            while (end < body.size() && !isBlank(body[end]) && body[end] != ',' &&
                   body[end] != '}' && body[end] != ']')
                ++end;
            scan.idBegin = at;
            scan.idEnd = end;
            idNext = false;
            at = end;
            continue;
        }
        ++at;
    }
    return scan;
}

}  // namespace

Json parseMessageJson(const std::string& body, MessageOutline* outline, size_t longFrom) {
    const Scan scan = scanMessage(body, longFrom < 2 ? 2 : longFrom);
    if (outline) {
        outline->depth = scan.depth;
        outline->id = nullptr;
        if (scan.idEnd > scan.idBegin) {
            Json id =
                Json::parse(body.begin() + static_cast<std::ptrdiff_t>(scan.idBegin),
                            body.begin() + static_cast<std::ptrdiff_t>(scan.idEnd), nullptr, false);
            if (!id.is_discarded()) outline->id = std::move(id);
        }
    }
    if (scan.depth > messageDepthCap) return Json(Json::value_t::discarded);
    const std::vector<LongString>& found = scan.longStrings;
    if (found.empty()) return Json::parse(body, nullptr, false);
    std::vector<std::string> values(found.size());
    std::string rest;
    size_t taken = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        if (!decodeString(body, found[i].begin, found[i].end, values[i])) {
            return Json::parse(body, nullptr, false);
        }
        rest.append(body, taken, found[i].begin - taken).append("\"\"");
        taken = found[i].end;
    }
    rest.append(body, taken, std::string::npos);
    // The message with those values left empty: where it parses, so does the message as written,
    // since an empty string stands where a valid one stood. Each empty value is then given its
    // own, as the parser meets them.
    size_t seen = 0, next = 0;
    Json::parser_callback_t fill = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::value && parsed.is_string()) {
            if (next < found.size() && found[next].ordinal == seen) {
                parsed.get_ref<std::string&>() = std::move(values[next]);
                ++next;
            }
            ++seen;
        }
        return true;
    };
    Json message = Json::parse(rest, fill, false);
    if (!message.is_discarded() && next != found.size()) return Json::parse(body, nullptr, false);
    return message;
}
