// The route file's reference says what the program does: every check code in both the document
// and the manual page, and the example of check's output what check prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "check/findings.h"
#include "cp932/characters.h"
#include "tests/cli_run.h"
#include "tests/support.h"

namespace {

// The documents are read from the source tree, whatever folder the test runs in.
const std::string sourceDir = STAVORA_SOURCE_DIR;

// The search goes on one byte after each match, so overlapping matches count too: "aa" is in "aaa"
// twice.
size_t occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(Docs, EveryCheckCodeIsInTheReferenceAndTheManualPageWithItsSeverity) {
    const std::string reference = readFile(sourceDir + "/docs/route-files.md");
    const std::string page = readFile(sourceDir + "/packaging/stavora-tdf.5.in");
    for (size_t i = 0; i < findingKindCount; ++i) {
        const FindingKind& kind = findingKinds[i];
        const std::string severity = severityName(kind.severity);
        // Exactly one row must match in name and severity together: a missing code or another
        // severity gives 0, a row written twice gives 2.
        EXPECT_EQ(occurrences(reference, "| `" + std::string(kind.name) + "` | " + severity + " |"),
                  1u)
            << kind.name << " in docs/route-files.md";
        EXPECT_EQ(occurrences(page, ".BR " + std::string(kind.name) + " \" (" + severity + ")\""),
                  1u)
            << kind.name << " in stavora-tdf.5.in";
    }
}

// Changes the first match and leaves later ones. If there is none, the failure is recorded and the
// text goes back unchanged, as a function with a result cannot use ASSERT.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in the sample";
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The three mistakes the reference names, made in the sample: check prints the example.
TEST(Docs, TheCheckExampleIsWhatCheckPrintsOnTheSample) {
    const std::string reference = readFile(sourceDir + "/docs/route-files.md");
    const std::string command = "$ stavora check minato.tdf\n";
    const size_t start = reference.find(command);
    ASSERT_NE(start, std::string::npos);
    const size_t end = reference.find("```", start);
    // The example is what stands between the command's line and the closing fence, without either.
    const std::string example =
        reference.substr(start + command.size(), end - start - command.size());

    TempFolder folder;
    const std::string path = copySample(folder);
    std::string route = readFile(path);
    route = replacedOnce(route, cp932("駅0003=岬"), cp932("駅3=岬"));
    // The line break in front ties the match to the start of a line, so that the digits are not
    // found in the middle of another one.
    route = replacedOnce(route, cp932("\r\n07=07 17"), cp932("\r\n7=07 17"));
    route = replacedOnce(route, cp932("08=08(快速)"), cp932("08=08（快速）"));
    folder.write("minato.tdf", route);
    // The reference shows the English messages.
    setenv("LC_ALL", "C", 1);
    const Outcome outcome = run("check minato.tdf", folder.path);
    // Removed before the assertions, so that later tests in this process do not run with it.
    unsetenv("LC_ALL");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out, example);
}

}  // namespace
