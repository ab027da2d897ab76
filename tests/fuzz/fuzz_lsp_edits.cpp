// A sequence of edits, as a client sends them in any of the position encodings, applied by the
// language server to a document: the text it then holds is the one a model of the document as
// code points gives (lines ended by CR, LF or CR LF; a position past its line's end is the end,
// a line past the last the text's end, a position inside a character that character's start; a
// change with a range that ends before it starts changes nothing), and its diagnostics are those
// of `check` over that text's route file. The same edits made in a rope of chunks a few bytes
// long (lsp/rope.h; the server's are longer than these texts) give that text too.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/rope.h"
#include "lsp/server.h"
#include "text/utf8.h"

namespace {

using Json = nlohmann::json;

// What a text is typed of: ASCII of a route file, breaks of each kind, characters of two and
// three bytes, one beyond U+FFFF, one code page 932 lacks.
const char* const pieces[] = {
    "[",  "]",    "=",  "駅", "0001", "時刻表数=1", "05=05 25(快速)", "\r",
    "\n", "\r\n", "𠮷", "é",  " ",    "路線名=",    "[路線]\r\n",     "😀"};

std::vector<uint32_t> codePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const Utf8Character c = decodeUtf8(text, i);
        out.push_back(c.code);
        i += c.length;
    }
    return out;
}

std::string utf8Of(const std::vector<uint32_t>& codes) {
    std::string out;
    for (uint32_t c : codes) appendUtf8(out, c);
    return out;
}

uint32_t unitsOf(uint32_t code, PositionEncoding encoding) {
    if (encoding == PositionEncoding::utf32) return 1;
    if (encoding == PositionEncoding::utf16) return utf16Length(code);
    return utf8Length(code);
}

