// `stavora check`: one route file's check under way. The profile index the reading was answered
// from, the reading recorded, and the findings so far, with the places in the file that findings
// point at. Each job that turns the reading into findings is a member defined in a file of its
// own, named beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/findings.h"
#include "check/names_guessed.h"
#include "check/recording.h"
#include "profile/profile_index.h"

struct Route;

// A place in the file, as editors count it (profile/profile_index.h).
using LinePlace = ProfileLine;

// Code page 932 text as a message shows it.
std::string messageUtf8(const char* text, size_t length);
std::string messageUtf8(const std::string& cp932);
std::string quoted(const std::string& cp932);
// A section's name as a message shows it; an empty name reads the keys before any section.
std::string sectionLabel(const std::string& cp932);
// `number` in decimal, with zeros in front up to `width` digits.
std::string padded(long number, int width);

inline bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

struct NumberedKey;

struct Checker {
    const ProfileIndex& index;
    Recording& recording;
    std::vector<Finding> findings;

    Checker(const ProfileIndex& i, Recording& r) : index(i), recording(r) {}

    // Places and names (check/checker.cpp).
    void add(FindingCode code, LinePlace at, const std::vector<std::string>& arguments);
    void addRow(FindingCode code, LinePlace at, const std::vector<std::string>& arguments,
                const char* row);
    std::string name(uint32_t start, uint32_t length) const;
    std::string sectionName(ProfileEntry s) const;
    std::string keyName(ProfileEntry k) const;
    LinePlace keyPlace(ProfileEntry k) const;
    LinePlace sectionPlace(ProfileEntry s) const;
    // Where the value of key `k` starts, or `skip` bytes into it.
    LinePlace valuePlace(ProfileEntry k, size_t skip = 0) const;
    // Bytes a value's look-up leaves out in front of it: its opening quote.
    size_t quoteSkip(ProfileEntry k, std::string_view answer) const;
    // Where an author looks for look-up `r`: its key, its section, or the value that named it.
    LinePlace readPlace(size_t r) const;
    // The answer a look-up gave, from the index.
    std::string valueOf(const ReadNote& read) const;
    std::string keyOf(const ReadNote& read) const;
    std::string_view askedKey(const ReadNote& read) const;
    // The names a look-up asked for; kept for those that found no key or drew a row.
    const AskedNames& asked(const ReadNote& read) const;
    // Only a look-up that found no key needs the one that named its section; it kept its names.
    void findNamers();

    // What the reading gave (check/read_findings.cpp).
    void rowFindings();
    void sectionsNotFound();
    void sectionsNamedTwice();
    // Which sections some look-up found, worked out once.
    const std::vector<bool>& sectionsRead();

    // The values read (check/value_findings.cpp).
    void valueFindings();
    void valueLengths(const ReadNote& read, const std::string& value);
    void countValue(const ReadNote& read);
    void unmatchedQuotes(ProfileEntry k);
    void fullWidthSpaces(uint32_t start, uint32_t length, const char* what);
    void nameSpaces();

    // Hour lines and hour keys (check/hour_lines.cpp).
    void hourValue(const ReadNote& read, std::string_view v);
    static bool hourLineHasNothingToSay(const char* text, size_t length);
    bool hourKey(ProfileEntry k, const std::string& name);

    // Keys and sections nothing read (check/unread_findings.cpp).
    void unreadFindings();
    void duplicateSection(ProfileEntry s);
    void duplicateKey(ProfileEntry s, ProfileEntry k);
    template <size_t N>
    bool numberedKey(ProfileEntry k, const std::string& name, const NumberedKey (&keys)[N],
                     ProfileEntry s,
                     const std::map<std::pair<ProfileEntry, std::string>, uint32_t>& counts);

    // The look-up that named read `r`'s section (a station's or a timetable's name), if any.
    std::map<std::string, size_t> namers;
    std::vector<size_t> namerOf;
    // Every findable section by its name as meant (the first of each), and those nothing reads
    // for "did you mean", filed when a section is first found missing.
    std::unordered_map<std::string, ProfileEntry> meantSections;
    NearNames unreadSections;
    bool sectionsFiled = false;
    std::vector<uint64_t> powers;  // the look-ups' scratch
    std::vector<bool> readSections;

    // Causes and their consequences (check/consequences.cpp). A finding that follows from
    // another is told as a note of it: `consequences` pairs them by their index in `findings`.
    std::vector<std::pair<size_t, size_t>> consequences;
    void follows(size_t consequence, size_t cause) {
        consequences.emplace_back(consequence, cause);
    }
    // By look-up: the finding that carries its row, or SIZE_MAX.
    std::vector<size_t> rowFindingOf;
    // By look-up of a station's, timetable's or guide's name: the look-up of its count.
    std::vector<size_t> countReadOf();
    // A name its count asks for and nobody wrote: its row's finding and the count's look-up.
    struct PastWritten {
        size_t finding, count;
    };
    std::vector<PastWritten> pastWritten;
    // A key past its count, kept until the count's finding is known (check/unread_findings.cpp).
    struct PastCount {
        size_t finding;
        ProfileEntry section, key;
        const char* countKey;
    };
    std::vector<PastCount> pastCounts;
    // A key written otherwise than the one meant (misspelt, without its zeros), by its section,
    // with the key meant (code page 932).
    struct MeantKey {
        size_t finding;
        ProfileEntry section;
        std::string meant;
    };
    std::vector<MeantKey> meantKeys;
    // By section: the finding that says nothing reads it, or SIZE_MAX.
    std::vector<size_t> unreadSectionFinding;
    // By key: the finding that says it is never read, or SIZE_MAX.
    std::vector<size_t> unreadKeyFinding;
    void countCauses();
    void unreadKeyFindings(size_t from);
    void unreadSectionCauses();
    void meantKeyCauses();
};

// Each consequence moved into the notes of the cause it follows from, through causes that follow
// from others in turn: the findings left are the causes and the findings that follow from none.
void gatherConsequences(std::vector<Finding>& findings,
                        const std::vector<std::pair<size_t, size_t>>& consequences);
// A file read in the wrong encoding says one thing: the findings that follow from the misread
// go, and the import's rows among them travel as its notes.
void misreadFileCause(std::vector<Finding>& findings);

// The route's records as the export would write them, each by the look-up of its name
// (check/read_findings.cpp).
void recordFindings(Checker& checker, const Route& route);
// The route's records added to the run's: the file whose records take the database past the
// records it holds is told (check/read_findings.cpp).
struct CheckRun;
void recordCountFindings(Checker& checker, const Route& route, CheckRun& run);
// Lines that look like headers and start no section (check/skipped_lines.cpp).
void skippedLineFindings(Checker& checker);
// A file whose bytes are no code page 932 text but are read as such, and the characters of a
// Unicode file that code page 932 lacks (check/encodings.cpp).
void encodingFindings(Checker& checker, std::string_view bytes);
void lackingFindings(Checker& checker);
