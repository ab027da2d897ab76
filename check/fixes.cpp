#include "check/fixes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "check/key_forms.h"
#include "check/names_guessed.h"
#include "cp932/characters.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "profile/profile_names.h"

namespace {

std::string utf8(const std::string& cp932) {
    return cp932ToUtf8Text(cp932);
}

// A fix's title: `english`, a template of "{1}", in the user's language with `what` put in.
std::string titled(const char* english, const std::string& what) {
    return fillMessage(tr(english), {what});
}

SectionRole roleAt(const RouteModel& model, ProfileEntry k) {
    const ProfileIndex& index = model.index;
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        const ProfileSection& section = index.sections[s];
        if (k >= section.firstKey && k < section.firstKey + section.keyCount) return model.roles[s];
    }
    return SectionRole::none;
}

ProfileEntry sectionOfKey(const RouteModel& model, ProfileEntry k) {
    const ProfileIndex& index = model.index;
    for (ProfileEntry s = 0; s < index.sections.size(); ++s) {
        const ProfileSection& section = index.sections[s];
        if (k >= section.firstKey && k < section.firstKey + section.keyCount) return s;
    }
    return 0;
}

// The ASCII character a full-width one of an hour line stands for, or 0.
char asciiOf(const char* p, size_t left) {
    if (left < 2) return 0;
    const unsigned char a = static_cast<unsigned char>(p[0]), b = static_cast<unsigned char>(p[1]);
    if (a == 0x82 && b >= 0x4F && b <= 0x58) return static_cast<char>('0' + (b - 0x4F));
    if (a == 0x81 && b == 0x46) return ':';
    if (a == 0x81 && b == 0x69) return '(';
    if (a == 0x81 && b == 0x6A) return ')';
    return 0;
}

// `text` with each full-width digit, colon and bracket as its ASCII form.
std::string asciiHourText(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t length = characterLength(text.data(), at, text.size());
        const char ascii = length == 2 ? asciiOf(text.data() + at, 2) : 0;
        out += ascii ? std::string(1, ascii) : text.substr(at, length);
        at += length;
    }
    return out;
}

// Whether a "?" in `range` stands for a character code page 932 lacks: text that cannot be
// written back as the editor has it.
bool lacksCharacters(const RouteModel& model, TextRange range) {
    for (const ProfileLacking& lacking : model.index.lacking) {
        if (lacking.offset >= range.start && lacking.offset < range.end) return true;
    }
    return false;
}

bool keyWithoutZeros(const RouteModel& model, ProfileEntry k, size_t, RouteFix& fix) {
    unsigned number = 0;
    const KeyForm* form = keyFormOf(keyName(model, k), roleAt(model, k), true, number);
    if (!form || form->width == 0) return false;
    const std::string key = formKey(*form, number);
    // With the key written already, this one made the same would be a second, never read.
    if (sectionHasKey(model, sectionOfKey(model, k), key)) return false;
    fix = {titled(N_("Write the key as {1}"), utf8(key)), {{keyNameRange(model, k), key}}};
    return true;
}

bool fullWidthInHourLine(const RouteModel& model, ProfileEntry k, size_t at, RouteFix& fix) {
    const TextRange name = keyNameRange(model, k);
    const bool inName = at < name.end;
    const TextRange range = inName ? name : valueRange(model, k);
    const std::string text(model.index.text.data() + range.start, range.end - range.start);
    std::string ascii = asciiHourText(text);
    if (ascii == text) return false;
    if (inName) {
        unsigned number = 0;
        const KeyForm* form = keyFormOf(ascii, SectionRole::timetable, true, number);
        if (!form) return false;
        ascii = formKey(*form, number);
        if (sectionHasKey(model, sectionOfKey(model, k), ascii)) return false;
        fix = {titled(N_("Write the key as {1}"), utf8(ascii)), {{range, ascii}}};
    } else {
        // Each character on its own: the rest of the line, a character code page 932 lacks
        // among it, stays as the editor has it.
        fix.title = tr("Write the hour line's digits, colons and brackets in ASCII");
        fix.edits.clear();
        for (size_t at = range.start; at < range.end;) {
            const size_t length = characterLength(model.index.text.data(), at, range.end);
            if (const char c = length == 2 ? asciiOf(model.index.text.data() + at, 2) : 0)
                fix.edits.push_back({{at, at + 2}, std::string(1, c)});
            at += length;
        }
    }
    return true;
}

