/*
 * Holds the table of the keys a route file's sections may have, and converts between a key's
 * written name and its form and number. keyFormOf takes a name apart and formKey puts one
 * together, while keysSectionMayHold lists the names that a section's counts allow, using
 * sectionCount and formKey. Names are code page 932 bytes throughout, so lengths and positions are
 * in bytes, not characters. The model is only read, and the table is constant.
 */
#include "check/key_forms.h"

#include <cstring>

#include "import/route_keys.h"
#include "log/language.h"
#include "profile/profile_names.h"

// Every key, with its meaning and limits as the route file reference gives them.
const KeyForm keyForms[] = {
    {SectionRole::route, "\x98H\x90\xFC\x96\xBC", 0, "", nullptr, KeyValue::text,
     N_("The route's name, a text of up to 255 bytes (longer is cut at a character).")},
    {SectionRole::route, "\x98H\x90\xFC\x90}", 0, "", nullptr, KeyValue::picture,
     N_("The route map: the path of an uncompressed one-bit BMP, relative to the route file's "
        "folder; up to 65,535 bytes of pixels.")},
    {SectionRole::route, "\x89w\x90\x94", 0, "", nullptr, KeyValue::count,
     N_("The number of stations: a count from 0 to 255 (only its low 8 bits are kept). "
        "Stations 駅0001 up to it are read.")},
    {SectionRole::route, "\x89w", 4, "", "\x89w\x90\x94", KeyValue::text,
     N_("A station's name, a text of up to 255 bytes; it is also the name of the station's "
        "section. Its number has four digits.")},
    {SectionRole::station, "\x89w\x90}", 0, "", nullptr, KeyValue::picture,
     N_("The station map: the path of an uncompressed one-bit BMP, relative to the route file's "
        "folder.")},
    {SectionRole::station, "\x8E\x9E\x8D\x8F\x95\x5C\x90\x94", 0, "", nullptr, KeyValue::count,
     N_("The number of the station's timetables: a count from 0 to 255.")},
    {SectionRole::station, "\x8E\x9E\x8D\x8F\x95\x5C", 4, "", "\x8E\x9E\x8D\x8F\x95\x5C\x90\x94",
     KeyValue::text,
     N_("A timetable's name, a text; it is also the name of the timetable's section, so give "
        "each timetable a name of its own across the whole file. Its number has four digits.")},
    {SectionRole::station, "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94", 0, "", nullptr,
     KeyValue::count, N_("The number of the station's area guides: a count from 0 to 255.")},
    {SectionRole::station, "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", 4, "\x88\xC4\x93\xE0\x96\xBC",
     "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94", KeyValue::text,
     N_("An area guide's name, a text of up to 255 bytes. Its number has four digits.")},
    {SectionRole::station, "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", 4, "\x88\xC4\x93\xE0\x90}",
     "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94", KeyValue::picture,
     N_("An area guide's picture: the path of an uncompressed one-bit BMP, relative to the route "
        "file's folder.")},
    {SectionRole::station, "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0", 4, "\x88\xC4\x93\xE0\x95\xB6",
     "\x8E\xFC\x95\xD3\x88\xC4\x93\xE0\x90\x94", KeyValue::text,
     N_("An area guide's description, a text of up to 255 bytes.")},
    {SectionRole::timetable, "", 2, "", nullptr, KeyValue::hourLine,
     N_("The departures of this hour (01 to 24): minutes 0 to 59, each perhaps followed by a "
        "note in ASCII parentheses, as 08(快速); at most 60 are kept, a note to 255 bytes.")},
};

// Counted here because the header declares the array without its length. A row added to the table
// is taken in by itself.
const size_t keyFormCount = sizeof keyForms / sizeof keyForms[0];

namespace {

// Whether `part` stands in the name at byte `at`. The length is tested first, so nothing past the
// name's end is read. An empty part fits, as the hour form with its empty prefix and suffix needs.
bool startsWithName(const std::string& name, size_t at, const char* part) {
    const size_t length = std::strlen(part);
    return name.size() >= at + length &&
           sameNameIgnoringCase(name.data() + at, length, part, length);
}

}  // namespace

