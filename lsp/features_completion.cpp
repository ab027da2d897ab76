// Completion, aware of the section: the keys it may hold and does not yet, the names of stations
// and timetables written elsewhere, the notes of the file's hour lines.
#include <set>

#include "check/key_forms.h"
#include "log/language.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"
#include "profile/profile_names.h"

using nlohmann::json;

namespace {

// LSP's CompletionItemKind numbers.
constexpr int completionText = 1, completionProperty = 10, completionReference = 18;

json item(const LspDocument& document, const RouteModel& model, const std::string& label,
          const std::string& insert, int kind, const char* detail, TextRange replaced,
          const LspContext& context) {
    return {{"label", cp932ToUtf8Text(label)},
            {"kind", kind},
            {"detail", tr(detail)},
            {"textEdit", textEditJson(document, model, replaced, insert, context)}};
}

// The first character of the line that is no blank, from `start`.
size_t firstNonBlank(const CoreString& text, size_t start, size_t end) {
    while (start < end && isProfileBlank(static_cast<unsigned char>(text[start]))) ++start;
    return start;
}

// Names a value or a header may take: the sections nothing reads (for a value), the names that
// read no section (for a header).
void nameItems(const LspDocument& document, const RouteModel& model, bool header,
               TextRange replaced, const LspContext& context, json& items) {
    std::set<std::string> offered;
    if (header) {
        for (const RouteItem& named : model.items) {
            if ((named.kind != ItemKind::station && named.kind != ItemKind::timetable) ||
                named.section != profileNotFound || named.name.empty() ||
                !offered.insert(named.name).second)
                continue;
            items.push_back(item(
                document, model, named.name, named.name + "]", completionReference,
                named.kind == ItemKind::station ? N_("a station's name") : N_("a timetable's name"),
                replaced, context));
        }
        return;
    }
    for (ProfileEntry s = 1; s < model.index.sections.size(); ++s) {
        if (model.roles[s] != SectionRole::none || !model.index.sections[s].findable) continue;
        const std::string name = sectionName(model, s);
        if (name.empty() || !offered.insert(name).second) continue;
        items.push_back(item(document, model, name, name, completionReference,
                             N_("a section nothing reads yet"), replaced, context));
    }
}

// The notes written in the hour lines of the timetables' sections.
std::set<std::string> notesUsed(const RouteModel& model) {
    std::set<std::string> notes;
    const ProfileIndex& index = model.index;
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        if (model.roles[s] != SectionRole::timetable) continue;
        const ProfileSection& section = index.sections[s];
        for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
            const std::string value = keyAnswer(model, k);
            for (size_t open = value.find('('); open != std::string::npos;
                 open = value.find('(', open + 1)) {
                const size_t close = value.find(')', open + 1);
                if (close == std::string::npos) break;
                if (close > open + 1) notes.insert(value.substr(open + 1, close - open - 1));
                open = close;
            }
        }
    }
    return notes;
}

}  // namespace

json completionFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const size_t at = requestOffset(document, *model, params, context);
    const CoreString& text = model->index.text;
    const TextRange line = lineAt(*model, at);
    const size_t first = firstNonBlank(text, line.start, at);
    json items = json::array();
    if (first < at && text[first] == '[') {
        nameItems(document, *model, true, {first + 1, at}, context, items);
        return {{"isIncomplete", false}, {"items", items}};
    }
    const std::string before(text.data() + line.start, at - line.start);
    const size_t equals = before.find('=');
    const ProfileEntry s = sectionAt(*model, at);
    if (equals != std::string::npos) {
        const std::string key(text.data() + line.start, equals);
        const Span name = trimmed(key.data(), 0, key.size());
        unsigned number = 0;
        const KeyForm* form = keyFormOf(key.substr(name.start, name.end - name.start),
                                        model->roles[s], false, number);
        if (!form) return {{"isIncomplete", false}, {"items", items}};
        const size_t value = firstNonBlank(text, line.start + equals + 1, at);
        if (form->value == KeyValue::hourLine) {
            const size_t open = before.rfind('(');
            if (open == std::string::npos || before.find(')', open) != std::string::npos)
                return {{"isIncomplete", false}, {"items", items}};
            for (const std::string& note : notesUsed(*model)) {
                items.push_back(item(document, *model, note, note + ")", completionText,
                                     N_("a note already used"), {line.start + open + 1, at},
                                     context));
            }
        } else if (form->value == KeyValue::text && form->width > 0 && form->suffix[0] == '\0') {
            nameItems(document, *model, false, {value, at}, context, items);
        }
        return {{"isIncomplete", false}, {"items", items}};
    }
    if (model->roles[s] == SectionRole::none) return {{"isIncomplete", false}, {"items", items}};
    // Keys: those the counts number and are not written yet, and the next of each numbered key.
    std::vector<std::string> keys = keysSectionMayHold(*model, s);
    for (size_t f = 0; f < keyFormCount; ++f) {
        const KeyForm& form = keyForms[f];
        if (form.role != model->roles[s] || !form.countKey) continue;
        const uint32_t count = sectionCount(*model, s, form.countKey);
        if (count < 255) keys.push_back(formKey(form, count + 1));
    }
    for (const std::string& key : keys) {
        if (sectionHasKey(*model, s, key)) continue;
        unsigned number = 0;
        const KeyForm* form = keyFormOf(key, model->roles[s], false, number);
        items.push_back(item(document, *model, key, key + "=", completionProperty,
                             form ? form->meaning : "", {first, at}, context));
    }
    return {{"isIncomplete", false}, {"items", items}};
}
