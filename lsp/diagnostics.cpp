#include "lsp/diagnostics.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "check/check.h"
#include "lsp/uri.h"
#include "platform/command_line.h"
#include "text/cp932_text.h"
#include "text/utf8.h"

namespace {

using Json = nlohmann::json;

const int severities[] = {1, 2, 3};  // error, warning, note: Error, Warning, Information

ColumnUnit unitOf(PositionEncoding encoding) {
    static const ColumnUnit units[] = {ColumnUnit::byte, ColumnUnit::utf16, ColumnUnit::character};
    return units[static_cast<size_t>(encoding)];
}

Json positionJson(uint32_t line, uint32_t character) {
    return {{"line", line}, {"character", character}};
}

// Where each line of `text` starts as the route file's reader numbers lines: after each LF; in a
// text without LF, after each CR. A lone CR among LF breaks a line for the client, not for
// the reader's numbers: the findings' places are found through these, not taken as the
// client's lines.
struct CheckLines {
    char end;
    std::vector<size_t> starts;
};

CheckLines checkLines(const std::string& text) {
    CheckLines lines{text.find('\n') != std::string::npos ? '\n' : '\r', {0}};
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == lines.end) lines.starts.push_back(i + 1);
    }
    return lines;
}

// The places of findings in a text, found in one walk while they come in the order of the
// text, as a check gives them: each from the one before it on its line, so that many findings
// on one long line cost that line's length once, not once for each.
class Places {
public:
    Places(const LspDocument& document, PositionEncoding encoding)
        : text_(document.text),
          lines_(document.lines),
          encoding_(encoding),
          check_(checkLines(document.text)) {}

    // The offset of line `line`, column `column` as the check counts them (from 1, the column in
    // characters); a column past its line's end is that end.
    size_t offset(uint32_t line, uint32_t column) {
        if (line == 0 || line > check_.starts.size()) return text_.size();
        if (line != checkLine_ || column < checkColumn_) {
            checkLine_ = line;
            checkColumn_ = 1;
            checkAt_ = check_.starts[line - 1];
        }
        while (checkColumn_ < column && checkAt_ < text_.size() && text_[checkAt_] != check_.end) {
            checkAt_ += sequenceLength(checkAt_);
            ++checkColumn_;
        }
        return checkAt_;
    }

    // The client's position of `offset`, as positionAt (lsp/document.h) gives it.
    TextPosition position(size_t offset) {
        offset = std::min(offset, text_.size());
        const size_t line = position_.line;
        if (offset < at_ || (line + 1 < lines_.size() && offset >= lines_[line + 1])) {
            const size_t found = static_cast<size_t>(
                std::upper_bound(lines_.begin(), lines_.end(), offset) - lines_.begin() - 1);
            position_ = {static_cast<uint32_t>(found), 0};
            at_ = lines_[found];
        }
        while (at_ < offset && text_[at_] != '\r' && text_[at_] != '\n') {
            const Utf8Character ch = decodeUtf8(text_, at_);
            if (at_ + ch.length > offset) break;
            position_.character += characterUnits(ch, encoding_);
            at_ += ch.length;
        }
        return position_;
    }

    // The range of a finding that starts at `from`: to the end of the character there, or its
    // place alone at the end of a line.
    Json rangeFrom(size_t from) {
        const TextPosition start = position(from);
        TextPosition end = start;
        if (from < text_.size() && text_[from] != '\n' && text_[from] != '\r') {
            end = position(from + sequenceLength(from));
        }
        return {{"start", placeJson(start)}, {"end", placeJson(end)}};
    }

private:
    // The length of the character at `at`.
    size_t sequenceLength(size_t at) const { return decodeUtf8(text_, at).length; }
    static Json placeJson(TextPosition p) { return positionJson(p.line, p.character); }

    const std::string& text_;
    const std::vector<size_t>& lines_;
    PositionEncoding encoding_;
    CheckLines check_;
    uint32_t checkLine_ = 0, checkColumn_ = 0;
    size_t checkAt_ = 0;
    TextPosition position_{0, 0};
    size_t at_ = 0;
};

}  // namespace

std::string routeFileBytes(const std::string& text) {
    Cp932Text converted = utf8ToCp932(text);
    if (converted.lacking.empty()) return std::move(converted.bytes);
    return "\xEF\xBB\xBF" + text;
}

std::string documentPath(const std::string& uri) {
    std::string path;
    if (!uriPath(uri, path)) return std::string();
    if (!commandLineIsCp932) return path;
    return utf8ToCp932(path).bytes;
}

FileFindings documentFindings(const LspDocument& document) {
    CheckRun run;
    return documentFindings(document, run);
}

FileFindings documentFindings(const LspDocument& document, CheckRun& run) {
    const std::string bytes = routeFileBytes(document.text);
    return checkRouteBytes(document.path.c_str(),
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           document.uri, run);
}

Json findingDiagnostics(const FileFindings& findings, const LspDocument& document,
                        PositionEncoding encoding) {
    Json diagnostics = Json::array();
    if (findings.findings.empty()) return diagnostics;
    const size_t unit = static_cast<size_t>(unitOf(encoding));
    const size_t characters = static_cast<size_t>(ColumnUnit::character);
    Places places(document, encoding);
    for (const Finding& f : findings.findings) {
        const FindingKind& kind = findingKind(f.code);
        Json diagnostic = {
            {"range", places.rangeFrom(places.offset(f.line, f.columns.in[characters]))},
            {"severity", severities[static_cast<size_t>(kind.severity)]},
            {"code", kind.name},
            {"source", "stavora"},
            {"message", f.message}};
        if (f.hasRow) diagnostic["data"] = {{"row", f.row}};
        if (!f.related.empty()) {
            Json related = Json::array();
            for (const FindingNote& note : f.related) {
                // A place in this text as the finding's; in another file, as the check counts.
                TextPosition at{note.line - 1, note.columns.in[unit] - 1};
                if (note.file.empty()) {
                    at = places.position(places.offset(note.line, note.columns.in[characters]));
                }
                Json range = {{"start", positionJson(at.line, at.character)},
                              {"end", positionJson(at.line, at.character)}};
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
