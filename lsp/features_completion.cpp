// Completion, aware of the section: the keys it may hold and does not yet, the names of stations
// and timetables written elsewhere, the pictures beside the route file, the notes of the file's
// hour lines. Each item's edit replaces what is being typed there and nothing else.
#include <algorithm>
#include <set>

#include "check/key_forms.h"
#include "import/bmp.h"
#include "log/language.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "profile/profile_names.h"
#include "routefile/writer.h"
#include "text/cp932_text.h"
#include "text/utf8.h"

using nlohmann::json;

namespace {

// LSP's CompletionItemKind numbers.
constexpr int completionText = 1, completionProperty = 10, completionFile = 17,
              completionReference = 18;

json item(const LspDocument& document, const RouteModel& model, const std::string& label,
          const std::string& insert, int kind, const std::string& detail, TextRange replaced,
          const LspContext& context) {
    return {{"label", cp932ToUtf8Text(label)},
            {"kind", kind},
            {"detail", detail},
            {"textEdit", textEditJson(document, model, replaced, insert, context)}};
}

json answer(const json& items, bool incomplete = false) {
    return {{"isIncomplete", incomplete}, {"items", items}};
}

bool isBlankAt(const CoreString& text, size_t at) {
    return isProfileBlank(static_cast<unsigned char>(text[at]));
}

// The first character of [start, end) that is no blank, or `end`.
size_t firstNonBlank(const CoreString& text, size_t start, size_t end) {
    while (start < end && isBlankAt(text, start)) ++start;
    return start;
}

// The end of [start, end) without the blanks at its end.
size_t lastNonBlankEnd(const CoreString& text, size_t start, size_t end) {
    while (end > start && isBlankAt(text, end - 1)) --end;
    return end;
}

// The first `c` in [start, end) that is a character of its own, or `end`; `last` for the last.
size_t singleIn(const CoreString& text, size_t start, size_t end, char c, bool last = false) {
    size_t found = end;
    for (size_t at = start; at < end; at += characterLength(text.data(), at, end)) {
        if (text[at] != c) continue;
        found = at;
        if (!last) break;
    }
    return found;
}

// What the line shows of the place being completed.
enum class Place { key, header, value };

struct Typing {
    Place place;
    TextRange line;
    size_t first;   // the line's first character that is no blank
    size_t equals;  // a value's "=" (the first of the line)
    size_t at;      // the place, in index offsets
};

Typing typingAt(const RouteModel& model, size_t at) {
    const CoreString& text = model.index.text;
    const TextRange line = lineAt(model, at);
    const size_t first = firstNonBlank(text, line.start, at);
    if (first < at && text[first] == '[') return {Place::header, line, first, line.end, at};
    const size_t equals = singleIn(text, line.start, at, '=');
    return {equals < at ? Place::value : Place::key, line, first, equals, at};
}

// The character before `at` on its line, when it is a byte of its own ('\0' when there is none).
char characterBefore(const CoreString& text, const Typing& typing) {
    size_t before = typing.at;
    for (size_t c = typing.line.start; c < typing.at;
         c += characterLength(text.data(), c, typing.at)) {
        before = c;
    }
    return before + 1 == typing.at ? text[before] : '\0';
}

// The character whose typing asked for the completion ('\0' when none did).
char triggerOf(const json& params) {
    const json::json_pointer kind("/context/triggerKind"), typed("/context/triggerCharacter");
    constexpr int triggerCharacter = 2;  // LSP's CompletionTriggerKind.TriggerCharacter
    if (!params.contains(kind) || params[kind] != triggerCharacter || !params.contains(typed) ||
        !params[typed].is_string() || params[typed].get_ref<const std::string&>().size() != 1)
        return '\0';
    return params[typed].get_ref<const std::string&>()[0];
}

// Whether the text the server holds is the one the client completes in. When the client's
// change is still on its way, its position lies past the end of its line here, or the character
// it says it typed is not before it: an edit made in this text would land beside what the user
// typed (a key written over "駅図" before the "=" that follows it).
bool completesThisText(const LspDocument& document, const RouteModel& model, const json& position,
                       const Typing& typing, char trigger, const LspContext& context) {
    const json found = positionJson(document, utf8Offset(model, typing.at), context);
    if (found["line"] != position["line"] || found["character"] != position["character"])
        return false;
    return !trigger || characterBefore(model.index.text, typing) == trigger;
}

// The names a header may take: those of stations and timetables that read no section.
void headerNameItems(const LspDocument& document, const RouteModel& model, TextRange replaced,
                     bool closed, const LspContext& context, json& items) {
    std::set<std::string> offered;
    for (const RouteItem& named : model.items) {
        if ((named.kind != ItemKind::station && named.kind != ItemKind::timetable) ||
            named.section != profileNotFound || named.name.empty() ||
            !offered.insert(named.name).second)
            continue;
        items.push_back(item(
            document, model, named.name, closed ? named.name : named.name + "]",
            completionReference,
            tr(named.kind == ItemKind::station ? N_("a station's name") : N_("a timetable's name")),
            replaced, context));
    }
}

// Whether section `s` holds a key only a section of another role than `role` holds (an hour
// line, for a station's section).
bool holdsOtherKeys(const RouteModel& model, ProfileEntry s, SectionRole role) {
    const ProfileSection& section = model.index.sections[s];
    for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
        const std::string name = keyName(model, k);
        unsigned number = 0;
        if (keyFormOf(name, role, false, number)) continue;
        for (const SectionRole other : {SectionRole::station, SectionRole::timetable}) {
            if (other != role && keyFormOf(name, other, false, number)) return true;
        }
    }
    return false;
}

