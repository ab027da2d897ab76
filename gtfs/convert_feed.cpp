#include "gtfs/convert_feed.h"

#include <algorithm>
#include <new>

#include "cp932/characters.h"
#include "extract/faithful_text.h"
#include "extract/file_names.h"
#include "extract/file_set.h"
#include "gtfs/feed_source.h"
#include "gtfs/route_pictures.h"
#include "gtfs/route_text.h"
#include "gtfs/routes.h"
#include "gtfs/service_days.h"
#include "log/language.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

bool endsWithIgnoringCase(const std::string& name, const char* end) {
    const size_t length = std::char_traits<char>::length(end);
    return name.size() >= length &&
           sameNameIgnoringCase(name.data() + name.size() - length, length, end, length);
}

// Whether `name` is one a route-file-writing command gives: four digits or more, then "-" or the
// end of the stem, and ".tdf" or ".bmp".
bool writersName(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits < 4 || digits == name.size() || (name[digits] != '-' && name[digits] != '.')) {
        return false;
    }
    return endsWithIgnoringCase(name, ".tdf") || endsWithIgnoringCase(name, ".bmp");
}

// A file name as the messages show it: UTF-8.
std::string shownName(const std::string& systemName) {
    return commandLineIsCp932 ? utf8Text<std::string>(systemName.data(), systemName.size())
                              : systemName;
}

// A file name as the folder's file system compares it: on Windows ignoring the case of ASCII
// letters.
std::string nameKey(const std::string& name) {
    return commandLineIsCp932 ? foldedName(name.data(), name.size()) : name;
}

// The names of `outputs` in their folder, as nameKey gives them, sorted.
std::vector<std::string> writtenNames(const std::string& prefix,
                                      const std::vector<OutputFile>& outputs) {
    std::vector<std::string> written;
    for (const OutputFile& file : outputs) {
        written.push_back(nameKey(file.target.substr(prefix.size())));
    }
    std::sort(written.begin(), written.end());
    return written;
}

// The route files and pictures in `folder` that an earlier run wrote and this one did not (not
// among `written`, writtenNames), each route file with the pictures named after it; the others
// together.
std::vector<FeedProblem> earlierFiles(const std::string& folder, const std::string& prefix,
                                      const std::vector<std::string>& written) {
    std::vector<std::string> routeFiles, pictures;
    for (const std::string& name : folderFileNames(folder.c_str())) {
        if (!writersName(name) ||
            std::binary_search(written.begin(), written.end(), nameKey(name))) {
            continue;
        }
        (endsWithIgnoringCase(name, ".tdf") ? routeFiles : pictures).push_back(name);
    }
    std::sort(routeFiles.begin(), routeFiles.end());
    std::sort(pictures.begin(), pictures.end());
    // Each picture goes with the route file of the longest stem it starts with.
    std::vector<size_t> picturesOf(routeFiles.size(), 0);
    std::vector<std::string> others;
    for (const std::string& picture : pictures) {
        size_t owner = SIZE_MAX, longest = 0;
        for (size_t r = 0; r < routeFiles.size(); ++r) {
            const std::string stem =
                nameKey(routeFiles[r].substr(0, routeFiles[r].size() - 4) + "-");
            if (stem.size() > longest && nameKey(picture).compare(0, stem.size(), stem) == 0) {
                owner = r;
                longest = stem.size();
            }
        }
        if (owner == SIZE_MAX) {
            others.push_back(shownName(picture));
        } else {
            ++picturesOf[owner];
        }
    }
    std::vector<FeedProblem> notes;
    for (size_t r = 0; r < routeFiles.size(); ++r) {
        notes.push_back(
            {prefix + routeFiles[r], 0, 0,
             picturesOf[r] == 0
                 ? std::string(tr("a route file of an earlier run, left as it was: this run did "
                                  "not write it"))
                 : fillMessage(tr("a route file of an earlier run, left as it was with the {1} "
                                  "pictures named after it: this run wrote none of them"),
                               {std::to_string(picturesOf[r])})});
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& name : others) list += (list.empty() ? "" : ", ") + name;
        notes.push_back({folder.empty() ? std::string(".") : folder, 0, 0,
                         fillMessage(tr("pictures of an earlier run, left as they were: this run "
                                        "did not write them: {1}"),
                                     {list})});
    }
    return notes;
}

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
    // Each route made into its text and pictures as soon as it is formed, on the thread that
    // formed it, and let go: the files, and what each tells, in the order of the routes.
    const std::string prefix = folderPrefix(folder);
    std::vector<std::vector<OutputFile>> filesOf;
    std::vector<std::vector<FeedProblem>> told;
    const auto counted = [&](size_t count) {
        result.routeFiles.resize(count);
        filesOf.resize(count);
        told.resize(count);
    };
    const auto made = [&](size_t r, LineRoute& route) {
        FaithfulText memo;
        std::string& path = result.routeFiles[r];
        const std::string stem = routeFileStem(r + 1, filesOf.size(), route.name, memo);
        path = prefix + systemFileName(stem + ".tdf");
        filesOf[r].push_back({path, routeFileText(route, stem, path, told[r]), nullptr});
        for (RoutePicture& picture : routePictures(route, stem)) {
            filesOf[r].push_back(
                {prefix + systemFileName(picture.fileName), std::move(picture.bytes), nullptr});
        }
    };
    result.notes = editionNotes(feed.editions, feed.edition, choice, feedPath);
    formRoutes(feed, feedPath, result.warnings, counted, made);
    feed = Feed();  // the rows are in the files now: let them go before the files are written

    std::vector<OutputFile> outputs;
    for (size_t r = 0; r < filesOf.size(); ++r) {
        for (OutputFile& file : filesOf[r]) outputs.push_back(std::move(file));
        result.warnings.insert(result.warnings.end(), told[r].begin(), told[r].end());
    }
    if (outputs.empty()) {
        result.warnings.push_back(
            {feedPath, 0, 0,
             tr(choice.date >= 0 ? "no route of the feed has trips on that day: no route file is "
                                   "written"
                                 : "no route of the feed has trips: no route file is written")});
        return FeedOutcome::writtenWithLosses;
    }
    const std::vector<std::string> written = writtenNames(prefix, outputs);
    const FeedOutcome outcome =
        writeRouteFileSet<FeedOutcome>(folder, prefix, outputs, !result.warnings.empty(),
                                       result.routeFiles, result.writeError, result.writePath);
    if (outcome != FeedOutcome::notWritten) result.earlier = earlierFiles(folder, prefix, written);
    return outcome;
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

bool feedEditions(const std::string& feedPath, int32_t today, std::vector<FeedEdition>& editions,
                  uint32_t& written, FeedProblem& error) {
    FeedSource source;
    std::string openError;
    if (!feedOpen(feedPath, source, openError)) {
        error = {feedPath, 0, 0, openError};
        return false;
    }
    Feed feed;
    if (!readFeedEditions(source, feed, error)) return false;
    FeedChoice choice;
    choice.today = today;
    std::vector<FeedProblem> unused;
    editions = feed.editions;
    written = chooseEdition(editions, choice, feedPath, unused);
    return true;
}
