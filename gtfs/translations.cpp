/*
 * Loads a feed's translated names for one language into three maps and answers name lookups from
 * them. readTranslations first compares the feed's own language with the one asked for; on a match
 * it leaves the maps empty and reads no translations. Otherwise the first row of translations.txt
 * settles which form the header has, and the rows go into byRecord and byValue (GTFS) or byText
 * (GTFS-JP). translatedName searches the maps in that order, and falls back to the original name.
 */
#include "gtfs/translations.h"

#include <vector>

#include "gtfs/table_read.h"
#include "log/language.h"

namespace {

// The fields of translations.txt's GTFS form that route files use, by table_name and
// field_name.
const struct {
    const char* table;
    const char* field;
    NamedField named;
} namedFields[] = {
    {"stops", "stop_name", NamedField::stopName},
    {"routes", "route_short_name", NamedField::routeShortName},
    {"routes", "route_long_name", NamedField::routeLongName},
    {"trips", "trip_headsign", NamedField::tripHeadsign},
};

// Puts the field's number as a single byte before the text, so one map can hold all the fields:
// the same text as a stop name (byte 0) and as a headsign (byte 3) gives two keys. Filling and
// lookup must both build keys here.
std::string key(NamedField field, std::string_view text) {
    std::string k(1, static_cast<char>(field));
    k += text;
    return k;
}

// Folds ASCII letters alone and compares whole tags: "JA" matches "ja", but "ja-Hrkt" does not.
bool sameLanguage(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// feed_info.txt's feed_lang, empty when the feed does not say.
bool readFeedLanguage(const FeedSource& source, std::string& language, FeedProblem& error) {
    // Without the file, `language` stays empty and the read still succeeds.
    if (!feedHas(source, "feed_info.txt")) return true;
    TableRead t{source, "feed_info.txt", error};
    return readTable(t, {{"feed_lang", false}}, [&](const TableRow& row) {
        // The first row with a language wins; later ones are ignored.
        if (language.empty()) language = std::string(row[0]);
        return true;
    });
}

// Indexes into a row of translations.txt, so the order must be that of the column list
// readTranslations gives to readTable.
enum Column {
    tableName,
    fieldName,
    gtfsLanguage,
    translation,
    recordId,
    fieldValue,
    transId,
    lang
};

// Which form the header has: false, after t.fail, when neither's columns are all there.
bool checkForm(TableRead& t, const TableRow& row, bool& gtfsForm) {
    const auto missing = [&](std::initializer_list<std::pair<Column, const char*>> columns) {
        for (const auto& c : columns) {
            // A negative place means the header lacks the column.
            if (row.at[c.first] < 0) {
                return t.fail(1, 1,
                              fillMessage(tr("the required column {1} is missing"), {c.second}));
            }
        }
        return true;
    };
    // table_name alone decides: a header that also has trans_id is read as the GTFS form.
    gtfsForm = row.at[tableName] >= 0;
    if (gtfsForm) {
        return missing(
            {{fieldName, "field_name"}, {gtfsLanguage, "language"}, {translation, "translation"}});
    }
    if (row.at[transId] < 0) {
        return t.fail(1, 1,
                      tr("translations.txt has neither table_name (as GTFS writes it) nor "
                         "trans_id (as GTFS-JP writes it)"));
    }
    return missing({{lang, "lang"}, {translation, "translation"}});
}

// A row of the GTFS form, into `out` when it translates a name route files use into the
// language read (`taken`). Every such row, of any language, names what it translates.
bool takeGtfsRow(TableRead& t, const TableRow& row, bool taken, FeedTranslations& out) {
    for (const auto& f : namedFields) {
        // The pairs in namedFields are distinct, so a row matches one at most; a row matching none
        // is passed over without an error.
        if (row[tableName] != f.table || row[fieldName] != f.field) continue;
        // Tested before `taken`, so such a row stops the read even when it is in another language.
        if (row[recordId].empty() && row[fieldValue].empty()) {
            return t.failAt(row, tableName,
                            fillMessage(tr("a translation of {1} names neither the record "
                                           "(record_id) nor the text it translates "
                                           "(field_value)"),
                                        {std::string(f.field)}));
        }
        if (!taken) return true;
        // Set before the empty check: a row in the language counts as found even if its
        // translation is blank.
        out.found = true;
        if (row[translation].empty()) return true;  // a name is never made empty
        // With both given, the record id is used and the text ignored. emplace keeps the entry
        // already there, so the first row wins.
        if (!row[recordId].empty()) {
            out.byRecord.emplace(key(f.named, row[recordId]), std::string(row[translation]));
        } else {
            out.byValue.emplace(key(f.named, row[fieldValue]), std::string(row[translation]));
        }
    }
    return true;
}

}  // namespace

bool readTranslations(const FeedSource& source, const std::string& language, FeedTranslations& out,
                      FeedProblem& error) {
    // Drops whatever an earlier read left in `out`.
    out = FeedTranslations();
    std::string feedLanguage;
    if (!readFeedLanguage(source, feedLanguage, error)) return false;
    if (sameLanguage(feedLanguage, language)) {
        out.found = true;
        return true;
    }
    if (!feedHas(source, "translations.txt")) return true;
    TableRead t{source, "translations.txt", error};
    bool checked = false, gtfsForm = false;
    return readTable(t,
                     {{"table_name", false},
                      {"field_name", false},
                      {"language", false},
                      {"translation", false},
                      {"record_id", false},
                      {"field_value", false},
                      {"trans_id", false},
                      {"lang", false}},
                     [&](const TableRow& row) {
                         // The form is checked once, on the first row, and gtfsForm then holds for
                         // the rest.
                         if (!checked && !checkForm(t, row, gtfsForm)) return false;
                         checked = true;
                         if (gtfsForm) {
                             return takeGtfsRow(t, row, sameLanguage(row[gtfsLanguage], language),
                                                out);
                         }
                         // This form names no table or field, so its text later applies to any of
                         // the four kinds of name.
                         if (!sameLanguage(row[lang], language) || row[transId].empty()) {
                             return true;
                         }
                         out.found = true;
                         // A name is never made empty.
                         if (!row[translation].empty()) {
                             out.byText.emplace(row[transId], row[translation]);
                         }
                         return true;
                     });
}

// The view returned points into `names` or at the text of `original`, so both must outlive it.
std::string_view translatedName(const FeedTranslations& names, NamedField field,
                                std::string_view id, std::string_view original) {
    // Saves building keys when there is nothing to find.
    if (names.byRecord.empty() && names.byValue.empty() && names.byText.empty()) return original;
    if (!id.empty()) {
        const auto byRecord = names.byRecord.find(key(field, id));
        if (byRecord != names.byRecord.end()) return byRecord->second;
    }
    // A record's translation can still name a record whose own name is empty; a search by text
    // cannot.
    if (original.empty()) return original;
    const auto byValue = names.byValue.find(key(field, original));
    if (byValue != names.byValue.end()) return byValue->second;
    const auto byText = names.byText.find(std::string(original));
    if (byText != names.byText.end()) return byText->second;
    return original;
}
