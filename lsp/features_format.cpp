// Formatting: the blanks around each key's "=" left out, and in hour lines each run of blanks
// between minutes made one space. Nothing the reader reads changes: it trims the blanks around
// names and values, and the hour-line parser takes a run of blanks as one separator. A note's
// text, a quoted value's inside and lines that are no key are left as they are.
#include "check/key_forms.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"

using nlohmann::json;

namespace {

// Lines this long may be cut by the reader: left alone, as a blank less would bring more in.
constexpr size_t longestFormattedLine = 200;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// An hour line's runs of blanks outside its notes as one space.
std::string hourLine(const std::string& value) {
    std::string out;
    bool inNote = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (inNote) {
            out += c;
            inNote = c != ')';
            continue;
        }
        if (isBlank(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        // Another blank of the reader's (a form feed, say) stays as written: only runs of
        // spaces and tabs are made one.
        out += c;
        inNote = c == '(';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

json formattingFeature(const LspDocument& document, const json&, const LspContext& context) {
    const auto model = documentModel(document);
    const ProfileIndex& index = model->index;
    json edits = json::array();
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        const ProfileSection& section = index.sections[s];
        for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
            const ProfileKey& key = index.keys[k];
            if (!key.hasValue || key.nameLength == 0 || index.text[key.nameStart] == ';') continue;
            const TextRange line = lineAt(*model, key.nameStart);
            if (line.end - line.start > longestFormattedLine) continue;
            const TextRange name = keyNameRange(*model, k), value = valueRange(*model, k);
            // The editor's own text of both, so that a character code page 932 lacks stays.
            auto utf8 = [&](TextRange r) {
                const size_t start = utf8Offset(*model, r.start);
                return document.text.substr(start, utf8Offset(*model, r.end) - start);
            };
            std::string written = utf8(value);
            unsigned number = 0;
            const KeyForm* form = keyFormOf(keyName(*model, k), model->roles[s], false, number);
            const bool quoted = !written.empty() && (written[0] == '"' || written[0] == '\'');
            if (form && form->value == KeyValue::hourLine && !quoted) written = hourLine(written);
            const std::string formatted = utf8(name) + "=" + written;
            if (formatted == utf8(line)) continue;
            edits.push_back(
                {{"range", rangeJson(document, *model, line, context)}, {"newText", formatted}});
        }
    }
    return edits;
}
