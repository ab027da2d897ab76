// Definition, references, document links, document symbols and rename: the places the route's
// names and picture paths lead to.
#include <cstdio>
#include <stdexcept>

#include "log/language.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"
#include "profile/profile_names.h"
#include "store/route.h"
#include "text/cp932_text.h"

using nlohmann::json;

namespace {

// False for the route and for guides even when their `section` is set, so definition, references
// and rename treat only stations and timetables as owners of a section.
bool hasSection(const RouteItem& item) {
    return (item.kind == ItemKind::station || item.kind == ItemKind::timetable) &&
           item.section != profileNotFound;
}

// The station or timetable whose name is the value at `offset`, or whose section's header is
// there; SIZE_MAX when there is none.
size_t namedItemAt(const RouteModel& model, size_t offset) {
    // A header is tried first and settles the matter: on the route's header, or one no item reads,
    // the search ends without looking for a key.
    const ProfileEntry header = sectionHeaderAt(model, offset);
    if (header != profileNotFound) {
        const size_t item = model.sectionItem[header];
        if (item != SIZE_MAX && model.items[item].kind != ItemKind::route) return item;
        return SIZE_MAX;
    }
    const ProfileEntry k = keyAt(model, offset);
    const size_t item = itemNamedBy(model, k);
    if (item == SIZE_MAX) return SIZE_MAX;
    // A guide's name is also found by its key, but it names no section and is dropped here.
    const ItemKind kind = model.items[item].kind;
    return kind == ItemKind::station || kind == ItemKind::timetable ? item : SIZE_MAX;
}

json location(const LspDocument& document, const RouteModel& model, TextRange range,
              const LspContext& context) {
    return {{"uri", document.uri}, {"range", rangeJson(document, model, range, context)}};
}

// The keys whose values name section `s`: every station or timetable that reads it.
std::vector<ProfileEntry> namersOf(const RouteModel& model, ProfileEntry s) {
    // Several items may read one section, for example two timetables given the same name; each
    // contributes its own key, in the order of the model's items. An item without a name key has
    // no value to point at and is passed over.
    std::vector<ProfileEntry> keys;
    for (const RouteItem& item : model.items) {
        if (hasSection(item) && item.section == s && item.nameKey != profileNotFound)
            keys.push_back(item.nameKey);
    }
    return keys;
}

// The picture key at `offset` and the file it names, or profileNotFound.
ProfileEntry pictureKeyAt(const RouteModel& model, size_t offset) {
    const ProfileEntry k = keyAt(model, offset);
    if (k == profileNotFound) return k;
    for (const RouteItem& item : model.items) {
        if (item.picture == k) return k;
    }
    return profileNotFound;
}

}  // namespace

// Tries the picture key before the names, as a picture leads to another file and a name to a
// header in this document. Null tells the client that there is nothing to go to.
json definitionFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const size_t offset = requestOffset(document, *model, params, context);
    const ProfileEntry picture = pictureKeyAt(*model, offset);
    if (picture != profileNotFound) {
        const std::string path = picturePath(document, keyAnswer(*model, picture));
        if (path.empty()) return nullptr;
        // A picture has no lines of text, so the target is the empty range at its very start.
        return {{"uri", pathFileUri(path)},
                {"range",
                 {{"start", {{"line", 0}, {"character", 0}}},
                  {"end", {{"line", 0}, {"character", 0}}}}}};
    }
    // The cursor is already on a definition. Without this test namedItemAt would find the header's
    // own item and the answer would lead back to the same place.
    if (sectionHeaderAt(*model, offset) != profileNotFound) return nullptr;
    const size_t item = namedItemAt(*model, offset);
    if (item == SIZE_MAX || !hasSection(model->items[item])) return nullptr;
    return location(document, *model, sectionNameRange(*model, model->items[item].section),
                    context);
}