// The model's index of (line, character).
size_t indexAt(const std::vector<uint32_t>& codes, uint32_t line, uint32_t character,
               PositionEncoding encoding) {
    size_t i = 0;
    for (uint32_t l = 0; l < line; ++l) {
        while (i < codes.size() && codes[i] != '\r' && codes[i] != '\n') ++i;
        if (i == codes.size()) return i;
        i += (codes[i] == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n') ? 2 : 1;
    }
    uint32_t units = 0;
    while (i < codes.size() && codes[i] != '\r' && codes[i] != '\n') {
        const uint32_t u = unitsOf(codes[i], encoding);
        if (units + u > character) break;
        units += u;
        ++i;
    }
    return i;
}

// The client's position of finding `f` in the model: the check's line (LF ends one; in a text
// without LF, CR) and column (characters) found in it, then counted as the client counts lines
// (CR, LF, CR LF) and characters.
Json modelPosition(const std::vector<uint32_t>& codes, const Finding& f,
                   PositionEncoding encoding) {
    const bool anyLf = std::find(codes.begin(), codes.end(), uint32_t{'\n'}) != codes.end();
    const uint32_t end = anyLf ? '\n' : '\r';
    size_t i = 0;
    for (uint32_t line = 1; line < f.line && i < codes.size(); ++line) {
        while (i < codes.size() && codes[i] != end) ++i;
        if (i < codes.size()) ++i;
    }
    const uint32_t column = findingColumn(f, ColumnUnit::character);
    for (uint32_t c = 1; c < column && i < codes.size() && codes[i] != end; ++c) ++i;
    uint32_t line = 0;
    size_t start = 0;
    for (size_t k = 0; k < i; ++k) {
        if (codes[k] == '\n' ||
            (codes[k] == '\r' && !(k + 1 < codes.size() && codes[k + 1] == '\n'))) {
            ++line;
            start = k + 1;
        }
    }
    // A place on a CR of CR LF is the line's end.
    uint32_t character = 0;
    for (size_t k = start; k < i && codes[k] != '\r' && codes[k] != '\n'; ++k) {
        character += unitsOf(codes[k], encoding);
    }
    return {{"line", line}, {"character", character}};
}

// The client's side, held in memory: its messages, then the end of input once the server has
// answered the last request.
struct Session {
    std::string input;
    size_t at = 0;
    std::mutex mutex;
    std::condition_variable said;
    std::vector<Json> output;
    bool done = false;

    static size_t read(void* context, char* buffer, size_t size) {
        Session& s = *static_cast<Session*>(context);
        if (s.at == s.input.size()) {
            std::unique_lock<std::mutex> lock(s.mutex);
            if (!s.said.wait_for(lock, std::chrono::seconds(60), [&] { return s.done; })) {
                std::abort();  // the server never answered
            }
            return 0;
        }
        const size_t n = std::min(size, s.input.size() - s.at);
        s.input.copy(buffer, n, s.at);
        s.at += n;
        return n;
    }
    static bool write(void* context, const char* data, size_t size) {
        Session& s = *static_cast<Session*>(context);
        const std::string whole(data, size);
        Json message = Json::parse(whole.substr(whole.find("\r\n\r\n") + 4));
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (message.contains("id") && message["id"] == 9) s.done = true;
        s.output.push_back(std::move(message));
        s.said.notify_all();
        return true;
    }
    void send(const Json& message) {
        const std::string body = message.dump();
        input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
};

Json textOf(const LspDocument& document, const Json&, const LspContext&) {
    return document.text;
}
const Feature features[] = {{"stavora/text", textOf, "experimental", "{}"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const PositionEncoding encoding = static_cast<PositionEncoding>(data[0] % 3);
    size_t at = 2;
    std::vector<uint32_t> model;
    for (size_t n = data[1] % 48; n > 0 && at < size; --n) {
        for (uint32_t c : codePoints(pieces[data[at++] % 16])) model.push_back(c);
    }
    const std::string uri = "file:///nowhere/fuzz.tdf";
    Session s;
    s.send({{"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "initialize"},
            {"params",
             {{"capabilities",
               {{"general", {{"positionEncodings", {positionEncodingName(encoding)}}}}}}}}});
    s.send({{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params",
             {{"textDocument",
               {{"uri", uri}, {"languageId", "tdf"}, {"version", 1}, {"text", utf8Of(model)}}}}}});
    // Each edit four bytes: the start's line and character, how far the end is, what goes in.
    const std::vector<uint32_t> opened = model;
    TextRope rope(utf8Of(model), 1 + data[1] / 48);
    bool refused = false;
    Json changes = Json::array();
    for (; at + 4 <= size && changes.size() < 64; at += 4) {
        const uint32_t line = data[at] % 8, character = data[at + 1] % 12;
        const uint32_t endLine = line + (data[at + 2] >> 6), endCharacter = data[at + 2] % 12;
        const std::string text = data[at + 3] & 0x80 ? "" : pieces[data[at + 3] % 16];
        changes.push_back({{"range",
                            {{"start", {{"line", line}, {"character", character}}},
                             {"end", {{"line", endLine}, {"character", endCharacter}}}}},
                           {"text", text}});
        if (endLine == line && endCharacter < character) refused = true;
        if (refused) continue;
        const size_t from = indexAt(model, line, character, encoding);
        const size_t to = indexAt(model, endLine, endCharacter, encoding);
        const size_t ropeFrom = rope.offsetAt({line, character}, encoding);
        rope.replace(ropeFrom, rope.offsetAt({endLine, endCharacter}, encoding), text);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from),
                    model.begin() + static_cast<std::ptrdiff_t>(to));
        const std::vector<uint32_t> inserted = codePoints(text);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(from), inserted.begin(),
                     inserted.end());
    }
    if (!refused && rope.text() != utf8Of(model)) std::abort();
    if (!refused && rope.lines() != lineStarts(rope.text())) std::abort();
    // A range that ends before it starts refuses the whole change: the text stays as opened.
    if (refused) model = opened;
    s.send({{"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params",
             {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", changes}}}});
    const Json document = {{"textDocument", {{"uri", uri}}}};
    s.send({{"jsonrpc", "2.0"}, {"id", 8}, {"method", "stavora/text"}, {"params", document}});
    s.send({{"jsonrpc", "2.0"},
            {"id", 9},
            {"method", "textDocument/diagnostic"},
            {"params", document}});
    runLanguageServer({Session::read, &s}, {Session::write, &s}, features, 1, "0");

    LspDocument expected;
    expected.uri = uri;
    expected.path = documentPath(uri);
    expected.text = utf8Of(model);
    expected.lines = lineStarts(expected.text);
    const FileFindings findings = documentFindings(expected);
    const Json diagnostics = findingDiagnostics(findings, expected, encoding);
    for (size_t i = 0; i < findings.findings.size(); ++i) {
        if (diagnostics[i]["range"]["start"] !=
            modelPosition(model, findings.findings[i], encoding)) {
            std::abort();
        }
    }
    bool sawText = false, sawDiagnostics = false;
    for (const Json& m : s.output) {
        if (m.contains("id") && m["id"] == 8) {
            if (m["result"] != expected.text) std::abort();
            sawText = true;
        }
        if (m.contains("id") && m["id"] == 9) {
            if (m["result"]["items"] != diagnostics) std::abort();
            sawDiagnostics = true;
        }
    }
    if (!sawText || !sawDiagnostics) std::abort();
    return 0;
}
