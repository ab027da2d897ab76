/*
 * Parses a database into a tree, forms the text and pictures of each route in memory, and hands
 * the whole set to the file writer in one call. Warnings gather in the result on the way, first
 * those about the container, then each route's own. A database that fails to parse, holds no route
 * or exhausts memory while routes are being formed therefore ends the run before that call.
 */
#include "extract/extract.h"

#include <algorithm>
#include <new>

#include "cp932/characters.h"
#include "extract/file_names.h"
#include "extract/file_set.h"
#include "extract/route_file.h"
#include "log/language.h"
#include "pdb/database_tree.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// Expects `result` freshly reset, since it only appends to the lists, and lets std::bad_alloc pass
// to the caller.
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
             tr("the database holds no route, and the converter writes no database without one: "
                "no route file is written")});
        // Counts as written with losses although `routeFiles` stays empty, and the folder is not
        // touched.
        return ExtractOutcome::writtenWithLosses;
    }
    // Only a warning: the loop below still forms all the routes, those past the limit included.
    if (count > registryCapacity) {
        result.warnings.push_back(
            {databasePath, 0,
             fillMessage(tr("the database holds {1} routes, and the converter "
                            "takes the first {2} only"),
                         {std::to_string(count), std::to_string(registryCapacity)})});
    }

    const std::string prefix = folderPrefix(folder);
    std::vector<OutputFile> outputs;
    // Sized once and never resized, because `outputs` keeps pointers to the pictures inside these
    // elements until the set is written.
    std::vector<RouteFileText> routeFiles(count);
    FaithfulText memo;
    for (size_t r = 0; r < count; ++r) {
        RouteFileText& routeFile = routeFiles[r];
        // The total sets the number's width: the first of 12 routes gets "0001", the first of
        // 10000 gets "00001".
        const std::string stem = routeFileStem(
            r + 1, count, std::string(tree.routes[r].name.data, tree.routes[r].name.length), memo);
        formRouteFile(tree.routes[r], stem, memo, routeFile);
        const std::string path = prefix + systemFileName(stem + ".tdf");
        std::stable_sort(
            routeFile.losses.begin(), routeFile.losses.end(),
            [](const RouteFileLoss& a, const RouteFileLoss& b) { return a.line < b.line; });
        for (const RouteFileLoss& loss : routeFile.losses) {
            result.warnings.push_back({path, loss.line, loss.text});
        }
        result.routeFiles.push_back(path);
        outputs.push_back({path, std::move(routeFile.text), nullptr});
        for (const NamedPicture& picture : routeFile.pictures) {
            outputs.push_back(
                {prefix + systemFileName(picture.fileName), std::string(), &picture.picture});
        }
    }
    return writeRouteFileSet<ExtractOutcome>(folder, prefix, outputs, !result.warnings.empty(),
                                             result.routeFiles, result.error, result.errorPath);
}

}  // namespace

ExtractOutcome extractDatabase(const uint8_t* data, size_t size, const std::string& databasePath,
                               const std::string& folder, ExtractResult& result) {
    result = ExtractResult();
    try {
        return extractOrThrow(data, size, databasePath, folder, result);
    } catch (const std::bad_alloc&) {
        // Drops the warnings and route file names gathered before memory ran out, so that the
        // result lists no file as written.
        result = ExtractResult();
        result.error = tr("memory ran out; nothing was written");
        result.errorPath = databasePath;
        return ExtractOutcome::notWritten;
    }
}