// Works from the header as well as from a value that names it, since namedItemAt accepts both. An
// item whose section is absent from the file gives an empty array, not null.
json referencesFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const size_t offset = requestOffset(document, *model, params, context);
    const size_t item = namedItemAt(*model, offset);
    if (item == SIZE_MAX || !hasSection(model->items[item])) return json::array();
    const ProfileEntry s = model->items[item].section;
    json out = json::array();
    // A request without a context, or without this member in it, counts as false. The pointer
    // lookup needs `params` to be an object, which requestOffset has checked by now.
    const bool declaration = params.value("/context/includeDeclaration"_json_pointer, false);
    if (declaration)
        out.push_back(location(document, *model, sectionNameRange(*model, s), context));
    for (const ProfileEntry k : namersOf(*model, s))
        out.push_back(location(document, *model, answerRange(*model, k), context));
    return out;
}

json documentLinkFeature(const LspDocument& document, const json&, const LspContext& context) {
    const auto model = documentModel(document);
    json out = json::array();
    for (const RouteItem& item : model->items) {
        if (item.picture == profileNotFound) continue;
        const std::string path = picturePath(document, keyAnswer(*model, item.picture));
        // picturePath opens the file to find out whether it is there, so a link is offered only
        // for a picture that could be opened at the time of this request.
        if (path.empty()) continue;
        out.push_back(
            {{"range", rangeJson(document, *model, answerRange(*model, item.picture), context)},
             {"target", pathFileUri(path)}});
    }
    return out;
}

namespace {

// LSP's SymbolKind numbers.
constexpr int symbolModule = 2, symbolClass = 5, symbolEvent = 24, symbolField = 8;

// `range` is all the text a symbol covers, `selection` the name within it that the client puts the
// cursor on. The protocol requires the second to lie inside the first.
struct SymbolRanges {
    TextRange range, selection;
};

// An item with its own section covers that section. A guide, or a station or timetable whose
// section is missing, is shown by the line of the key that names it; an item with neither gets an
// empty range at offset 0.
SymbolRanges itemRanges(const RouteModel& model, const RouteItem& item) {
    const bool ownSection = item.kind != ItemKind::guide && item.section != profileNotFound;
    if (ownSection) {
        return {sectionRange(model, item.section), sectionNameRange(model, item.section)};
    }
    if (item.nameKey != profileNotFound) {
        const TextRange line = lineAt(model, model.index.keys[item.nameKey].nameStart);
        return {line, keyNameRange(model, item.nameKey)};
    }
    return {{0, 0}, {0, 0}};
}

json symbolJson(const LspDocument& document, const RouteModel& model, const RouteItem& item,
                TextRange range, TextRange selection, const LspContext& context) {
    // Both tables are indexed by the value of ItemKind and must keep its order: route, station,
    // timetable, guide. The details are stored untranslated and go through tr at each call.
    static const int kinds[] = {symbolModule, symbolClass, symbolEvent, symbolField};
    static const char* const details[] = {N_("route"), N_("station"), N_("timetable"), N_("guide")};
    return {{"name", itemLabel(model, item)},
            {"detail", tr(details[static_cast<size_t>(item.kind)])},
            {"kind", kinds[static_cast<size_t>(item.kind)]},
            {"range", rangeJson(document, model, range, context)},
            {"selectionRange", rangeJson(document, model, selection, context)},
            {"children", json::array()}};
}

// Covers the gap between the two as well: {10, 20} and {50, 60} give {10, 60}.
TextRange joined(TextRange a, TextRange b) {
    return {std::min(a.start, b.start), std::max(a.end, b.end)};
}

}  // namespace