// The names a station's or timetable's name (a value read by a section of `role`) may take: the
// sections nothing reads, but those holding another kind's keys (a timetable's hour lines are no
// station's).
void sectionNameItems(const LspDocument& document, const RouteModel& model, SectionRole role,
                      TextRange replaced, const LspContext& context, json& items) {
    std::set<std::string> offered;
    for (ProfileEntry s = 1; s < model.index.sections.size(); ++s) {
        if (model.roles[s] != SectionRole::none || !model.index.sections[s].findable ||
            holdsOtherKeys(model, s, role))
            continue;
        const std::string name = sectionName(model, s);
        if (name.empty() || !offered.insert(name).second) continue;
        items.push_back(item(document, model, name, name, completionReference,
                             tr("a section nothing reads yet"), replaced, context));
    }
}

bool endsWithBmp(const std::string& name) {
    static const char suffix[] = ".bmp";
    const size_t length = sizeof suffix - 1;
    return name.size() > length &&
           sameNameIgnoringCase(name.data() + name.size() - length, length, suffix, length);
}

// A file name of the document's folder as a value names it (code page 932), or empty when no
// value can: a name without a code page 932 form, or holding a control character.
std::string writtenName(const std::string& system) {
    std::string written = system;
    if (!commandLineIsCp932 && isWellFormedUtf8(system)) {
        Cp932Text converted = utf8ToCp932(system);
        if (!converted.lacking.empty()) return std::string();
        written = std::move(converted.bytes);
    }
    for (const char c : written) {
        if (static_cast<unsigned char>(c) < 0x20) return std::string();
    }
    return written;
}

struct Picture {
    std::string written;  // the value that names it (code page 932)
    uint16_t width, height;
};

// The one-bit BMPs beside the route file the document is, each as the import finds it from the
// value naming it.
std::vector<Picture> picturesBeside(const LspDocument& document) {
    std::vector<Picture> pictures;
    if (document.path.empty()) return pictures;
    std::string folder = documentFolder(document);
    if (folder.size() > 1) folder.pop_back();  // the separator before the route file's name
    for (const std::string& name : folderFileNames(folder.c_str())) {
        if (!endsWithBmp(name)) continue;
        const std::string written = writtenName(name);
        if (written.empty()) continue;
        PlatformFile* file = fileOpenPicture(document.path.c_str(), written.c_str());
        if (!file) continue;
        uint8_t head[bmpHeadBytes];
        uint32_t got = 0;
        BmpLayout layout{};
        const bool read = fileRead(file, head, sizeof head, &got);
        fileClose(file);
        if (read && readBmpLayout(head, got, &layout) == PictureResult::ok)
            pictures.push_back({written, layout.width, layout.height});
    }
    std::sort(pictures.begin(), pictures.end(),
              [](const Picture& a, const Picture& b) { return a.written < b.written; });
    return pictures;
}

void pictureItems(const LspDocument& document, const RouteModel& model, TextRange replaced,
                  bool quoted, const LspContext& context, json& items) {
    for (const Picture& picture : picturesBeside(document)) {
        const std::string detail =
            fillMessage(tr("a one-bit picture of {1} by {2} pixels"),
                        {std::to_string(picture.width), std::to_string(picture.height)});
        items.push_back(item(document, model, picture.written,
                             quoted ? picture.written : valueText(picture.written), completionFile,
                             detail, replaced, context));
    }
}

// The notes written in the hour lines of the timetables' sections.
std::set<std::string> notesUsed(const RouteModel& model) {
    // A set, so that a note used in many hours is offered once and the list comes out in byte
    // order.
    std::set<std::string> notes;
    const ProfileIndex& index = model.index;
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        if (model.roles[s] != SectionRole::timetable) continue;
        const ProfileSection& section = index.sections[s];
        for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
            const std::string value = keyAnswer(model, k);
            // Searching by bytes cannot hit half a character: the second byte of a code page 932
            // character is 0x40 or above, and both brackets are below that. In "05(a)20()" the
            // first pair gives "a", the search goes on after its ")", and the empty pair gives
            // nothing.
            for (size_t open = value.find('('); open != std::string::npos;
                 open = value.find('(', open + 1)) {
                const size_t close = value.find(')', open + 1);
                // A bracket left open, as in a line still being typed, ends the search of this
                // value.
                if (close == std::string::npos) break;
                if (close > open + 1) notes.insert(value.substr(open + 1, close - open - 1));
                open = close;
            }
        }
    }
    return notes;
}