bool keyMisspelt(const RouteModel& model, ProfileEntry k, size_t, RouteFix& fix) {
    const ProfileEntry s = sectionOfKey(model, k);
    const std::string name = keyName(model, k);
    // A key that is read is no misspelling, whatever the finding says of the text before.
    unsigned number = 0;
    if (keyFormOf(name, model.roles[s], false, number)) return false;
    std::string meant;
    for (const std::string& key : keysSectionMayHold(model, s)) {
        if (sectionHasKey(model, s, key) || !oneEditApart(name, key)) continue;
        if (!meant.empty()) return false;  // two keys it may be: none is certain
        meant = key;
    }
    if (meant.empty()) return false;
    fix = {titled(N_("Write the key as {1}"), utf8(meant)), {{keyNameRange(model, k), meant}}};
    return true;
}

// The one section a value naming none meant: of the same name as meant (blanks, case and widths
// aside), else one edit from it among the sections nothing reads.
bool sectionNotFound(const RouteModel& model, ProfileEntry k, size_t, RouteFix& fix) {
    const std::string named = keyAnswer(model, k);
    const ProfileIndex& index = model.index;
    std::vector<ProfileEntry> same, near;
    const std::string meantNamed = meantName(named);
    for (ProfileEntry s = 1; s < index.sections.size(); ++s) {
        if (!index.sections[s].findable) continue;
        const std::string name = sectionName(model, s);
        // A section of the very name is found: nothing to fix.
        if (namesEqual(name.data(), name.size(), named.data(), named.size())) return false;
        if (meantName(name) == meantNamed) {
            same.push_back(s);
        } else if (model.roles[s] == SectionRole::none && oneEditApart(named, name)) {
            near.push_back(s);
        }
    }
    const std::vector<ProfileEntry>& meant = same.empty() ? near : same;
    if (meant.size() != 1 || lacksCharacters(model, sectionNameRange(model, meant[0])))
        return false;
    const std::string name = sectionName(model, meant[0]);
    fix = {titled(N_("Name the section {1}"), "[" + utf8(name) + "]"),
           {{answerRange(model, k), name}},
           same.empty() ? FixClass::suggested : FixClass::checked};
    return true;
}

// The break that ends the line at `offset`, as the file writes it ("\n" where there is none).
std::string lineBreakAt(const RouteModel& model, size_t offset) {
    const TextRange line = lineAt(model, offset);
    const CoreString& text = model.index.text;
    if (line.end >= text.size()) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? "\r\n" : "\r";
            if (text[i] == '\n') return "\n";
        }
        return "\r\n";
    }
    if (text[line.end] == '\r')
        return line.end + 1 < text.size() && text[line.end + 1] == '\n' ? "\r\n" : "\r";
    return "\n";
}

// The count set to the highest number written of the keys it counts. The finding is at the count
// (its value), or at a key past it.
bool keyPastCount(const RouteModel& model, ProfileEntry k, size_t, RouteFix& fix) {
    const SectionRole role = roleAt(model, k);
    unsigned number = 0;
    const KeyForm* form = keyFormOf(keyName(model, k), role, false, number);
    if (!form) return false;
    const char* counted = form->value == KeyValue::count ? form->prefix : form->countKey;
    if (!counted) return false;
    const ProfileEntry s = sectionOfKey(model, k);
    const ProfileSection& section = model.index.sections[s];
    unsigned most = 0;
    for (ProfileEntry key = section.firstKey; key < section.firstKey + section.keyCount; ++key) {
        if (!model.index.keys[key].findable || !model.index.keys[key].hasValue) continue;
        unsigned n = 0;
        const KeyForm* other = keyFormOf(keyName(model, key), role, false, n);
        if (other && other->countKey && std::strcmp(other->countKey, counted) == 0)
            most = std::max(most, n);
    }
    ProfileEntry countKey = profileNotFound;
    const uint32_t count = sectionCount(model, s, counted, &countKey);
    if (most <= count) return false;
    const std::string written = std::to_string(most);
    fix.title =
        titled(N_("Set the count to the entries written: {1}"), utf8(counted) + "=" + written);
    if (countKey != profileNotFound) {
        fix.edits = {{valueRange(model, countKey), written}};
    } else {
        const size_t header = section.nameStart;
        const size_t end = lineAt(model, header).end;
        const std::string lineBreak = lineBreakAt(model, header);
        const size_t after = std::min(end + lineBreak.size(), model.index.text.size());
        fix.edits = {{{after, after}, counted + std::string("=") + written + lineBreak}};
        if (after == end) fix.edits[0].text = lineBreak + counted + "=" + written;
    }
    return true;
}

