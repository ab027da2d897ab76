/*
 * Finds the route files and pictures in an output folder that the present run did not write, and
 * turns them into notes. The run's own names are first made into a sorted list of keys, which the
 * folder's names are then looked up in, so both sides must go through the same folding of case.
 * Pictures are counted against the route file whose stem they carry, and those without one share a
 * single note at the end. The folder is listed, while the files in it are neither opened nor
 * changed.
 */
#include "gtfs/earlier_files.h"

#include <algorithm>
#include <cstdint>

#include "cp932/characters.h"
#include "log/language.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

bool endsWithIgnoringCase(const std::string& name, const char* end) {
    const size_t length = std::char_traits<char>::length(end);
    // The length is compared first, so that the subtraction below cannot wrap for a name shorter
    // than the ending.
    return name.size() >= length &&
           sameNameIgnoringCase(name.data() + name.size() - length, length, end, length);
}

// Whether `name` is one a route-file-writing command gives: four digits or more, then "-" or the
// end of the stem, and ".tdf" or ".bmp".
bool writersName(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // "0012.tdf" and "0012-3.bmp" pass with four digits; "123.tdf" has too few, and a name of
    // digits alone has no byte at `digits` to look at.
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

}  // namespace

std::vector<std::string> writtenNames(const std::string& prefix,
                                      const std::vector<OutputFile>& outputs) {
    std::vector<std::string> written;
    for (const OutputFile& file : outputs) {
        // The prefix is cut by its length without being compared, so each target must start with
        // it; substr throws for a target shorter than that.
        written.push_back(nameKey(file.target.substr(prefix.size())));
    }
    // Sorted after the folding, because earlierFiles does a binary search with folded keys.
    std::sort(written.begin(), written.end());
    return written;
}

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
    // Sorting makes the order of the notes independent of the order in which the folder is listed.
    std::sort(routeFiles.begin(), routeFiles.end());
    std::sort(pictures.begin(), pictures.end());
    // Each picture goes with the route file of the longest stem it starts with.
    std::vector<std::string> stems;
    for (const std::string& routeFile : routeFiles) {
        // The four characters of ".tdf" give way to "-", so that "0012.tdf" claims "0012-1.bmp"
        // but not "00123.bmp".
        stems.push_back(nameKey(routeFile.substr(0, routeFile.size() - 4) + "-"));
    }
    std::vector<size_t> picturesOf(routeFiles.size(), 0);
    std::vector<std::string> others;
    for (const std::string& picture : pictures) {
        const std::string key = nameKey(picture);
        size_t owner = SIZE_MAX, longest = 0;
        for (size_t r = 0; r < stems.size(); ++r) {
            // With "0012.tdf" and "0012-3.tdf" both there, "0012-3-1.bmp" starts with "0012-" and
            // with "0012-3-"; the longer stem takes it, so it is counted once.
            if (stems[r].size() > longest && key.compare(0, stems[r].size(), stems[r]) == 0) {
                owner = r;
                longest = stems[r].size();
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
        // An empty folder name means the current folder, which the note shows as ".".
        notes.push_back({folder.empty() ? std::string(".") : folder, 0, 0,
                         fillMessage(tr("pictures of an earlier run, left as they were: this run "
                                        "did not write them: {1}"),
                                     {list})});
    }
    return notes;
}
