#include "extract/extract.h"

#include <algorithm>
#include <new>

#include "cp932/characters.h"
#include "extract/bmp_file.h"
#include "extract/database_tree.h"
#include "extract/file_names.h"
#include "extract/route_file.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// A file name made from code page 932 text, in the bytes the system's file functions take.
std::string systemName(const std::string& cp932Name) {
    return commandLineIsCp932 ? cp932Name
                              : utf8Text<std::string>(cp932Name.data(), cp932Name.size());
}

// `folder` with the separator a name inside it follows; empty for the current folder.
std::string folderPrefix(const std::string& folder) {
    if (folder.empty()) return folder;
    bool endsInSeparator = false;
    for (size_t at = 0, step = 0; at < folder.size(); at += step) {
        // The second byte of a two-byte character may be a backslash.
        step = commandLineIsCp932 ? characterLength(folder.data(), at, folder.size()) : 1;
        endsInSeparator = step == 1 && (folder[at] == '/' || folder[at] == pathSeparator);
    }
    return endsInSeparator ? folder : folder + pathSeparator;
}

// A file written: under its own name when that was free, else under `temporary` until renamed.
struct Pending {
    std::string temporary, target;
};

enum class Made { made, nameTaken, failed };

// Creates `path` as a new file holding `bytes`. A file that was made but could not be written is
// removed again; only a name that could not be made is left to a temporary file.
Made writeNew(const std::string& path, const std::string& bytes) {
    PlatformFile* file = fileCreateNew(path.c_str());
    if (!file) return Made::nameTaken;
    const bool ok = fileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (fileClose(file) && ok) return Made::made;
    fileRemove(path.c_str());
    return Made::failed;
}

// Writes `bytes` under a new temporary name in the folder; false when no such file can be made
// or written. A name already taken, by a file or a link, is passed over for the next.
bool writeTemporary(const std::string& prefix, unsigned& counter, const std::string& bytes,
                    std::string& temporary) {
    constexpr unsigned attempts = 64;
    for (unsigned i = 0; i < attempts; ++i) {
        temporary = prefix + ".stavora-extract-" + std::to_string(counter++) + ".tmp";
        if (temporary.size() + 1 > maxPathBytes) return false;
        PlatformFile* file = fileCreateNew(temporary.c_str());
        if (!file) continue;
        const bool ok = fileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (fileClose(file) && ok) return true;
        fileRemove(temporary.c_str());
        return false;
    }
    return false;
}

// Removes what was written from `from` on: temporary files, and files made under their own
// names, which did not exist before.
void removeWritten(const std::vector<Pending>& pending, size_t from) {
    for (size_t i = from; i < pending.size(); ++i) {
        fileRemove(
            (pending[i].temporary.empty() ? pending[i].target : pending[i].temporary).c_str());
    }
}

// A file to write: a route file's text, or a picture whose BMP is formed only when written.
struct Output {
    std::string target;
    std::string bytes;
    const StoredPicture* picture;
};

// Writes every output: a name that is free is made new (never through a link, as a link takes
// the name), a name that is taken gets a temporary file renamed over it once everything is on
// the disk. Until the first rename, a failure removes everything written.
ExtractOutcome writeEach(const std::string& folder, const std::string& prefix,
                         std::vector<Output>& outputs, std::vector<Pending>& pending,
                         ExtractResult& result) {
    if (!folder.empty() && !folderCreate(folder.c_str())) {
        result.error = "the folder cannot be made";
        result.errorPath = folder;
        return ExtractOutcome::notWritten;
    }
    unsigned counter = 0;
    std::string picture;
    for (Output& output : outputs) {
        if (output.picture) monoBmpFile(*output.picture, picture);
        const std::string& bytes = output.picture ? picture : output.bytes;
        Pending written{std::string(), output.target};
        const bool fits = output.target.size() + 1 <= maxPathBytes;
        const Made made = fits ? writeNew(output.target, bytes) : Made::failed;
        // A name that is taken and cannot be replaced stops everything before anything changed.
        const bool held = made == Made::nameTaken && !fileMayBeReplaced(output.target.c_str());
        if (made != Made::made && (made == Made::failed || held ||
                                   !writeTemporary(prefix, counter, bytes, written.temporary))) {
            removeWritten(pending, 0);
            result.error = held ? "cannot be replaced (a folder or a read-only file holds the name)"
                                : "cannot be written";
            result.errorPath = output.target;
            return ExtractOutcome::notWritten;
        }
        std::string().swap(output.bytes);
        pending.push_back(written);
    }
    if (!folderSync(folder.empty() ? "." : folder.c_str())) {
        removeWritten(pending, 0);
        result.error = "cannot be written to the disk";
        result.errorPath = folder.empty() ? "." : folder;
        return ExtractOutcome::notWritten;
    }
    bool renamed = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].temporary.empty()) continue;
        if (!fileReplace(pending[i].temporary.c_str(), pending[i].target.c_str())) {
            // Before the first rename nothing the folder held has changed, and nothing new
            // stays; after it, what was renamed stays.
            removeWritten(renamed ? std::vector<Pending>() : pending, 0);
            for (size_t j = i; renamed && j < pending.size(); ++j) {
                if (!pending[j].temporary.empty()) fileRemove(pending[j].temporary.c_str());
            }
            result.error = renamed ? "cannot be replaced (a folder or a read-only file holds the "
                                     "name); the files before it were written"
                                   : "cannot be replaced (a folder or a read-only file holds the "
                                     "name)";
            result.errorPath = pending[i].target;
            return ExtractOutcome::notWritten;
        }
        renamed = true;
    }
    return ExtractOutcome::written;
}

