/*
 * Turns a transit feed into route files and reports which of its editions a run would write. A
 * conversion reads the feed, lets formRoutes hand over each route to be made into text and
 * pictures in memory, then joins the results in route order and writes them as one set. Because
 * the disk is touched only at that last step, stopping through the progress callback or failing to
 * read leaves the folder as it was. The threads share the result and the per-route lists, each
 * route keeping to its own index.
 */
#include "gtfs/convert_feed.h"

#include <atomic>
#include <new>

#include "extract/faithful_text.h"
#include "extract/file_names.h"
#include "extract/file_set.h"
#include "gtfs/earlier_files.h"
#include "gtfs/feed_source.h"
#include "gtfs/route_pictures.h"
#include "gtfs/route_text.h"
#include "gtfs/routes.h"
#include "gtfs/service_days.h"
#include "log/language.h"
#include "platform/paths.h"

namespace {

// Thrown from a route's thread when the caller stops the run; nothing has been written then.
struct RunCancelled {};

FeedOutcome convertOrThrow(const std::string& feedPath, const FeedChoice& choice,
                           const std::string& folder, FeedResult& result,
                           const RouteProgress& progress) {
    FeedSource source;
    if (!openFeed(feedPath, source, result.error)) return FeedOutcome::malformed;
    Feed feed;
    if (!readFeed(source, choice, feed, result.error, result.warnings)) {
        return FeedOutcome::malformed;
    }
    // Each route made into its text and pictures as soon as it is formed, on the thread that
    // formed it, and let go: the files, and what each tells, in the order of the routes.
    const std::string prefix = folderPrefix(folder);
    std::vector<std::vector<OutputFile>> filesOf;
    std::vector<std::vector<FeedProblem>> told;
    std::atomic<size_t> done{0};
    // Must run before the first call of made: it gives the three lists their final size, so made
    // can fill its own slot without a lock and no later growth moves the slots. A feed of 3 routes
    // gets slots 0 to 2.
    const auto counted = [&](size_t count) {
        if (progress && !progress(0, count)) throw RunCancelled();
        result.routeFiles.resize(count);
        filesOf.resize(count);
        told.resize(count);
    };
    const auto made = [&](size_t r, LineRoute& route) {
        // One memo for each route, since the checks that use it take it by a reference they may
        // change and routes are made on several threads.
        FaithfulText memo;
        std::string& path = result.routeFiles[r];
        const std::string stem = routeFileStem(r + 1, filesOf.size(), route.name, memo);
        path = prefix + systemFileName(stem + ".tdf");
        filesOf[r].push_back({path, routeFileText(route, stem, path, told[r]), nullptr});
        for (RoutePicture& picture : routePictures(route, stem)) {
            filesOf[r].push_back(
                {prefix + systemFileName(picture.fileName), std::move(picture.bytes), nullptr});
        }
        // The count is atomic because threads finish in no fixed order, so a caller may be told 3
        // of 5 before 2 of 5.
        if (progress && !progress(++done, filesOf.size())) throw RunCancelled();
    };
    result.notes = editionNotes(feed.editions, feed.edition, choice, feedPath);
    if (!feed.namesInLanguage) {
        result.notes.push_back({feedPath, 0, 0,
                                fillMessage(tr("the feed has no names in \"{1}\": the route "
                                               "files carry its own names"),
                                            {choice.language})});
    }
    formRoutes(feed, feedPath, result.warnings, counted, made);
    feed = Feed();  // the rows are in the files now: let them go before the files are written

    std::vector<OutputFile> outputs;
    for (size_t r = 0; r < filesOf.size(); ++r) {
        for (OutputFile& file : filesOf[r]) outputs.push_back(std::move(file));
        // Joined only now, one route after another, so the order of the warnings doesn't depend on
        // which thread finished first. It must come before the writing, whose outcome depends on
        // whether any warning exists; notes don't count.
        result.warnings.insert(result.warnings.end(), told[r].begin(), told[r].end());
    }
    if (outputs.empty()) {
        result.warnings.push_back(
            {feedPath, 0, 0,
             choice.date >= 0
                 ? tr("no route of the feed has trips on that day: no route file is written")
                 : tr("no route of the feed has trips: no route file is written")});
        return FeedOutcome::writtenWithLosses;
    }
    // Taken before the writing, which receives the outputs by a reference it may change.
    const std::vector<std::string> written = writtenNames(prefix, outputs);
    const FeedOutcome outcome =
        writeRouteFileSet<FeedOutcome>(folder, prefix, outputs, !result.warnings.empty(),
                                       result.routeFiles, result.writeError, result.writePath);
    if (outcome != FeedOutcome::notWritten) result.earlier = earlierFiles(folder, prefix, written);
    return outcome;
}

}  // namespace

FeedOutcome convertFeed(const std::string& feedPath, const FeedChoice& choice,
                        const std::string& folder, FeedResult& result,
                        const RouteProgress& progress) {
    result = FeedResult();
    try {
        return convertOrThrow(feedPath, choice, folder, result, progress);
    } catch (const RunCancelled&) {
        result = FeedResult();
        return FeedOutcome::cancelled;
    } catch (const std::bad_alloc&) {
        // The reset drops a half-filled result and frees its memory before the message needs some.
        result = FeedResult();
        result.writeError = tr("memory ran out; nothing was written");
        result.writePath = feedPath;
        return FeedOutcome::notWritten;
    }
}

bool feedEditions(const std::string& feedPath, int32_t today, std::vector<FeedEdition>& editions,
                  uint32_t& written, FeedProblem& error) {
    FeedSource source;
    if (!openFeed(feedPath, source, error)) return false;
    Feed feed;
    if (!readFeedEditions(source, feed, error)) return false;
    FeedChoice choice;
    choice.today = today;
    std::vector<FeedProblem> unused;
    editions = feed.editions;
    // Only today is set in the choice, and the notes of the choosing are dropped. Both outputs
    // stay untouched when reading fails.
    written = chooseEdition(editions, choice, feedPath, unused);
    return true;
}
