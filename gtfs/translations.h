// The names of a feed in the language the user reads: translations.txt, in either of its forms,
// gives a stop's, a route's and a trip headsign's name in another language than the feed's own.
// The GTFS form (table_name, field_name, language, translation, record_id, field_value) names
// the record by its id or the text it translates; the GTFS-JP form (trans_id, lang,
// translation) by the text alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gtfs/feed.h"
#include "gtfs/feed_source.h"

// The names route files are made of.
enum class NamedField : uint8_t { stopName, routeShortName, routeLongName, tripHeadsign };

// The translations into one language, and whether the feed has names in it at all.
struct FeedTranslations {
    // By field and record id, by field and the text translated, and (GTFS-JP) by the text
    // alone; the first row of each wins.
    std::unordered_map<std::string, std::string> byRecord, byValue, byText;
    // The feed's own names are in the language (feed_info.txt's feed_lang), or translations.txt
    // has some of the names above in it.
    bool found = false;
};

// The language route files are named in when none is asked for.
constexpr char defaultNameLanguage[] = "ja";

// Reads feed_info.txt's feed_lang and translations.txt, when there, into `out` for `language`
// (a BCP 47 tag, compared ignoring case: "ja", "en", "ja-Hrkt"). Nothing is taken when the
// feed's own language is the one asked for. False, with `error` saying where and why, when a
// table is malformed: a NUL, an unclosed quote, neither form's columns, or a translation of a
// name that names neither its record nor the text it translates.
bool readTranslations(const FeedSource& source, const std::string& language, FeedTranslations& out,
                      FeedProblem& error);

// The name `original` of the record `id` in the language read: by record, else by the text,
// else `original` itself.
std::string_view translatedName(const FeedTranslations& names, NamedField field,
                                std::string_view id, std::string_view original);
