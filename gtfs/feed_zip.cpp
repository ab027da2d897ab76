#include "gtfs/feed_zip.h"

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
