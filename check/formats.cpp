/*
 * Turns the findings of the checked files into one text: a line for each finding, a JSON array or
 * a SARIF log. formatFindings picks the builder, and each builder walks the files and their
 * findings in the order given, taking a finding's name and severity from its kind. The two JSON
 * builders first make the whole document in memory, then write it through dumped, so that bytes
 * that are no UTF-8 are handled in one place. SARIF's file names also pass through pathUri, while
 * the other two forms give the path as it stands. The functions keep no state between calls.
 */
#include "check/formats.h"

#include <nlohmann/json.hpp>

#include "log/language.h"
#include "log/terminal_text.h"

namespace {

using Json = nlohmann::ordered_json;

// findingFormatNamed searches this table by exact comparison, so "JSON" names no form. A new form
// needs a row here and a branch in formatFindings, which otherwise prints it in the compilers'
// form.
const struct {
    const char* name;
    FindingFormat format;
} formatNames[] = {
    {"gnu", FindingFormat::gnu},
    {"json", FindingFormat::json},
    {"sarif", FindingFormat::sarif},
};

// A note without a file of its own lies in the file of its finding. The result refers into one of
// the arguments, so it must not outlive them.
const std::string& noteFile(const FindingNote& note, const FileFindings& file) {
    return note.file.empty() ? file.file : note.file;
}

// With no findings the output is empty, without even a line end.
std::string gnuLines(const std::vector<FileFindings>& files, ColumnUnit unit) {
    std::string out;
    for (const FileFindings& file : files) {
        for (const Finding& f : file.findings) {
            const FindingKind& kind = findingKind(f.code);
            // Names in a message come from the route file: one line per finding, whatever
            // they hold.
            out += terminalText(file.file) + ':' + std::to_string(f.line) + ':' +
                   std::to_string(findingColumn(f, unit)) + ": " + severityName(kind.severity) +
                   ": " + terminalText(f.message) + " [" + kind.name + "]\n";
            // As compilers print the notes of a diagnostic: each on its own line right after it.
            for (const FindingNote& note : f.related) {
                // The unit's number is the index into the note's columns, so the order of
                // ColumnUnit and of that array must agree.
                out += terminalText(noteFile(note, file)) + ':' + std::to_string(note.line) + ':' +
                       std::to_string(note.columns.in[static_cast<size_t>(unit)]) +
                       ": note: " + terminalText(note.message) + '\n';
            }
            // The suggestion stands at the finding's own place. It is filled into the sentence
            // before terminalText runs, so its characters are treated like those of the message.
            if (!f.suggestion.empty()) {
                out += terminalText(file.file) + ':' + std::to_string(f.line) + ':' +
                       std::to_string(findingColumn(f, unit)) + ": note: " +
                       terminalText(
                           fillMessage(tr("suggested fix, which check --fix --unsafe writes: {1}"),
                                       {f.suggestion})) +
                       '\n';
            }
        }
    }
    return out;
}

// Texts that came from a route file may hold bytes that are no UTF-8 (a path as written):
// they are written with U+FFFD in their place rather than refused.
std::string dumped(const Json& json, int indent = -1) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// With no findings this still gives a valid document, "[]" and a line end. The ordered JSON type
// keeps members as inserted, so the order of the statements below is the order a reader sees.
std::string jsonArray(const std::vector<FileFindings>& files, ColumnUnit unit) {
    Json array = Json::array();
    for (const FileFindings& file : files) {
        for (const Finding& f : file.findings) {
            const FindingKind& kind = findingKind(f.code);
            Json entry = {{"file", file.file},
                          {"line", f.line},
                          {"column", findingColumn(f, unit)},
                          {"severity", severityName(kind.severity)},
                          {"code", kind.name},
                          {"message", f.message}};
            // A finding without a row has no such member, so that it cannot be mistaken for one in
            // row 0.
            if (f.hasRow) entry["row"] = f.row;
            entry["columnUnit"] = columnUnitName(unit);
            if (!f.related.empty()) {
                Json related = Json::array();
                for (const FindingNote& note : f.related) {
                    Json item = {{"file", noteFile(note, file)},
                                 {"line", note.line},
                                 {"column", note.columns.in[static_cast<size_t>(unit)]},
                                 {"message", note.message}};
                    if (note.hasRow) item["row"] = note.row;
                    related.push_back(std::move(item));
                }
                entry["related"] = std::move(related);
            }
            if (!f.suggestion.empty()) entry["suggestion"] = f.suggestion;
            array.push_back(std::move(entry));
        }
    }
    return dumped(array, 2) + '\n';
}

// SARIF's levels for the severities.
const char* sarifLevel(Severity severity) {
    // Indexed by the severity's number: the enum must keep the order error, warning, note, and a
    // fourth severity would read past the end without an entry here.
    static const char* const levels[] = {"error", "warning", "note"};
    return levels[static_cast<size_t>(severity)];
}

std::string sarifLog(const std::vector<FileFindings>& files, const char* toolVersion) {
    Json rules = Json::array();
    // Kinds that no finding has are listed too, because a result's ruleIndex is its code's number.
    // A code numbered 3 points at the fourth rule, so findingKinds must stand in the order of the
    // codes.
    for (size_t i = 0; i < findingKindCount; ++i) {
        const FindingKind& kind = findingKinds[i];
        rules.push_back({{"id", kind.name},
                         {"shortDescription", {{"text", tr(kind.summary)}}},
                         {"defaultConfiguration", {{"level", sarifLevel(kind.severity)}}}});
    }
    Json results = Json::array();
    for (const FileFindings& file : files) {
        const std::string uri = pathUri(file.file);
        for (const Finding& f : file.findings) {
            const FindingKind& kind = findingKind(f.code);
            // The single location is wrapped in Json::array because SARIF takes a list there. Its
            // column is in UTF-16 units whatever the caller chose, to agree with the columnKind
            // declared in the log below.
            Json result = {
                {"ruleId", kind.name},
                {"ruleIndex", static_cast<size_t>(f.code)},
                {"level", sarifLevel(kind.severity)},
                {"message", {{"text", f.message}}},
                {"locations",
                 Json::array({{{"physicalLocation",
                                {{"artifactLocation", {{"uri", uri}}},
                                 {"region",
                                  {{"startLine", f.line},
                                   {"startColumn", findingColumn(f, ColumnUnit::utf16)}}}}}}})}};
            // Indexing creates "properties" at its first use, so a result with neither a row nor a
            // suggestion has no such member, and one with both has them in the same object.
            if (f.hasRow) result["properties"]["row"] = f.row;
            if (!f.suggestion.empty()) result["properties"]["suggestion"] = f.suggestion;
            if (!f.related.empty()) {
                Json related = Json::array();
                for (size_t i = 0; i < f.related.size(); ++i) {
                    const FindingNote& note = f.related[i];
                    // The id is the note's place among this finding's notes and starts from 0
                    // again at the next result. The URI is made anew, not taken from `uri`, as a
                    // note may lie in another file.
                    Json location = {
                        {"id", i},
                        {"physicalLocation",
                         {{"artifactLocation", {{"uri", pathUri(noteFile(note, file))}}},
                          {"region",
                           {{"startLine", note.line},
                            {"startColumn",
                             note.columns.in[static_cast<size_t>(ColumnUnit::utf16)]}}}}},
                        {"message", {{"text", note.message}}}};
                    if (note.hasRow) location["properties"] = {{"row", note.row}};
                    related.push_back(std::move(location));
                }
                result["relatedLocations"] = std::move(related);
            }
            results.push_back(std::move(result));
        }
    }
    // A semantic version has three parts, so ".0" is added to a version of two: "1.4" gives
    // "1.4.0". toolVersion must not be null. The rules and results are moved into the log and are
    // not to be used after this.
    Json log = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                {"version", "2.1.0"},
                {"runs", Json::array({{{"tool",
                                        {{"driver",
                                          {{"name", "stavora"},
                                           {"version", toolVersion},
                                           {"semanticVersion", std::string(toolVersion) + ".0"},
                                           {"rules", std::move(rules)}}}}},
                                       // As language servers count, and exact for a
                                       // character beyond U+FFFF too.
                                       {"columnKind", "utf16CodeUnits"},
                                       {"results", std::move(results)}}})}};
    return dumped(log, 2) + '\n';
}