// A header's name: from after the "[" to its "]" (the line's last), or to the line's end.
json headerItems(const LspDocument& document, const RouteModel& model, const Typing& typing,
                 const LspContext& context) {
    const CoreString& text = model.index.text;
    const size_t close = singleIn(text, typing.at, typing.line.end, ']', true);
    const bool closed = close < typing.line.end;
    const size_t end = closed ? close : lastNonBlankEnd(text, typing.at, typing.line.end);
    json items = json::array();
    headerNameItems(document, model, {typing.first + 1, std::max(end, typing.at)}, closed, context,
                    items);
    return answer(items);
}

// A value: the whole of it, within its quotes when it has them; in an hour line, the open note.
json valueItems(const LspDocument& document, const RouteModel& model, const Typing& typing,
                const LspContext& context) {
    const CoreString& text = model.index.text;
    json items = json::array();
    const size_t nameStart = firstNonBlank(text, typing.line.start, typing.equals);
    const std::string key(text.data() + nameStart,
                          lastNonBlankEnd(text, nameStart, typing.equals) - nameStart);
    unsigned number = 0;
    const KeyForm* form = keyFormOf(key, model.roles[sectionAt(model, typing.at)], false, number);
    if (!form) return answer(items);
    if (form->value == KeyValue::hourLine) {
        const std::string before(text.data() + typing.line.start, typing.at - typing.line.start);
        const size_t open = before.rfind('(');
        if (open == std::string::npos || before.find(')', open) != std::string::npos)
            return answer(items);
        for (const std::string& note : notesUsed(model)) {
            items.push_back(item(document, model, note, note + ")", completionText,
                                 tr("a note already used"),
                                 {typing.line.start + open + 1, typing.at}, context));
        }
        return answer(items);
    }
    size_t start = std::min(typing.at, firstNonBlank(text, typing.equals + 1, typing.line.end));
    size_t end = std::max(typing.at, lastNonBlankEnd(text, start, typing.line.end));
    const bool quoted = start < typing.at && (text[start] == '"' || text[start] == '\'');
    if (quoted) {
        if (end > typing.at && text[end - 1] == text[start]) --end;
        ++start;
    }
    if (form->value == KeyValue::picture) {
        pictureItems(document, model, {start, end}, quoted, context, items);
    } else if (form->value == KeyValue::text && form->width > 0 && form->suffix[0] == '\0') {
        // 駅NNNN names a station's section, 時刻表NNNN a timetable's.
        const SectionRole named =
            form->role == SectionRole::route ? SectionRole::station : SectionRole::timetable;
        sectionNameItems(document, model, named, {start, end}, context, items);
    }
    return answer(items);
}

// A key: from the line's first character to the "=" after it, or to the line's end, where the
// "=" is written too.
json keyItems(const LspDocument& document, const RouteModel& model, const Typing& typing,
              const LspContext& context) {
    const CoreString& text = model.index.text;
    json items = json::array();
    const ProfileEntry s = sectionAt(model, typing.at);
    if (model.roles[s] == SectionRole::none) return answer(items);
    const size_t equals = singleIn(text, typing.at, typing.line.end, '=');
    const bool hasEquals = equals < typing.line.end;
    const size_t end = std::max(typing.at, lastNonBlankEnd(text, typing.at, equals));
    // Keys: those the counts number and are not written yet, and the next of each numbered key.
    std::vector<std::string> keys = keysSectionMayHold(model, s);
    for (size_t f = 0; f < keyFormCount; ++f) {
        const KeyForm& form = keyForms[f];
        if (form.role != model.roles[s] || !form.countKey) continue;
        const uint32_t count = sectionCount(model, s, form.countKey);
        if (count < 255) keys.push_back(formKey(form, count + 1));
    }
    for (const std::string& key : keys) {
        if (sectionHasKey(model, s, key)) continue;
        unsigned number = 0;
        const KeyForm* form = keyFormOf(key, model.roles[s], false, number);
        items.push_back(item(document, model, key, hasEquals ? key : key + "=", completionProperty,
                             form ? tr(form->meaning) : std::string(), {typing.first, end},
                             context));
    }
    return answer(items);
}

}  // namespace

json completionFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const Typing typing = typingAt(*model, requestOffset(document, *model, params, context));
    const char trigger = triggerOf(params);
    if (!completesThisText(document, *model, params["position"], typing, trigger, context))
        return answer(json::array(), true);
    // A trigger character opens only its own place: "=" a key's value, "[" a header.
    if ((trigger == '=' && typing.equals + 1 != typing.at) ||
        (trigger == '[' && typing.first + 1 != typing.at))
        return answer(json::array());
    static json (*const places[])(const LspDocument&, const RouteModel&, const Typing&,
                                  const LspContext&) = {keyItems, headerItems, valueItems};
    return places[static_cast<size_t>(typing.place)](document, *model, typing, context);
}
