#include "gtfs/feed_zip.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cp932/characters.h"
#include "gtfs/zip_archive.h"
#include "log/language.h"

struct FeedZip {
    std::unique_ptr<ZipArchive, void (*)(ZipArchive*)> archive{nullptr, nullptr};
    // The entries that are tables: each in the zip's root, or in one folder of it.
    std::vector<size_t> tables;
};

namespace {

// The entry holding the table `name`: "name" in the root first, else "FOLDER/name".
const ZipEntry* tableEntry(const FeedSource& source, const char* name) {
    if (!source.zip) return nullptr;
    const std::vector<ZipEntry>& entries = zipEntries(*source.zip->archive);
    const size_t length = std::strlen(name);
    const ZipEntry* inFolder = nullptr;
    for (size_t index : source.zip->tables) {
        const ZipEntry& e = entries[index];
        const size_t slash = e.name.find('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (!sameNameIgnoringCase(e.name.data() + start, e.name.size() - start, name, length)) {
            continue;
        }
        if (start == 0) return &e;
        if (!inFolder) inFolder = &e;
    }
    return inFolder;
}

// The files of a transit feed: a folder holding one of them holds a feed.
const char* const feedFileNames[] = {
    "agency.txt",     "stops.txt",        "routes.txt",         "trips.txt",
    "stop_times.txt", "calendar.txt",     "calendar_dates.txt", "fare_attributes.txt",
    "fare_rules.txt", "shapes.txt",       "frequencies.txt",    "transfers.txt",
    "feed_info.txt",  "translations.txt",
};

// A zip entry's name with its ASCII letters small: names equal so are one file on a system that
// ignores case (the bytes of UTF-8 and of code page 437 above ASCII are kept).
std::string asciiFolded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Refuses a zip holding one name twice (ignoring case), which of the two is a table's would be
// a guess, or the files of feeds in two places (its root, folders).
bool oneFeedInZip(const std::vector<ZipEntry>& entries, const std::vector<size_t>& tables,
                  std::string& error) {
    std::vector<std::pair<std::string, size_t>> folded;
    folded.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        folded.emplace_back(asciiFolded(entries[i].name), i);
    std::sort(folded.begin(), folded.end());
    for (size_t i = 1; i < folded.size(); ++i) {
        if (folded[i].first != folded[i - 1].first) continue;
        const size_t a = std::min(folded[i - 1].second, folded[i].second);
        const size_t b = std::max(folded[i - 1].second, folded[i].second);
        error = fillMessage(tr("holds \"{1}\" and \"{2}\", one name twice as names are "
                               "compared ignoring case: the zip is refused"),
                            {entries[a].name, entries[b].name});
        return false;
    }
    const ZipEntry* first = nullptr;  // a feed's file, in the first place that holds one
    std::string firstFolder;
    for (size_t index : tables) {
        const std::string name = asciiFolded(entries[index].name);
        const size_t slash = name.find('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        bool feedFile = false;
        for (const char* file : feedFileNames)
            feedFile = feedFile || name.compare(start, std::string::npos, file) == 0;
        if (!feedFile) continue;
        const std::string folder = name.substr(0, start);
        if (!first) {
            first = &entries[index];
            firstFolder = folder;
        } else if (folder != firstFolder) {
            error = fillMessage(tr("holds \"{1}\" and \"{2}\", the files of feeds in two "
                                   "places: a zip of one feed, in its root or in one folder, is "
                                   "read"),
                                {first->name, entries[index].name});
            return false;
        }
    }
    return true;
}

}  // namespace

bool feedZipOpen(FeedSource& source, std::string& error) {
    auto zip = std::make_shared<FeedZip>();
    std::string zipError;
    zip->archive = zipOpen(source.path, zipError);
    if (!zip->archive) {
        error = fillMessage(tr("is neither a folder nor a zip that can be read: {1}"), {zipError});
        return false;
    }
    const std::vector<ZipEntry>& entries = zipEntries(*zip->archive);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (!zipNameIsSafe(name)) {
            error = fillMessage(
                tr("holds an entry named \"{1}\", which is no safe name for a file: the "
                   "zip is refused"),
                {name});
            return false;
        }
        // A table is a file in the root or in one folder; "FOLDER/" itself is no table.
        const size_t slash = name.find('/');
        if (name.back() != '/' &&
            (slash == std::string::npos || name.find('/', slash + 1) == std::string::npos)) {
            zip->tables.push_back(i);
        }
    }
    if (!oneFeedInZip(entries, zip->tables, error)) return false;
    source.zip = zip;
    return true;
}

bool feedZipHas(const FeedSource& source, const char* name) {
    return tableEntry(source, name) != nullptr;
}

bool feedZipRead(const FeedSource& source, const char* name,
                 const std::function<bool(const char* data, size_t size)>& sink,
                 std::string& error) {
    const ZipEntry* entry = tableEntry(source, name);
    if (!entry) {
        error = tr("is not in the zip");
        return false;
    }
    error.clear();
    if (zipRead(*source.zip->archive, *entry, feedTableLimit, sink, error)) return true;
    // A sink that stopped the stream is no failure of the zip's.
    return error.empty();
}
