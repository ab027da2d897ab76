#include "lsp/diagnostics.h"

#include <vector>

#include "check/check.h"
#include "lsp/uri.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

using Json = nlohmann::json;

// The UTF-16 code units of UTF-8 `text`; a byte that starts no whole sequence is U+FFFD.
std::vector<uint16_t> utf16Units(const std::string& text) {
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80   ? 1
                         : c < 0xC2 ? 0
                         : c < 0xE0 ? 2
                         : c < 0xF0 ? 3
                         : c < 0xF5 ? 4
                                    : 0;
        uint32_t code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        bool whole = n > 0 && i + n <= text.size();
        for (size_t j = 1; whole && j < n; ++j) {
            const unsigned char t = static_cast<unsigned char>(text[i + j]);
            whole = (t & 0xC0) == 0x80;
            code = code << 6 | (t & 0x3F);
        }
        if (!whole || (n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (n == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            units.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(code));
        }
        i += n;
    }
    return units;
}

// `text` in code page 932; `lacking` whether a character had no form.
std::string cp932Text(const std::string& text, bool& lacking) {
    const std::vector<uint16_t> units = utf16Units(text);
    std::string out(units.size() * 2, '\0');
    std::vector<unsigned char> lacks(units.size(), 0);
    out.resize(utf16ToCp932(units.data(), units.size(), &out[0], lacks.data()));
    lacking = false;
    for (unsigned char lack : lacks) lacking = lacking || lack != 0;
    return out;
}

const int severities[] = {1, 2, 3};  // error, warning, note: Error, Warning, Information

ColumnUnit unitOf(PositionEncoding encoding) {
    static const ColumnUnit units[] = {ColumnUnit::byte, ColumnUnit::utf16, ColumnUnit::character};
    return units[static_cast<size_t>(encoding)];
}

Json position(uint32_t line, uint32_t character) {
    return {{"line", line}, {"character", character}};
}

// The range of a finding at `line` and `column` (from 1, in the client's units) of `document`.
Json rangeAt(const LspDocument& document, uint32_t line, uint32_t column,
             PositionEncoding encoding) {
    const TextPosition start{line - 1, column - 1};
    const size_t from = offsetAt(document.text, document.lines, start, encoding);
    TextPosition end = positionAt(document.text, document.lines, from, encoding);
    if (end.line == start.line && end.character == start.character) {
        // One character on: positionAt takes an offset inside a character as its start.
        size_t next = from + 1;
        while (next < document.text.size() &&
               (static_cast<unsigned char>(document.text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        const TextPosition after = positionAt(document.text, document.lines, next, encoding);
        if (after.line == start.line) end = after;
    } else {
        end = start;  // the line as the check counts it is not the client's: its place alone
    }
    return {{"start", position(start.line, start.character)},
            {"end", position(end.line, end.character)}};
}

}  // namespace

std::string routeFileBytes(const std::string& text) {
    bool lacking = false;
    std::string bytes = cp932Text(text, lacking);
    if (!lacking) return bytes;
    return "\xEF\xBB\xBF" + text;
}

std::string documentPath(const std::string& uri) {
    std::string path;
    if (!uriPath(uri, path)) return std::string();
    if (!commandLineIsCp932) return path;
    bool lacking = false;
    return cp932Text(path, lacking);
}

FileFindings documentFindings(const LspDocument& document) {
    const std::string bytes = routeFileBytes(document.text);
    CheckRun run;
    return checkRouteBytes(document.path.c_str(),
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           document.uri, run);
}

Json findingDiagnostics(const FileFindings& findings, const LspDocument& document,
                        PositionEncoding encoding) {
    const size_t unit = static_cast<size_t>(unitOf(encoding));
    Json diagnostics = Json::array();
    for (const Finding& f : findings.findings) {
        const FindingKind& kind = findingKind(f.code);
        Json diagnostic = {{"range", rangeAt(document, f.line, f.columns.in[unit], encoding)},
                           {"severity", severities[static_cast<size_t>(kind.severity)]},
                           {"code", kind.name},
                           {"source", "stavora"},
                           {"message", f.message}};
        if (f.hasRow) diagnostic["data"] = {{"row", f.row}};
        if (!f.related.empty()) {
            Json related = Json::array();
            for (const FindingNote& note : f.related) {
                const TextPosition at{note.line - 1, note.columns.in[unit] - 1};
                Json range = {{"start", position(at.line, at.character)},
                              {"end", position(at.line, at.character)}};
                const std::string uri = note.file.empty() ? document.uri : fileUri(note.file);
                related.push_back({{"location", {{"uri", uri}, {"range", std::move(range)}}},
                                   {"message", note.message}});
            }
            diagnostic["relatedInformation"] = std::move(related);
        }
        diagnostics.push_back(std::move(diagnostic));
    }
    return diagnostics;
}
