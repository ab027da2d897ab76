#include "extract/file_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "extract/bmp_file.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

// Threads that make files at once. Into a folder of its own each file is made once, and four
// gain over two; beside files already there each is made and then renamed in the one folder,
// and past two the threads mostly wait for the folder (measured: two take 0.6 of four's time).
constexpr size_t maxThreadsIntoNewFolder = 4;
constexpr size_t maxThreadsBesideOthers = 2;
constexpr size_t filesPerThread = 200;

// A file written under a temporary name beside its target, until it is renamed over it.
struct Pending {
    std::string temporary, target;  // `temporary` empty while nothing was made
};

// Writes `bytes` into the open `file` at `path` and closes it; false when that fails, with
// `*error` the system's error code and the file removed again.
bool fill(PlatformFile* file, const std::string& path, const std::string& bytes,
          unsigned long* error) {
    bool ok = fileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    *error = ok ? 0 : fileLastError();
    if (!fileClose(file) && ok) {
        ok = false;
        *error = fileLastError();
    }
    if (!ok) fileRemove(path.c_str());
    return ok;
}

// Writes `bytes` beside `target` under a new temporary name, not yet brought to the disk
// (folderSync brings them all at once); false when it cannot, with `*error` the system's error
// code and nothing left behind.
bool writeTemporary(const std::string& target, const std::string& bytes, std::string& temporary,
                    unsigned long* error) {
    std::string path(target.size() + temporaryPathExtra, '\0');
    bool outOfMemory = false;
    PlatformFile* file =
        fileCreateTemporary(target.c_str(), &path[0], path.size(), false, &outOfMemory);
    path.resize(std::strlen(path.c_str()));
    if (!file) {
        *error = fileLastError();
        if (outOfMemory) fileRemove(path.c_str());
        return false;
    }
    if (!fill(file, path, bytes, error)) return false;
    temporary = std::move(path);
    return true;
}

// Writes `bytes` as the new file `path` in a folder of the extraction's own, not yet brought to
// the disk; false when it cannot, with `*error` the system's error code and nothing left behind.
bool writeNew(const std::string& path, const std::string& bytes, unsigned long* error) {
    PlatformFile* file = fileCreateNew(path.c_str());
    if (!file) {
        *error = fileLastError();
        return false;
    }
    return fill(file, path, bytes, error);
}

// Removes the temporary files from `from` on; those before were renamed already.
void removeTemporaries(std::vector<Pending>& pending, size_t from = 0) {
    for (size_t i = from; i < pending.size(); ++i) {
        if (!pending[i].temporary.empty()) fileRemove(pending[i].temporary.c_str());
        pending[i].temporary.clear();
    }
}

// The files of one extraction, written by a few threads at once: making files is most of an
// extraction's time, and the system makes them side by side. Each thread takes the next file
// not yet taken; the first failure stops them all.
struct Writing {
    const std::string& prefix;
    std::vector<OutputFile>& outputs;
    std::vector<Pending>& pending;  // one for each output, filled by the thread that wrote it
    bool intoNewFolder;             // each output's target is a name in a new folder of our own
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex failure{};
    std::string error{}, errorPath{};  // the first failure's
};

void stop(Writing& w, const std::string& error, const std::string& path) {
    std::lock_guard<std::mutex> lock(w.failure);
    if (w.stopped) return;
    w.error = error;
    w.errorPath = path;
    w.stopped = true;
}

const char heldText[] = N_("cannot be replaced (a folder or a read-only file holds the name)");

// One thread's part: each file to a temporary name beside its target; a name held by a folder
// or a read-only file, or a file that cannot be written, stops everything.
void writeSome(Writing& w) {
    std::string picture;
    try {
        for (size_t i; !w.stopped && (i = w.next++) < w.outputs.size();) {
            const OutputFile& output = w.outputs[i];
            if (output.picture) monoBmpFile(*output.picture, picture);
            const std::string& bytes = output.picture ? picture : output.bytes;
            Pending& written = w.pending[i];
            written.target = output.target;
            unsigned long error = 0;
            if (output.target.size() + 1 > maxPathBytes) {
                stop(w, tr("cannot be written"), output.target);
            } else if (w.intoNewFolder) {
                if (writeNew(output.target, bytes, &error)) {
                    written.temporary = output.target;
                } else {
                    stop(w, withReason(tr("cannot be written"), error), output.target);
                }
            } else if (!fileMayBeReplaced(output.target.c_str())) {
                stop(w, tr(heldText), output.target);
            } else if (!writeTemporary(output.target, bytes, written.temporary, &error)) {
                stop(w, withReason(tr("cannot be written"), error), output.target);
            }
        }
    } catch (const std::bad_alloc&) {
        stop(w, tr("memory ran out; nothing was written"), w.prefix);
    }
}