// Tries the forms in turn and returns the first that fits the whole name. 駅0012 in a route section
// gives the station form and 12; 駅12 does so only with `anyWidth`. `number` is written only when a
// form is found.
const KeyForm* keyFormOf(const std::string& name, SectionRole role, bool anyWidth,
                         unsigned& number) {
    for (size_t f = 0; f < keyFormCount; ++f) {
        const KeyForm& form = keyForms[f];
        // A mismatch goes on to the next form instead of ending the search, as forms share
        // prefixes: the three of an area guide differ only in what follows the number.
        if (form.role != role || !startsWithName(name, 0, form.prefix)) continue;
        const size_t prefix = std::strlen(form.prefix), suffix = std::strlen(form.suffix);
        if (form.width == 0) {
            // The prefix is the whole key here, so a longer name that merely begins with it does
            // not fit.
            if (name.size() != prefix) continue;
            number = 0;
            return &form;
        }
        size_t digits = prefix;
        unsigned long value = 0;
        // At most nine digits are read, which keeps the value within 32 bits. A tenth is left over
        // and makes the length test below fail, so an overlong number is refused and not cut
        // short.
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' &&
               digits - prefix < 9) {
            value = value * 10 + static_cast<unsigned long>(name[digits] - '0');
            ++digits;
        }
        const size_t width = digits - prefix;
        if (width == 0 || (!anyWidth && width != static_cast<size_t>(form.width))) continue;
        // The length must match exactly, so nothing may follow the suffix.
        if (name.size() != digits + suffix || !startsWithName(name, digits, form.suffix)) continue;
        // A numbered form with a count goes to 255, the most that count can hold; the one without
        // is the hours, to 24. Numbering starts at 1, so 駅0000 fits no form.
        const unsigned long most = form.countKey ? 255 : 24;
        if (value < 1 || value > most) continue;
        number = static_cast<unsigned>(value);
        return &form;
    }
    return nullptr;
}

// Fills the number with zeros up to the form's width: 7 gives "0007" at width 4 and "07" at width
// 2. The smaller of the two lengths is subtracted, so a number wider than the form is written in
// full instead of wrapping the unsigned subtraction. A form without a number ignores `number`.
std::string formKey(const KeyForm& form, unsigned number) {
    std::string key = form.prefix;
    if (form.width > 0) {
        std::string digits = std::to_string(number);
        key += std::string(
                   static_cast<size_t>(form.width) - std::min(digits.size(), size_t(form.width)),
                   '0') +
               digits;
    }
    return key + form.suffix;
}

// The first usable key of that name decides, and later ones are not looked at. A missing key and a
// written 0 both return 0; a caller that must tell them apart passes `key`, which is then
// profileNotFound for the missing one.
uint32_t sectionCount(const RouteModel& model, ProfileEntry s, const char* countKey,
                      ProfileEntry* key) {
    const ProfileIndex& index = model.index;
    const ProfileSection& section = index.sections[s];
    const size_t length = std::strlen(countKey);
    // A section's keys lie side by side in the index's one list, so its first key and its count
    // mark them out.
    for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
        const ProfileKey& entry = index.keys[k];
        if (!entry.findable || !entry.hasValue) continue;
        if (!namesEqual(index.text.data() + entry.nameStart, entry.nameLength, countKey, length))
            continue;
        if (key) *key = k;
        // Only the low 8 bits count: 256 gives 0 and 260 gives 4.
        return profileIntAt(index, k, 0) & 0xFF;
    }
    if (key) *key = profileNotFound;
    return 0;
}

// The names come in the table's order, so all area guide names precede all their pictures. They
// are what the section may hold, whether or not it has them. A role without forms gives an empty
// list.
std::vector<std::string> keysSectionMayHold(const RouteModel& model, ProfileEntry s) {
    std::vector<std::string> keys;
    const SectionRole role = model.roles[s];
    for (size_t f = 0; f < keyFormCount; ++f) {
        const KeyForm& form = keyForms[f];
        if (form.role != role) continue;
        if (form.width == 0) {
            keys.push_back(form.prefix);
            continue;
        }
        // The count is read from this same section and is at most 255, so the numbers fit the four
        // digits of the counted forms. A missing count gives no numbered names at all.
        const uint32_t count = form.countKey ? sectionCount(model, s, form.countKey) : 24;
        for (unsigned n = 1; n <= count; ++n) keys.push_back(formKey(form, n));
    }
    return keys;
}

// A key written without a value does not count as present. Unlike sectionCount, this does not ask
// whether the key is findable, so it can be true for a key that sectionCount passes over.
bool sectionHasKey(const RouteModel& model, ProfileEntry s, const std::string& name) {
    const ProfileIndex& index = model.index;
    const ProfileSection& section = index.sections[s];
    for (ProfileEntry k = section.firstKey; k < section.firstKey + section.keyCount; ++k) {
        const ProfileKey& entry = index.keys[k];
        if (entry.hasValue && namesEqual(index.text.data() + entry.nameStart, entry.nameLength,
                                         name.data(), name.size()))
            return true;
    }
    return false;
}
