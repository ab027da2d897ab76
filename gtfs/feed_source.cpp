/*
 * Hides from callers whether a feed is a folder or a zip. feedOpen has to run first: it resets the
 * source and settles `zipped`, on which feedHas and feedRead then branch, either to the zip
 * functions or to a plain file under the path.
 */
#include "gtfs/feed_source.h"

#include <memory>
#include <vector>

#include "gtfs/feed_zip.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t chunkBytes = 64 * 1024;

std::string inFolder(const FeedSource& source, const char* name) {
    return folderPrefix(source.path) + name;
}

}  // namespace

bool feedOpen(const std::string& path, FeedSource& source, std::string& error) {
    source = FeedSource();
    source.path = path;
    // Opened only to learn that the path is a file; feedZipOpen is given the path, not this
    // handle.
    if (PlatformFile* file = fileOpenRead(path.c_str())) {
        fileClose(file);
        source.zipped = true;
        return feedZipOpen(source, error);
    }
    if (pathFree(path.c_str())) {
        error = withReason(tr("cannot be opened"), fileLastError());
        // One of the four is enough. `zipped` is still false here, so feedHas looks in the folder.
        return false;
    }
    // Not a file that opens: a folder, when its tables are there to be read.
    if (!feedHas(source, "stops.txt") && !feedHas(source, "routes.txt") &&
        !feedHas(source, "trips.txt") && !feedHas(source, "stop_times.txt")) {
        error = tr("is neither a zip nor a folder of a feed's tables");
        return false;
    }
    return true;
}

bool feedHas(const FeedSource& source, const char* name) {
    if (source.zipped) return feedZipHas(source, name);
    PlatformFile* file = fileOpenRead(inFolder(source, name).c_str());
    fileClose(file);
    return file != nullptr;
}

bool feedRead(const FeedSource& source, const char* name,
              const std::function<bool(const char* data, size_t size)>& sink, std::string& error) {
    if (source.zipped) return feedZipRead(source, name, sink, error);
    const std::string path = inFolder(source, name);
    const std::unique_ptr<PlatformFile, bool (*)(PlatformFile*)> file(fileOpenRead(path.c_str()),
                                                                      fileClose);
    if (!file) {
        error = withReason(tr("cannot be opened"), fileLastError());
        return false;
    }
    std::vector<char> buffer(chunkBytes);
    uint64_t total = 0;
    for (;;) {
        uint32_t got = 0;
        if (!fileRead(file.get(), buffer.data(), chunkBytes, &got)) {
            error = withReason(tr("cannot be read"), fileLastError());
            return false;
        }
        // An empty file ends here at once: success, with the sink never called.
        if (got == 0) return true;
        total += got;
        // Checked before the sink sees the chunk: exactly 4294967296 bytes still pass, one more
        // fails, though earlier chunks were already delivered.
        if (total > feedTableLimit) {
            error = tr("is larger than 4 GiB, the most of a table that is read");
            return false;
        }
        // A sink that stops early counts as success. The buffer is reused, so the sink must copy
        // what it keeps.
        if (!sink(buffer.data(), got)) return true;
    }
}

std::string feedTablePath(const FeedSource& source, const char* name) {
    return source.path + "/" + name;
}
