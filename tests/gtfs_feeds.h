// Small feeds made in the tests of `stavora gtfs`, written into a folder of the test's own and
// converted, the route files read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gtfs/convert_feed.h"
#include "tests/cli_run.h"
#include "tests/support.h"

using Tables = std::map<std::string, std::string>;

// A line of three stations, 港町 - 汐見 - 三宮, one weekday service, a trip each way.
inline Tables baseFeed() {
    return {
        {"agency.txt",
         "agency_id,agency_name,agency_url,agency_timezone\nA,みなと交通,http://x,Asia/Tokyo\n"},
        {"stops.txt",
         "stop_id,stop_name,stop_lat,stop_lon\n"
         "MIN,港町,34.68,135.18\nSHI,汐見,34.69,135.19\nSAN,三宮,34.70,135.20\n"},
        {"routes.txt", "route_id,route_short_name,route_long_name,route_type\nR1,,みなと線,2\n"},
        {"calendar.txt",
         "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,"
         "start_date,end_date\nWK,1,1,1,1,1,0,0,20260101,20261231\n"},
        {"trips.txt",
         "route_id,service_id,trip_id,trip_headsign,direction_id\n"
         "R1,WK,T1,,0\nR1,WK,T2,,1\n"},
        {"stop_times.txt",
         "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
         "T1,08:05:00,08:05:00,MIN,1\nT1,08:10:00,08:10:00,SHI,2\n"
         "T1,08:15:00,08:15:00,SAN,3\n"
         "T2,09:00:00,09:00:00,SAN,1\nT2,09:05:00,09:05:00,SHI,2\n"
         "T2,09:10:00,09:10:00,MIN,3\n"},
    };
}

struct Converted {
    FeedOutcome outcome;
    FeedResult result;
    std::vector<std::string> files;  // each route file's text, in UTF-8
    std::string warnings;            // every warning, one a line
};

inline Converted convert(const TempFolder& folder, const Tables& tables,
                         const FeedChoice& choice = {}) {
    for (const auto& t : tables) folder.write("feed/" + t.first, t.second);
    Converted c;
    c.outcome = convertFeed(folder.file("feed"), choice, folder.file("out"), c.result);
    for (const std::string& path : c.result.routeFiles) c.files.push_back(utf8(readFile(path)));
    for (const FeedProblem& w : c.result.warnings) c.warnings += w.text + "\n";
    return c;
}

// The route files a feed was converted into, out/*.tdf in `folder`: `check` finds nothing in
// them and `convert` says nothing about them.
inline void expectCheckedAndConvertedQuietly(const TempFolder& folder) {
    const Outcome checked = run("check out/*.tdf", folder.path);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "");
    const Outcome converted = run("convert --out db out/*.tdf", folder.path);
    EXPECT_EQ(converted.status, 0) << converted.out << converted.err;
    EXPECT_EQ(converted.out.find("通知"), std::string::npos) << converted.out;
    EXPECT_EQ(converted.err.find("warning"), std::string::npos) << converted.err;
}

// The section `name` of a route file's text: its lines up to the next section.
inline std::string section(const std::string& text, const std::string& name) {
    const size_t at = text.find("[" + name + "]\r\n");
    if (at == std::string::npos) return "(no section [" + name + "])";
    const size_t start = at + name.size() + 4;
    const size_t end = text.find("\r\n[", start);
    std::string body =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    return body;
}

// The lines of a section without its picture key, which depends on the files' names.
inline std::string withoutPicture(std::string body) {
    for (const char* key : {"路線図=", "駅図="}) {
        const size_t at = body.find(key);
        if (at == std::string::npos) continue;
        const size_t end = body.find("\r\n", at);
        body.erase(at, end == std::string::npos ? std::string::npos : end - at + 2);
    }
    return body;
}

inline Tables with(Tables tables, const std::string& file, const std::string& text) {
    tables[file] = text;
    return tables;
}
template <class... More>
Tables with(Tables tables, const std::string& file, const std::string& text, More... more) {
    return with(with(std::move(tables), file, text), more...);
}

// A case's name for the test's: its number and the ASCII words of its rule.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index);
    bool gap = true;
    for (const char* p = info.param.rule; *p && name.size() < 48; ++p) {
        const bool word =
            (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9');
        if (word && gap) name += '_';
        if (word) name += *p;
        gap = !word;
    }
    return name;
}

inline constexpr char stopTimesHeader[] =
    "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