// Works in two stages: first the ranges, held in a vector parallel to the items, then the tree of
// route, stations and their children. The ranges must be finished first, because symbolJson writes
// a parent's range before its children are added.
json documentSymbolFeature(const LspDocument& document, const json&, const LspContext& context) {
    const auto model = documentModel(document);
    const std::vector<RouteItem>& items = model->items;
    // Each station's range takes in its timetables' sections and its guides' keys, and the
    // route's all of them, so that every symbol lies inside its parent's.
    std::vector<SymbolRanges> ranges;
    for (const RouteItem& item : items) ranges.push_back(itemRanges(*model, item));
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].parent != SIZE_MAX)
            ranges[items[i].parent].range = joined(ranges[items[i].parent].range, ranges[i].range);
    }
    // Every item is joined to the route directly. The loop above may widen a station after the
    // station itself was joined to its parent, so the route cannot rely on that loop alone.
    for (size_t i = 1; i < items.size(); ++i)
        ranges[0].range = joined(ranges[0].range, ranges[i].range);
    // With no route section and no other item there is nothing to outline. The loops above start
    // at 1, so an empty model never reaches ranges[0].
    if (items.empty() || (items[0].section == profileNotFound && items.size() == 1))
        return json::array();
    json route =
        symbolJson(document, *model, items[0], ranges[0].range, ranges[0].selection, context);
    for (size_t i = 1; i < items.size(); ++i) {
        if (items[i].kind != ItemKind::station) continue;
        json station =
            symbolJson(document, *model, items[i], ranges[i].range, ranges[i].selection, context);
        // Relies on the model listing a station's timetables and guides directly after it: the
        // walk stops at the first item with another parent, and a child further on would be left
        // out of the outline.
        for (size_t j = i + 1; j < items.size() && items[j].parent == i; ++j) {
            station["children"].push_back(symbolJson(document, *model, items[j], ranges[j].range,
                                                     ranges[j].selection, context));
        }
        route["children"].push_back(std::move(station));
    }
    return json::array({route});
}

namespace {

// The station or timetable a rename at params.position renames; throws when there is none.
size_t renamedItem(const LspDocument& document, const RouteModel& model, const json& params,
                   const LspContext& context) {
    // A place without a name is refused with a translated message meant for the user, while a
    // request without a position throws std::invalid_argument from requestOffset.
    const size_t item = namedItemAt(model, requestOffset(document, model, params, context));
    if (item == SIZE_MAX)
        throw FeatureRefusal(tr("Only a station's or a timetable's name can be renamed"));
    return item;
}

// At least four hexadecimal digits, more when needed: a tab gives U+0009 and 0x1F600 gives
// U+1F600.
std::string codePoint(uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

// Why the new name (`converted`, in code page 932) could not be a name the route file holds and
// reads back as written, in the user's language; empty when it could. The name goes into its
// section's header, read up to the line's last "]", and into values, read from the key's first
// "=" to the line's end: "[", "]" and "=" end neither, but a line break or a zero byte does.
std::string unfitName(const Cp932Text& converted) {
    const std::string& name = converted.bytes;
    // Comes first because the quote test below reads name[0] and needs at least one byte.
    if (name.empty()) return tr("The new name is empty");
    if (!converted.lacking.empty()) {
        return fillMessage(tr("The new name has a character without a code page 932 form: {1}"),
                           {codePoint(converted.lacking[0])});
    }
    // Any shortening by the trim means that the name read back would differ from the one typed.
    const Span trim = trimmed(name.data(), 0, name.size());
    if (trim.start != 0 || trim.end != name.size())
        return tr("The new name starts or ends with a blank, which the reader takes away");
    // Below 0x20 and 0x7F no byte is the second half of a character.
    for (const char c : name) {
        // Where char is signed, a lead byte such as 0x95 is negative and would pass for a control
        // character without the cast.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return fillMessage(tr("The new name holds the control character {1}, which a name "
                                  "in the route file cannot hold"),
                               {codePoint(byte)});
        }
    }
    const char first = name[0];
    // Only a matching pair counts: "A" with quotes on both sides is refused, while a lone quote or
    // one at a single end is kept. The size test stops a one-character name from matching itself.
    if (name.size() >= 2 && (first == '"' || first == '\'') && name.back() == first)
        return tr("The new name is in quotes, which the reader takes away from a value");
    // The limit counts bytes, so 128 two-byte characters already make 256. The 255 in the message
    // is plain text and has to be changed together with textMaxBytes.
    if (name.size() > textMaxBytes) {
        return fillMessage(tr("The new name is {1} bytes long in code page 932; a name is read "
                              "up to 255 bytes"),
                           {std::to_string(name.size())});
    }
    return std::string();
}

}  // namespace

