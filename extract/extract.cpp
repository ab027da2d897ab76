#include "extract/extract.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cp932/characters.h"
#include "extract/bmp_file.h"
#include "extract/file_names.h"
#include "extract/route_file.h"
#include "pdb/database_tree.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// Threads that make files at once: creating files in one folder gains little past four.
constexpr size_t maxWritingThreads = 4;
constexpr size_t filesPerThread = 200;

// A file name made from code page 932 text, in the bytes the system's file functions take.
std::string systemName(const std::string& cp932Name) {
    return commandLineIsCp932 ? cp932Name
                              : utf8Text<std::string>(cp932Name.data(), cp932Name.size());
}

// A file written: under its own name when that was free, else under `temporary` until renamed.
struct Pending {
    std::string temporary, target;
    bool written = false;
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
bool writeTemporary(const std::string& prefix, std::atomic<unsigned>& counter,
                    const std::string& bytes, std::string& temporary) {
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

// Removes what was written: temporary files, and files made under their own names, which did
// not exist before.
void removeWritten(const std::vector<Pending>& pending) {
    for (const Pending& p : pending) {
        if (p.written) fileRemove((p.temporary.empty() ? p.target : p.temporary).c_str());
    }
}

// A file to write: a route file's text, or a picture whose BMP is formed only when written.
struct Output {
    std::string target;
    std::string bytes;
    const StoredPicture* picture;
};

// The files of one extraction, written by a few threads at once: making files is most of an
// extraction's time, and the system makes them side by side. Each thread takes the next file
// not yet taken; the first failure stops them all.
struct Writing {
    const std::string& prefix;
    std::vector<Output>& outputs;
    std::vector<Pending>& pending;  // one for each output, filled by the thread that wrote it
    std::atomic<size_t> next{0};
    std::atomic<unsigned> counter{0};  // the next temporary name's number
    std::atomic<bool> stopped{false};
    std::mutex failure{};
    std::string error{}, errorPath{};  // the first failure's
};

void stop(Writing& w, const char* error, const std::string& path) {
    std::lock_guard<std::mutex> lock(w.failure);
    if (w.stopped) return;
    w.error = error;
    w.errorPath = path;
    w.stopped = true;
}

// One thread's part: a name that is free is made new (never through a link, as a link takes the
// name), a name that is taken gets a temporary file; a name held by a folder or a read-only file
// stops everything.
void writeSome(Writing& w) {
    std::string picture;
    try {
        for (size_t i; !w.stopped && (i = w.next++) < w.outputs.size();) {
            const Output& output = w.outputs[i];
            if (output.picture) monoBmpFile(*output.picture, picture);
            const std::string& bytes = output.picture ? picture : output.bytes;
            Pending& written = w.pending[i];
            written.target = output.target;
            const bool fits = output.target.size() + 1 <= maxPathBytes;
            const Made made = fits ? writeNew(output.target, bytes) : Made::failed;
            const bool held = made == Made::nameTaken && !fileMayBeReplaced(output.target.c_str());
            if (made != Made::made &&
                (made == Made::failed || held ||
                 !writeTemporary(w.prefix, w.counter, bytes, written.temporary))) {
                stop(w,
                     held ? "cannot be replaced (a folder or a read-only file holds the name)"
                          : "cannot be written",
                     output.target);
                return;
            }
            written.written = true;
        }
    } catch (const std::bad_alloc&) {
        stop(w, "memory ran out; nothing was written", w.prefix);
    }
}

// Writes every output, then, once everything is on the disk, renames each temporary file over
// its name. Until the first rename, a failure removes everything written.
ExtractOutcome writeEach(const std::string& folder, const std::string& prefix,
                         std::vector<Output>& outputs, std::vector<Pending>& pending,
                         ExtractResult& result) {
    if (!folder.empty() && !folderCreate(folder.c_str())) {
        result.error = "the folder cannot be made";
        result.errorPath = folder;
        return ExtractOutcome::notWritten;
    }
    pending.resize(outputs.size());
    Writing w{prefix, outputs, pending};
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A thread more for every filesPerThread files: starting one costs more than a few files.
    const size_t threads =
        std::min<size_t>({maxWritingThreads, cores, 1 + outputs.size() / filesPerThread});
    std::vector<std::thread> helpers;
    try {
        for (size_t t = 1; t < threads; ++t) helpers.emplace_back(writeSome, std::ref(w));
    } catch (const std::system_error&) {
        // No further thread to be had: those that started, and this one, write everything.
    }
    writeSome(w);
    for (std::thread& helper : helpers) helper.join();
    if (w.stopped) {
        removeWritten(pending);
        result.error = w.error;
        result.errorPath = w.errorPath;
        return ExtractOutcome::notWritten;
    }
    if (!folderSync(folder.empty() ? "." : folder.c_str())) {
        removeWritten(pending);
        result.error = "cannot be written to the disk";
        result.errorPath = folder.empty() ? "." : folder;
        return ExtractOutcome::notWritten;
    }
    bool renamed = false;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].temporary.empty()) continue;
        if (!fileReplace(pending[i].temporary.c_str(), pending[i].target.c_str())) {
            // Before the first rename nothing the folder held has changed, and nothing new
            // stays; after it, what was renamed stays and only the temporary files go.
            for (size_t j = 0; j < pending.size(); ++j) {
                if (renamed && (j < i || pending[j].temporary.empty())) pending[j].written = false;
            }
            removeWritten(pending);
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
        return writeEach(folder, prefix, outputs, pending, result);
    } catch (const std::bad_alloc&) {
        removeWritten(pending);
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
