// Hover: what a key means and its limits, an hour line's departures, a picture's size and
// whether the import takes it.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "check/key_forms.h"
#include "cp932/characters.h"
#include "import/bmp.h"
#include "import/hour_line.h"
#include "log/language.h"
#include "lsp/features_handlers.h"
#include "lsp/features_lsp.h"
#include "platform/files.h"
#include "platform/memory.h"

using nlohmann::json;

namespace {

std::string clock(unsigned hour, unsigned minute) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u", hour, minute);
    return text;
}

// The hour line's departures as the import keeps them: how many, the first and the last.
std::string departuresText(const std::string& line, unsigned hour) {
    static ParsedHour parsed;  // large; one request at a time reads it
    static std::mutex parsing;
    std::lock_guard<std::mutex> lock(parsing);
    parseHourLine(line.c_str(), parsed);
    if (parsed.departureCount == 0) return tr("No departures are read from this hour line.");
    const Departure* d = parsed.departures;
    return fillMessage(tr("{1} departures; the first at {2}, the last at {3}."),
                       {std::to_string(parsed.departureCount), clock(hour, d[0].minute),
                        clock(hour, d[parsed.departureCount - 1].minute)});
}

// What the import says of each picture result, in the order of PictureResult.
const char* const pictureVerdicts[] = {
    N_("The import takes it."),
    N_("The import refuses it: it is no uncompressed BMP, or it ends early; the route file is "
       "not imported."),
    N_("The import refuses it: it has more than one bit per pixel; the route file is not "
       "imported."),
    N_("The import refuses it: it is larger than a record holds; the route file is not "
       "imported."),
    N_("It could not be read for want of memory."),
};

// The picture read as the import reads it: its headers and then its rows.
PictureResult readPicture(PlatformFile* file, BmpLayout& layout) {
    uint8_t head[bmpHeadBytes];
    uint32_t got = 0;
    if (!fileReadAt(file, 0, head, sizeof head, &got)) got = 0;
    PictureResult result = readBmpLayout(head, got, &layout);
    if (result != PictureResult::ok) return result;
    std::vector<uint8_t> rows(layout.pixelBytes);
    uint32_t rowsGot = 0;
    if (layout.pixelBytes > 0 &&
        !fileReadAt(file, layout.pixelOffset, rows.data(), layout.pixelBytes, &rowsGot))
        rowsGot = 0;
    MonoImage* image = nullptr;
    result = decodeMonoPixels(layout, rows.data(), rowsGot, &image);
    if (image) zeroFree(image);
    return result;
}

std::string pictureText(const LspDocument& document, const std::string& written) {
    if (document.path.empty()) return std::string();
    PlatformFile* file =
        written.empty() ? nullptr : fileOpenPicture(document.path.c_str(), written.c_str());
    if (!file) return tr("The picture cannot be opened; the import keeps an empty picture.");
    BmpLayout layout{};
    const PictureResult result = readPicture(file, layout);
    fileClose(file);
    std::string text;
    if (result == PictureResult::ok || result == PictureResult::tooLarge)
        text = std::to_string(layout.width) + " x " + std::to_string(layout.height) + ". ";
    return text + tr(pictureVerdicts[static_cast<size_t>(result)]);
}

// What reads a section: the route, a station or a timetable, by the key that names it.
json headerHover(const LspDocument& document, const RouteModel& model, ProfileEntry s,
                 const LspContext& context) {
    // Each role's text, and for a station or timetable the text that names the key naming it
    // ({1}) and, where the key is in a section of a station, that station ({2}).
    static const char* const roles[] = {
        N_("Nothing reads this section: no station or timetable names it."),
        N_("The route's section."),
        N_("A station's section, read as the station named by {1}."),
        N_("A timetable's section, read as the timetable named by {1}."),
    };
    static const char* const rolesIn[] = {
        nullptr,
        nullptr,
        N_("A station's section, read as the station named by {1} in [{2}]."),
        N_("A timetable's section, read as the timetable named by {1} in [{2}]."),
    };
    const SectionRole role = model.roles[s];
    std::string text = tr(roles[static_cast<size_t>(role)]);
    const size_t item = model.sectionItem[s];
    if (role == SectionRole::station || role == SectionRole::timetable) {
        const RouteItem& named = model.items[item];
        const std::string key = cp932ToUtf8Text(keyName(model, named.nameKey));
        text = named.parent == SIZE_MAX
                   ? fillMessage(tr(roles[static_cast<size_t>(role)]), {key})
                   : fillMessage(tr(rolesIn[static_cast<size_t>(role)]),
                                 {key, itemLabel(model, model.items[named.parent])});
    }
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", rangeJson(document, model, sectionNameRange(model, s), context)}};
}

}  // namespace

json hoverFeature(const LspDocument& document, const json& params, const LspContext& context) {
    const auto model = documentModel(document);
    const size_t offset = requestOffset(document, *model, params, context);
    const ProfileEntry header = sectionHeaderAt(*model, offset);
    if (header != profileNotFound) return headerHover(document, *model, header, context);
    const ProfileEntry k = keyAt(*model, offset);
    if (k == profileNotFound || !model->index.keys[k].hasValue) return nullptr;
    const ProfileEntry s = sectionAt(*model, offset);
    unsigned number = 0;
    const KeyForm* form = keyFormOf(keyName(*model, k), model->roles[s], false, number);
    if (!form) return nullptr;
    std::string text = "**" + cp932ToUtf8Text(keyName(*model, k)) + "**: " + tr(form->meaning);
    if (form->value == KeyValue::hourLine)
        text += "\n\n" + departuresText(keyAnswer(*model, k), number);
    if (form->value == KeyValue::count) {
        text += "\n\n" + fillMessage(tr("Read as {1}."),
                                     {std::to_string(profileIntAt(model->index, k, 0) & 0xFF)});
    }
    if (form->value == KeyValue::text) {
        // The import keeps 255 bytes of a text, cut before a character it would split.
        const std::string answer = keyAnswer(*model, k);
        const size_t kept = characterPrefix(answer.data(), answer.size(), 255);
        text +=
            "\n\n" + fillMessage(tr("{1} bytes of the 255 kept."), {std::to_string(answer.size())});
        if (kept < answer.size())
            text +=
                " " + fillMessage(tr("The import keeps the first {1}."), {std::to_string(kept)});
    }
    if (form->value == KeyValue::picture) {
        const std::string picture = pictureText(document, keyAnswer(*model, k));
        if (!picture.empty()) text += "\n\n" + picture;
    }
    const size_t start = model->index.keys[k].nameStart;
    const TextRange line{start, std::max<size_t>(lineAt(*model, start).end, start)};
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", rangeJson(document, *model, line, context)}};
}