// Tells the client beforehand whether a rename can start here; null means that it cannot. An item
// without a name key is turned down, as there is no value to edit.
json prepareRenameFeature(const LspDocument& document, const json& params,
                          const LspContext& context) {
    const auto model = documentModel(document);
    const size_t offset = requestOffset(document, *model, params, context);
    const size_t item = namedItemAt(*model, offset);
    if (item == SIZE_MAX || model->items[item].nameKey == profileNotFound) return nullptr;
    const RouteItem& named = model->items[item];
    const ProfileEntry header = sectionHeaderAt(*model, offset);
    // The range must be the text under the cursor, so a rename begun on a header marks the
    // header's name and one begun on a value marks that value.
    const TextRange range = header != profileNotFound ? sectionNameRange(*model, header)
                                                      : answerRange(*model, named.nameKey);
    return {{"range", rangeJson(document, *model, range, context)},
            {"placeholder", cp932ToUtf8Text(named.name)}};
}

// Changes nothing itself: it returns the edits for the client to apply. All the checks come before
// the first edit is built, so a refused rename yields none, and an accepted one changes the header
// and every value naming it together, which keeps them linked.
json renameFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const size_t item = renamedItem(document, *model, params, context);
    const RouteItem& renamed = model->items[item];
    if (!params.contains("newName") || !params["newName"].is_string())
        throw std::invalid_argument("the rename has no newName");
    // The checks and comparisons below use the code page 932 bytes, the form the model's names are
    // in; textEditJson turns the name back into UTF-8.
    const Cp932Text converted = utf8ToCp932(params["newName"].get<std::string>());
    const std::string& name = converted.bytes;
    const std::string unfit = unfitName(converted);
    if (!unfit.empty()) throw FeatureRefusal(unfit);
    // Another section of that name (ASCII case aside) would be read in its place.
    const ProfileIndex& index = model->index;
    for (ProfileEntry s = 1; s < index.sections.size(); ++s) {
        const TextRange range = sectionNameRange(*model, s);
        // The renamed item's own section is left out, so changing only the case of a name, "abc"
        // to "ABC", is no clash with itself.
        if (s != renamed.section && namesEqual(index.text.data() + range.start,
                                               range.end - range.start, name.data(), name.size()))
            throw FeatureRefusal(tr("A section of that name is already in the file"));
    }
    // Nor may another station or timetable be named so: both would read one section.
    for (const RouteItem& other : model->items) {
        // Items are told apart by address, which works because both references point into
        // model->items. The route's and guides' names may equal the new one, as they select no
        // section.
        if (&other == &renamed || other.kind == ItemKind::route || other.kind == ItemKind::guide)
            continue;
        // Items that read the same section are renamed along with it, so their names are no
        // conflict.
        if (hasSection(renamed) && other.section == renamed.section) continue;
        if (namesEqual(other.name.data(), other.name.size(), name.data(), name.size()))
            throw FeatureRefusal(tr("A station or timetable of that name is already in the file"));
    }
    json edits = json::array();
    if (renamed.section != profileNotFound && hasSection(renamed))
        edits.push_back(textEditJson(document, *model, sectionNameRange(*model, renamed.section),
                                     name, context));
    // Without a section there is no header to keep in step, and only the item's own key is
    // rewritten.
    const std::vector<ProfileEntry> namers = hasSection(renamed)
                                                 ? namersOf(*model, renamed.section)
                                                 : std::vector<ProfileEntry>{renamed.nameKey};
    // For a section read by two timetables the result is three edits: the header's name and both
    // values. All ranges refer to the text before the rename, as the protocol expects, so no edit
    // has to allow for another's change in length.
    for (const ProfileEntry k : namers)
        edits.push_back(textEditJson(document, *model, answerRange(*model, k), name, context));
    return {{"changes", {{document.uri, edits}}}};
}