// writeEach, with everything it wrote removed again when memory runs out half-way.
ExtractOutcome writeAll(const std::string& folder, const std::string& prefix,
                        std::vector<Output>& outputs, ExtractResult& result) {
    std::vector<Pending> pending;
    try {
        pending.reserve(outputs.size());
        return writeEach(folder, prefix, outputs, pending, result);
    } catch (const std::bad_alloc&) {
        removeWritten(pending, 0);
        throw;
    }
}

ExtractOutcome extractOrThrow(const uint8_t* data, size_t size, const std::string& databasePath,
                              const std::string& folder, ExtractResult& result) {
    DatabaseTree tree;
    if (!readDatabaseTree(data, size, tree, result.error)) {
        result.errorPath = databasePath;
        return ExtractOutcome::refused;
    }
    for (const std::string& loss : tree.containerLosses) {
        result.warnings.push_back({databasePath, 0, loss});
    }
    const size_t count = tree.routes.size();
    if (count == 0) {
        result.warnings.push_back(
            {databasePath, 0,
             "the database holds no route, and the converter writes no database without one: "
             "no route file is written"});
        return ExtractOutcome::writtenWithLosses;
    }
    if (count > registryCapacity) {
        result.warnings.push_back({databasePath, 0,
                                   "the database holds " + std::to_string(count) +
                                       " routes, and the converter takes the first " +
                                       std::to_string(registryCapacity) + " only"});
    }

    const std::string prefix = folderPrefix(folder);
    std::vector<Output> outputs;
    std::vector<RouteFileText> routeFiles(count);
    FaithfulText memo;
    for (size_t r = 0; r < count; ++r) {
        RouteFileText& routeFile = routeFiles[r];
        formRouteFile(tree.routes[r], r + 1, memo, routeFile);
        const std::string path =
            prefix + systemName(routeFileName(
                         r + 1, count,
                         std::string(tree.routes[r].name.data, tree.routes[r].name.length), memo));
        std::stable_sort(
            routeFile.losses.begin(), routeFile.losses.end(),
            [](const RouteFileLoss& a, const RouteFileLoss& b) { return a.line < b.line; });
        for (const RouteFileLoss& loss : routeFile.losses) {
            result.warnings.push_back({path, loss.line, loss.text});
        }
        result.routeFiles.push_back(path);
        outputs.push_back({path, std::move(routeFile.text), nullptr});
        for (const NamedPicture& picture : routeFile.pictures) {
            outputs.push_back({prefix + picture.fileName, std::string(), &picture.picture});
        }
    }
    const ExtractOutcome written = writeAll(folder, prefix, outputs, result);
    if (written != ExtractOutcome::written) {
        result.routeFiles.clear();
        return written;
    }
    return result.warnings.empty() ? ExtractOutcome::written : ExtractOutcome::writtenWithLosses;
}

}  // namespace

ExtractOutcome extractDatabase(const uint8_t* data, size_t size, const std::string& databasePath,
                               const std::string& folder, ExtractResult& result) {
    result = ExtractResult();
    try {
        return extractOrThrow(data, size, databasePath, folder, result);
    } catch (const std::bad_alloc&) {
        result = ExtractResult();
        result.error = "memory ran out; nothing was written";
        result.errorPath = databasePath;
        return ExtractOutcome::notWritten;
    }
}
