// Zipped feeds in a build without the zip reader: a feed is a folder of tables.
#include "gtfs/feed_zip.h"
#include "log/language.h"

struct FeedZip {};

bool feedZipOpen(FeedSource&, std::string& error) {
    error = tr("is not a folder, and this build reads no zip");
    return false;
}

bool feedZipHas(const FeedSource&, const char*) {
    return false;
}

bool feedZipRead(const FeedSource&, const char*, const std::function<bool(const char*, size_t)>&,
                 std::string& error) {
    error = tr("is not a folder, and this build reads no zip");
    return false;
}