// Runs writeSome on a few threads at once until every output is written or one failed.
void writeAllThreads(Writing& w) {
    // A thread more for every filesPerThread files: starting one costs more than a few files.
    const size_t threads =
        std::min<size_t>({w.intoNewFolder ? maxThreadsIntoNewFolder : maxThreadsBesideOthers,
                          machineCores(), 1 + w.outputs.size() / filesPerThread});
    runOnThreads(threads, [&w] { writeSome(w); });
}

// A folder that is not there yet is made whole beside its name, under a temporary name, and
// renamed to it once every file in it is on the disk: a run cut short leaves no folder or the
// complete one, and no file takes a rename of its own. False with `result` saying why; nothing
// is left behind.
bool writeNewFolder(const std::string& folder, const std::string& prefix,
                    std::vector<OutputFile>& outputs, std::vector<Pending>& pending,
                    FileSetProblem& result) {
    const PathSplit split = splitLastName(folder);
    if (!split.folder.empty() && !folderCreate(split.folder.c_str())) {
        result.error = withReason(tr("the folder cannot be made"), fileLastError());
        result.errorPath = split.folder;
        return false;
    }
    folderRemoveLeftovers(split.folder.c_str());
    const std::string target = split.folder + split.name;
    std::string made(target.size() + temporaryPathExtra, '\0');
    if (!folderCreateTemporary(target.c_str(), &made[0], made.size())) {
        result.error = withReason(tr("the folder cannot be made"), fileLastError());
        result.errorPath = folder;
        return false;
    }
    made.resize(std::strlen(made.c_str()));
    // The files go to the same names in the folder being made.
    for (OutputFile& output : outputs) {
        output.target = made + pathSeparator + output.target.substr(prefix.size());
    }
    pending.resize(outputs.size());
    Writing w{prefix, outputs, pending, true};
    try {
        writeAllThreads(w);
    } catch (const std::bad_alloc&) {
        for (Pending& p : pending) p.temporary.clear();
        folderRemoveWritten(made.c_str());
        throw;
    }
    const bool written = !w.stopped && folderSync(made.c_str());
    const unsigned long error = written ? 0 : fileLastError();
    if (written && folderRename(made.c_str(), target.c_str())) {
        for (Pending& p : pending) p.temporary.clear();
        return true;
    }
    // What the folder holds is ours alone: it goes whole.
    for (Pending& p : pending) p.temporary.clear();
    if (w.stopped) {
        // Named by where the file was to go, not by the folder being made.
        const bool inMade = w.errorPath.compare(0, made.size() + 1, made + pathSeparator) == 0;
        result.error = w.error;
        result.errorPath = inMade ? prefix + w.errorPath.substr(made.size() + 1) : folder;
    } else {
        result.error = written ? withReason(tr("the folder cannot be made"), fileLastError())
                               : withReason(tr("cannot be written to the disk"), error);
        result.errorPath = folder;
    }
    folderRemoveWritten(made.c_str());
    return false;
}

// Writes every output to a temporary file, then, once everything is on the disk, renames each
// over its name: a run cut short leaves at each name the old file or the new one. Until the
// first rename, a failure removes everything written; after it, what was renamed stays.
bool writeEach(const std::string& folder, const std::string& prefix,
               std::vector<OutputFile>& outputs, std::vector<Pending>& pending,
               FileSetProblem& result) {
    if (!folder.empty() && pathFree(folder.c_str())) {
        return writeNewFolder(folder, prefix, outputs, pending, result);
    }
    if (!folder.empty() && !folderCreate(folder.c_str())) {
        result.error = withReason(tr("the folder cannot be made"), fileLastError());
        result.errorPath = folder;
        return false;
    }
    folderRemoveLeftovers(folder.c_str());
    pending.resize(outputs.size());
    Writing w{prefix, outputs, pending, false};
    writeAllThreads(w);
    if (w.stopped) {
        removeTemporaries(pending);
        result.error = w.error;
        result.errorPath = w.errorPath;
        return false;
    }
    const std::string synced = folder.empty() ? "." : folder;
    if (!folderSync(synced.c_str())) {
        result.error = withReason(tr("cannot be written to the disk"), fileLastError());
        removeTemporaries(pending);
        result.errorPath = synced;
        return false;
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (fileReplace(pending[i].temporary.c_str(), pending[i].target.c_str())) {
            pending[i].temporary.clear();
            continue;
        }
        // What was renamed is complete, and stays; only the temporary files go.
        const unsigned long error = fileLastError();
        removeTemporaries(pending, i);
        result.error = error != 0 ? withReason(tr("cannot be replaced"), error) : tr(heldText);
        if (i > 0) result.error += tr("; the files before it were written");
        result.errorPath = pending[i].target;
        return false;
    }
    return true;
}

}  // namespace

// writeEach, with everything it wrote removed again when memory runs out half-way.
bool writeFileSet(const std::string& folder, const std::string& prefix,
                  std::vector<OutputFile>& outputs, FileSetProblem& problem) {
    std::vector<Pending> pending;
    try {
        return writeEach(folder, prefix, outputs, pending, problem);
    } catch (const std::bad_alloc&) {
        removeTemporaries(pending);
        throw;
    }
}