// The unreserved characters of a URI, compared as ASCII ranges so that the locale has no say and
// bytes from 0x80 up fall outside.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

// On false, `format` is left as it was.
bool findingFormatNamed(const std::string& name, FindingFormat& format) {
    for (const auto& entry : formatNames) {
        if (name == entry.name) {
            format = entry.format;
            return true;
        }
    }
    return false;
}

ColumnUnit defaultColumnUnit(FindingFormat format) {
    if (format == FindingFormat::gnu) return ColumnUnit::display;
    if (format == FindingFormat::sarif) return ColumnUnit::utf16;
    return ColumnUnit::character;
}

// `unit` has no effect on SARIF, and toolVersion is used by SARIF alone.
std::string formatFindings(FindingFormat format, const std::vector<FileFindings>& files,
                           const char* toolVersion, ColumnUnit unit) {
    if (format == FindingFormat::json) return jsonArray(files, unit);
    if (format == FindingFormat::sarif) return sarifLog(files, toolVersion);
    return gnuLines(files, unit);
}

std::string pathUri(const std::string& path, PathStyle style) {
    static const char hex[] = "0123456789ABCDEF";
    const bool windows = style == PathStyle::windows;
    std::string out;
    size_t start = 0;
    // The size is tested first, as the path may be empty or one byte long.
    const bool drive = windows && path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // The drive's colon is copied here, before the loop, which would write it as "%3A". It does so
    // with other colons, so that "a:b" is not read as a URI with the scheme "a".
    if (drive) {
        out = "file:///" + path.substr(0, 2);
        start = 2;
    }
    for (size_t i = start; i < path.size(); ++i) {
        // Unsigned, as a negative char would give a negative index into `hex` below.
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '/' || (windows && c == '\\')) {
            out += '/';
        } else if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: a blank, 0x20, gives "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