bool quoteUnmatched(const RouteModel& model, ProfileEntry k, size_t, RouteFix& fix) {
    const TextRange value = valueRange(model, k);
    if (value.end - value.start < 2) return false;
    const char first = model.index.text[value.start], last = model.index.text[value.end - 1];
    auto isQuote = [](char c) { return c == '"' || c == '\''; };
    if (isQuote(first) && isQuote(last)) return false;  // two quotes of two kinds
    if (isQuote(first)) {
        fix = {tr("Close the quote at the value's end"),
               {{{value.end, value.end}, std::string(1, first)}}};
    } else if (isQuote(last)) {
        fix = {tr("Open the quote at the value's start"),
               {{{value.start, value.start}, std::string(1, last)}}};
    } else {
        return false;
    }
    // `入口に"WELCOME"`: the last quote may close the one before it rather than the value.
    for (size_t at = value.start + 1; at + 1 < value.end;) {
        const size_t length = characterLength(model.index.text.data(), at, value.end);
        if (length == 1 && isQuote(model.index.text[at])) fix.kind = FixClass::suggested;
        at += length;
    }
    return true;
}

// The fixes, each with its class; a maker may make its fix a suggestion where the text leaves
// what was meant open.
struct FixMaker {
    const char* code;
    bool (*make)(const RouteModel& model, ProfileEntry k, size_t at, RouteFix& fix);
    FixClass kind;
};

const FixMaker fixMakers[] = {
    // The key the reader asks for, under the one name it has with its zeros.
    {"key-without-zeros", keyWithoutZeros, FixClass::checked},
    // The hour line as it reads in ASCII; a time or minute it brings is a new finding.
    {"full-width-in-hour-line", fullWidthInHourLine, FixClass::checked},
    // The one key of the section one edit away: keys are the reader's own few names.
    {"key-misspelt", keyMisspelt, FixClass::checked},
    // The section of the same name but for blanks, case and widths; one edit away, the
    // station's name the handheld shows would become a guess: suggested.
    {"section-not-found", sectionNotFound, FixClass::checked},
    // A count taking in what is written; a station it brings without a section is a new finding.
    {"key-past-count", keyPastCount, FixClass::checked},
    // A value holding quotes of its own: which one the lone quote matches is a guess, suggested.
    {"quote-unmatched", quoteUnmatched, FixClass::checked},
};

}  // namespace

bool routeFix(const RouteModel& model, const std::string& code, size_t at, RouteFix& fix) {
    const ProfileEntry k = keyAt(model, at);
    if (k == profileNotFound || !model.index.keys[k].hasValue) return false;
    for (const FixMaker& maker : fixMakers) {
        if (code != maker.code) continue;
        fix = RouteFix();
        if (!maker.make(model, k, at, fix)) return false;
        if (maker.kind == FixClass::suggested) fix.kind = FixClass::suggested;
        return true;
    }
    return false;
}

bool findingHasFix(const std::string& code) {
    return std::any_of(std::begin(fixMakers), std::end(fixMakers),
                       [&](const FixMaker& maker) { return code == maker.code; });
}

size_t findingOffset(const RouteModel& model, uint32_t line, uint32_t column) {
    const ProfileIndex& index = model.index;
    if (line == 0 || line > index.lineStarts.size()) return index.text.size();
    size_t at = index.lineStarts[line - 1];
    for (uint32_t c = 1; c < column && at < index.text.size() &&
                         !(index.text[at] == '\n' || index.text[at] == '\r');
         ++c)
        at += characterLength(index.text.data(), at, index.text.size());
    return at;
}

std::string editedText(const RouteModel& model, const std::vector<RouteEdit>& edits) {
    std::vector<RouteEdit> inText;
    for (const RouteEdit& edit : edits) {
        inText.push_back({{utf8Offset(model, edit.range.start), utf8Offset(model, edit.range.end)},
                          cp932ToUtf8Text(edit.text)});
    }
    std::string text = *model.utf8;
    applyEdits(text, inText);
    return text;
}

size_t applyEdits(std::string& bytes, std::vector<RouteEdit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const RouteEdit& a, const RouteEdit& b) {
        return a.range.start < b.range.start;
    });
    std::vector<RouteEdit> kept;
    for (const RouteEdit& edit : edits) {
        if (!kept.empty() && edit.range.start < kept.back().range.end) continue;
        if (!kept.empty() && edit.range.start == kept.back().range.start) continue;
        kept.push_back(edit);
    }
    for (size_t i = kept.size(); i-- > 0;) {
        const RouteEdit& edit = kept[i];
        bytes.replace(edit.range.start, edit.range.end - edit.range.start, edit.text);
    }
    return kept.size();
}
