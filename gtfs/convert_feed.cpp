#include "gtfs/convert_feed.h"

#include <new>

#include "extract/faithful_text.h"
#include "extract/file_names.h"
#include "extract/file_set.h"
#include "gtfs/feed_source.h"
#include "gtfs/route_pictures.h"
#include "gtfs/route_text.h"
#include "gtfs/routes.h"
#include "log/language.h"
#include "platform/paths.h"

namespace {

FeedOutcome convertOrThrow(const std::string& feedPath, const FeedChoice& choice,
                           const std::string& folder, FeedResult& result) {
    FeedSource source;
    std::string openError;
    if (!feedOpen(feedPath, source, openError)) {
        result.error = {feedPath, 0, 0, openError};
        return FeedOutcome::malformed;
    }
    Feed feed;
    if (!readFeed(source, choice, feed, result.error, result.warnings)) {
        return FeedOutcome::malformed;
    }
    std::vector<LineRoute> routes;
    formRoutes(feed, feedPath, routes, result.warnings);
    feed = Feed();  // the rows are in the routes now

    const std::string prefix = folderPrefix(folder);
    std::vector<OutputFile> outputs;
    FaithfulText memo;
    for (size_t r = 0; r < routes.size(); ++r) {
        const std::string path =
            prefix + systemFileName(routeFileName(r + 1, routes.size(), routes[r].name, memo));
        outputs.push_back({path, routeFileText(routes[r], r + 1, path, result.warnings), nullptr});
        result.routeFiles.push_back(path);
        for (RoutePicture& picture : routePictures(routes[r], r + 1)) {
            outputs.push_back({prefix + picture.fileName, std::move(picture.bytes), nullptr});
        }
    }
    if (outputs.empty()) {
        result.warnings.push_back(
            {feedPath, 0, 0,
             tr(choice.date >= 0 ? "no route of the feed has trips on that day: no route file is "
                                   "written"
                                 : "no route of the feed has trips: no route file is written")});
        return FeedOutcome::writtenWithLosses;
    }
    FileSetProblem problem;
    if (!writeFileSet(folder, prefix, outputs, problem)) {
        result.routeFiles.clear();
        result.writeError = problem.error;
        result.writePath = problem.errorPath;
        return FeedOutcome::notWritten;
    }
    return result.warnings.empty() ? FeedOutcome::written : FeedOutcome::writtenWithLosses;
}

}  // namespace

FeedOutcome convertFeed(const std::string& feedPath, const FeedChoice& choice,
                        const std::string& folder, FeedResult& result) {
    result = FeedResult();
    try {
        return convertOrThrow(feedPath, choice, folder, result);
    } catch (const std::bad_alloc&) {
        result = FeedResult();
        result.writeError = tr("memory ran out; nothing was written");
        result.writePath = feedPath;
        return FeedOutcome::notWritten;
    }
}
