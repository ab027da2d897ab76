// The command-line front end: converts route files into a database without a window, and shows
// what a database holds.
#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <memory>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/fix_file.h"
#include "check/formats.h"
#include "cli/arguments.h"
#include "cli/console_sink.h"
#include "cli/extract_command.h"
#include "cli/gtfs_command.h"
#include "cli/hollow_route.h"
#include "cli/picture_png.h"
#include "cli/standard_output.h"
#include "cp932/characters.h"
#include "export/pdb_writer.h"
#include "import/route_reader.h"
#include "log/file_problems.h"
#include "log/language.h"
#include "log/terminal_text.h"
#include "lsp/server.h"
#include "pdb/database_description.h"
#include "pdb/pdb_format.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

// N_ marks the text for translation but must leave a plain literal, since it initialises an array.
// The translation is looked up by tr each time the text is printed.
const char usageText[] =
    N_("usage: stavora convert [--out DIR] ROUTE.TDF...\n"
       "       stavora check [--format gnu|json|sarif] [--column-unit display|char|byte]\n"
       "                     [--fix [--unsafe]] ROUTE.TDF...\n"
       "       stavora dump [--pictures DIR] FILE.PDB\n"
       "       stavora extract [--out DIR] FILE.PDB\n"
       "       stavora gtfs [--route ID|NAME]... [--date YYYYMMDD] [--list-editions]\n"
       "                    [--language LANG] [--out DIR] FEED\n"
       "       stavora lsp\n"
       "       stavora --help | --version\n");

// Each command's paragraph of the help: `stavora --help` prints them all, `stavora CMD --help`
// its own.
const char convertHelp[] =
    N_("  convert [--out DIR] ROUTE.TDF...\n"
       "      Imports each route file in order, then exports every imported route into\n"
       "      DIR/StavoraDB.PDB (DIR defaults to the current folder; made when missing).\n"
       "      Each result row is printed as NAME<TAB>OPERATION<TAB>RESULT; notices go\n"
       "      to standard error, and so does a warning for each route that has no\n"
       "      station, each station without a timetable, and each file that gave\n"
       "      nothing but empty texts: FILE: warning: TEXT. Exit status 0 when\n"
       "      everything succeeded (also with notice rows and warnings), 1 when\n"
       "      anything failed, 141 when the reader of standard output went away (the\n"
       "      database is still written).\n");
// The option names and values in this text are typed by hand, not taken from the commands table or
// from the parsers of formats and units. A change to either has to be repeated here and in
// usageText.
const char checkHelp[] =
    N_("  check [--format gnu|json|sarif] [--column-unit display|char|byte]\n"
       "        [--fix [--unsafe]] ROUTE.TDF...\n"
       "      Reads each route file as convert would, registering nothing and writing\n"
       "      no file, and prints every finding at its place in the file: every row the\n"
       "      import would give, and the mistakes it would pass over without a word\n"
       "      (keys and sections never read, skipped lines, counts and minutes read as\n"
       "      something else, a file that is not Shift-JIS). The default form is the\n"
       "      compilers' one, which editors and CI jump to:\n"
       "        minato.tdf:7:1: warning: 駅3 is never read, as its number needs 4\n"
       "        digits; write 駅0003 [key-without-zeros]\n"
       "      --format json prints one JSON array, --format sarif a SARIF 2.1.0 log.\n"
       "      --column-unit counts columns in display columns (the default, as compilers\n"
       "      and Emacs count: a wide character 2, a tab to the next multiple of 8), in\n"
       "      characters (the default of JSON) or in bytes of UTF-8 (as Vim's %c counts).\n"
       "      SARIF counts UTF-16 code units.\n"
       "      --fix first writes into each file the fixes of its findings that are\n"
       "      certain (a key's zeros, full-width digits and brackets in hour lines, a\n"
       "      misspelt key or section name, a count to the entries written, an unmatched\n"
       "      quote): the file they make is read as before but for what they fix, and\n"
       "      has no finding the file lacked. It keeps the file's form (Shift-JIS, or\n"
       "      Unicode after its byte-order mark) and line ends, and says how many on\n"
       "      standard error; what it cannot fix is then shown. The other fixes are\n"
       "      suggestions, shown after their findings (\"suggestion\" in JSON, a\n"
       "      result's property in SARIF); --fix --unsafe writes them too.\n"
       "      Exit status 0 without findings, 1 with any.\n");
// That nothing is printed when a picture cannot be written rests on dump calling writePictures
// before it writes its text.
const char dumpHelp[] =
    N_("  dump [--pictures DIR] FILE.PDB\n"
       "      Prints the routes, stations, timetables and guides of a database.\n"
       "      With --pictures, also writes every picture that has pixels into DIR (made\n"
       "      when missing; files of the same name are replaced) as a PNG of the stored\n"
       "      width and height, black for a set bit: NNNN-route.png, NNNN-station.png\n"
       "      and NNNN-guide.png by record number. Each picture line names its file.\n"
       "      Empty pictures get no file. Exit status 1 when DIR or a picture cannot be\n"
       "      written (nothing is printed then) or a picture cannot be drawn.\n");
const char extractHelp[] =
    N_("  extract [--out DIR] FILE.PDB\n"
       "      Writes the route files and pictures that convert to the same database:\n"
       "      NNNN-NAME.tdf per route (NNNN its place, from 0001) and each picture as a\n"
       "      one-bit BMP, into DIR (made when missing; the current folder by default),\n"
       "      so that `stavora convert DIR/*.tdf` (sorted) writes it byte for byte. Each\n"
       "      route file written is printed. What a route file cannot say is named as\n"
       "      FILE:LINE: warning: TEXT, the closest file still written. Exit status 1\n"
       "      after a warning, and when the database is refused or a file cannot be\n"
       "      written (then nothing is written).\n");
// Status 2 has two sources here: a malformed feed, and a command line that gtfs refuses before it
// opens the feed.
const char gtfsHelp[] =
    N_("  gtfs [--route ID|NAME]... [--date YYYYMMDD] [--list-editions]\n"
       "       [--language LANG] [--out DIR] FEED\n"
       "      Turns a GTFS feed (a zip, or a folder of its .txt tables) into one route\n"
       "      file per route that has trips, NNNN-NAME.tdf, with its route map and\n"
       "      station maps as one-bit BMPs, into DIR (made when missing; the current\n"
       "      folder by default). Stations come in the order of the line; each station\n"
       "      gets a timetable per group of days (平日, 土曜, 休日, 土休日, ...: the days\n"
       "      its services run on, Japan's holidays included) and direction, its\n"
       "      departures in the hour lines, a note naming where a trip ends when most\n"
       "      end elsewhere. --route (repeatable) takes only the routes of that\n"
       "      route_id, route_short_name or route_long_name. Services valid one after\n"
       "      the other are editions, never merged: the one in force today is written\n"
       "      (the next one when none is; STAVORA_TODAY=YYYYMMDD sets today), named as\n"
       "      FEED: note: TEXT when there are others; --date takes the services running\n"
       "      that day; --list-editions prints the editions and writes nothing.\n"
       "      Stations, routes and headsigns are named in LANG (ja by default; en, ...)\n"
       "      where translations.txt gives names in it, else by the feed's own names,\n"
       "      a note saying so when --language asked for that language. Each\n"
       "      route file written is printed; what the files cannot hold is named as\n"
       "      FEED: warning: TEXT. Feeds are published by operators (look for \"GTFS\"\n"
       "      or \"GTFS-JP\" on their open-data pages).\n"
       "      Exit status 0 when nothing was lost, 1 after a warning or when a file\n"
       "      cannot be written, 2 for a malformed feed (FILE:LINE:COLUMN: error: TEXT;\n"
       "      nothing is written).\n");
const char lspHelp[] =
    N_("  lsp\n"
       "      Serves editors as a language server (LSP 3.17) on standard input and\n"
       "      output: the findings of check while the route file is typed, as the\n"
       "      editor's diagnostics, the text checked as it would be saved in Shift-JIS.\n"
       "      The editor starts it; it ends at the editor's exit or when standard input\n"
       "      closes. Exit status 0 after the editor's shutdown request, 1 otherwise.\n");
// The blank line at the end separates this from the first command's paragraph, as printHelp joins
// the parts without adding any space there.
const char programIntro[] =
    N_("Converts route files into the handheld's database and shows what a database holds.\n\n");
const char programHelp[] =
    N_("  --help       this text; COMMAND --help, the command's own\n"
       "  --version    the program's version\n");

// Returns the status so that callers can end with `return usage();`. The text goes to standard
// error, unlike the help that was asked for, which goes to standard output.
int usage() {
    writeError(tr(usageText));
    return 2;
}

// A command line refused: why, then the usage; exit status 2.
int refused(const char* command, const std::string& problem) {
    // The problem may quote words of the command line, so it is escaped for the terminal.
    writeError(std::string("stavora: ") + command + ": " + terminalText(problem) + "\n");
    return usage();
}

// When the path cannot be made absolute it is returned as given, so the caller still has a name to
// try and to show in a message.
std::string absolute(const char* path) {
    // Leaves room for a folder of maxPathBytes, the path itself and two bytes more, as for a
    // separator and the ending NUL.
    std::vector<char> buffer(maxPathBytes + std::strlen(path) + 2);
    if (!absolutePath(path, buffer.data(), buffer.size())) return path;
    return buffer.data();
}

// The current folder as an absolute path, without the "/." that making "." absolute leaves.
std::string currentFolder() {
    // On a system whose separator is "/", a current folder of /home/a arrives here as "/home/a/."
    // and leaves as "/home/a". The size is tested first because size() - 2 would wrap round on a
    // shorter string.
    std::string here = absolute(".");
    if (here.size() >= 2 &&
        here.compare(here.size() - 2, 2, std::string(1, pathSeparator) + ".") == 0) {
        here.resize(here.size() - 2);
    }
    // In the root folder "/." is cut down to nothing, and an empty string would no longer name the
    // root, so the separator is put back.
    return here.empty() ? std::string(1, pathSeparator) : here;
}

// Imports every file into the one shared registry, then exports once. A file that fails is counted
// in the exit status but stops neither the files after it nor the export.
int convert(const Arguments& args) {
    const std::string& outFolder = args.values[0];
    // A copy, because the loop below replaces each path with its absolute form.
    std::vector<std::string> routes = args.operands;
    if (routes.empty()) return refused("convert", tr("no route file is named"));

    ConsoleSink console;
    for (std::string& route : routes) {
        // The same absolute string goes to the import and into commandLinePaths, so that a row
        // naming this file can be recognised as a path already in the system's bytes.
        route = absolute(route.c_str());
        console.commandLinePaths.push_back(route);
    }
    std::string folder = outFolder.empty() ? currentFolder() : absolute(outFolder.c_str());
    // The database's path begins with the folder from the command line, or with the current
    // folder, so it needs the same treatment as the route files.
    console.commandLinePaths.push_back(folder + pathSeparator + pdbFileName);
    // A folder that cannot be made is left to the export, which reports it as its own row.
    if (!outFolder.empty()) folderCreate(folder.c_str());
    // Comes before the first import, so that the rows of every file reach the console.
    startConsoleSink(console);

    // The registry is shared state: what it held before would otherwise be exported along with
    // these routes.
    registryClear();
    bool ok = true;
    for (const std::string& route : routes) {
        // A failed import has to skip the lookup below, which takes the last stored route to be
        // this file's; after a failure that could be the route of an earlier file.
        if (!importRouteFile(route.c_str())) {
            ok = false;
            continue;
        }
        // The route just imported is the last one stored.
        const Route* imported = routeAt(registryCount() - 1);
        assert(imported != nullptr);
        // These warnings leave `ok` alone: a hollow route is still exported, and the exit status
        // can still be 0.
        for (const std::string& warning : hollowRouteWarnings(*imported)) {
            printFileWarning(console, route.c_str(), warning);
        }
    }
    // The export stands first in the && so that it runs even when an import failed. The other way
    // round, one bad file would keep the good ones out of the database.
    ok = exportDatabase(folder.c_str()) && ok;
    registryReleaseAll();
    // The sink is a member of the local `console`, so it is unset before this function returns and
    // `console` is destroyed.
    setReportSink(nullptr);
    return ok ? 0 : 1;
}

// Paths from the command line as the UTF-8 text that stavora prints.
std::string shownPath(const std::string& path) {
    // Only code page 932 bytes need converting; on other systems the path is passed through
    // unchanged. The result is not escaped, which terminalPath adds for messages.
    return commandLineIsCp932 ? utf8Text<std::string>(path.data(), path.size()) : path;
}

// A path as a message on the terminal shows it.
std::string terminalPath(const std::string& path) {
    return terminalText(shownPath(path));
}

// "stavora: FILE: PROBLEM" on standard error, `shown` as a terminal shows it already.
void tellFile(const std::string& shown, const std::string& problem) {
    writeError("stavora: " + shown + ": " + terminalText(problem) + "\n");
}

// Writes the listed pictures into `prefix`'s folder; false, with a message, at the first that
// cannot be written.
bool writePictures(const std::string& folder, const std::string& prefix,
                   const PictureListing& listing) {
    if (!folderCreate(folder.c_str())) {
        tellFile(terminalPath(folder),
                 withReason(tr("the folder cannot be made"), fileLastError()));
        return false;
    }
    folderRemoveLeftovers(folder.c_str());
    // Stops at the first failure. Pictures written before it stay in the folder, as nothing here
    // removes them.
    for (const StoredPicture& picture : listing.pictures) {
        const std::string path = prefix + pictureFileName(picture);
        // Stays 0 when the picture could not be encoded or memory ran out; only a failed file
        // write puts the system's error here.
        unsigned long error = 0;
        if (!writePicturePng(picture, path.c_str(), &error)) {
            tellFile(terminalPath(path), withReason(tr("cannot be written"), error));
            return false;
        }
    }
    return true;
}

// Builds the whole description in memory, writes the pictures if they were asked for, and prints
// last, so a failure on the way leaves standard output empty.
int dump(const Arguments& args) {
    if (args.operands.size() != 1) return refused("dump", tr("one database file is expected"));
    const char* file = args.operands[0].c_str();
    // From here on a null pointer means that no pictures were asked for; it decides the prefix,
    // the listing and the writing below.
    const char* pictureFolder = args.given[0] ? args.values[0].c_str() : nullptr;
    WholeFile bytes;
    ReadProblem problem;
    if (!fileReadWhole(file, databaseCap, WholeFileSource::streamsToo, bytes, problem)) {
        tellFile(terminalPath(file), readProblemText(problem));
        return 1;
    }
    // Passes the buffer to zeroFree on every return below, the failing ones included.
    const std::unique_ptr<unsigned char, void (*)(void*)> held(bytes.bytes, zeroFree);
    std::string text, error;
    PictureListing listing;
    const std::string prefix = pictureFolder ? folderPrefix(pictureFolder) : std::string();
    // Set before describeDatabase, which writes the picture lines. It is the prefix in its
    // printable form, while writePictures uses the raw prefix to open the files.
    listing.shownFolder = terminalPath(prefix);
    if (!describeDatabase(bytes.bytes, bytes.size, text, error,
                          pictureFolder ? &listing : nullptr)) {
        tellFile(terminalPath(file), error);
        return 1;
    }
    // The lines name the files, so nothing is printed unless they were all written.
    if (pictureFolder && !writePictures(pictureFolder, prefix, listing)) return 1;
    writeOutput(text);
    return 0;
}

// `check --fix`: the fixes within `reach` written into the file before it is checked.
void fixFile(const std::string& path, const std::string& shown, FixReach reach) {
    std::string problem;
    // The count and the problem are looked at separately, so one call can give both messages.
    // Neither stops the command: the caller goes on to check the file as it then stands.
    const size_t fixed = fixRouteFile(path.c_str(), shown, problem, reach);
    if (fixed > 0)
        tellFile(terminalPath(shown),
                 fillMessage(tr("{1} fixes written"), {std::to_string(fixed)}));
    if (!problem.empty()) tellFile(terminalPath(shown), problem);
}

// Settles all options before touching a file, so a refused command line changes nothing even with
// --fix. The numbers in `given` and `values` are places in this command's row of the commands
// table: 0 --format, 1 --column-unit, 2 --fix, 3 --unsafe.
int check(const Arguments& args) {
    FindingFormat format = FindingFormat::gnu;
    if (args.given[0] && !findingFormatNamed(args.values[0].c_str(), format)) {
        return refused("check", fillMessage(tr("--format takes gnu, json or sarif, not {1}"),
                                            {args.values[0]}));
    }
    // Has to follow the reading of --format, since the default unit depends on the format.
    ColumnUnit unit = defaultColumnUnit(format);
    // UTF-16 code units are SARIF's, which takes no other.
    if (args.given[1] && (!columnUnitNamed(args.values[1], unit) || unit == ColumnUnit::utf16)) {
        return refused("check",
                       fillMessage(tr("--column-unit takes display, char or byte, not {1}"),
                                   {args.values[1]}));
    }
    if (args.given[3] && !args.given[2]) return refused("check", tr("--unsafe goes with --fix"));
    // Without --fix the value is not used; --unsafe alone was refused just above.
    const FixReach reach = args.given[3] ? FixReach::suggestions : FixReach::certain;
    const std::vector<std::string>& routes = args.operands;
    if (routes.empty()) return refused("check", tr("no route file is named"));
    std::vector<FileFindings> files;
    // One object for the whole command line, handed to the check of each file in turn.
    CheckRun checkRun;
    bool any = false;
    for (const std::string& route : routes) {
        // Read from its full path, as convert reads it, so that its pictures are found alike.
        const std::string path = absolute(route.c_str());
        // Fixing comes first, so the check reads the file from disk with the fixes in it and shows
        // only what is left.
        if (args.given[2]) fixFile(path, shownPath(route), reach);
        files.push_back(checkRouteFile(path.c_str(), shownPath(route), checkRun));
        // Works on the entry just added, so it has to follow the push_back.
        noteSuggestions(path.c_str(), files.back());
        // Counts what is left after fixing: when --fix cleared up every finding of every file, the
        // exit status is 0.
        any = any || !files.back().findings.empty();
    }
    // All files are formatted together, because JSON is one array and SARIF one log for the whole
    // run; printing file by file would break both.
    const std::string text = formatFindings(format, files, STAVORA_VERSION, unit);
    writeOutput(text);
    return any ? 1 : 0;
}

int lsp(const Arguments& args) {
    // The command's row has no options, so readArguments has already refused any but --help;
    // operands are left for this test.
    if (!args.operands.empty()) return refused("lsp", "no file is expected");
    return runLanguageServerOnStandardStreams(STAVORA_VERSION);
}

int extract(const Arguments& args) {
    // readArguments puts no limit on the operands, so each command tests their number itself.
    if (args.operands.size() != 1) return refused("extract", tr("one database file is expected"));
    return extractCommand(args.operands[0], args.values[0]);
}

// Fills a FeedChoice from the options and hands it on. The places in the commands table are 0
// --route, 1 --date, 2 --out, 3 --list-editions and 4 --language.
int gtfs(const Arguments& args) {
    if (args.operands.size() != 1)
        return refused("gtfs", tr("one feed (a zip or a folder) is expected"));
    FeedChoice choice;
    // Takes `all`, not `values`, because --route may be repeated: `--route 1 --route 2` gives
    // both, in that order.
    choice.routes = args.all[0];
    // choice.date keeps its initial value when --date is absent.
    if (args.given[1] && !parseFeedDate(args.values[1], choice.date)) {
        return refused(
            "gtfs", fillMessage(tr("--date takes a day as YYYYMMDD, not {1}"), {args.values[1]}));
    }
    std::string problem;
    // Asked for on every run, even with --date. A day that cannot be settled is refused like a bad
    // option, with status 2.
    if (!feedToday(choice.today, problem)) return refused("gtfs", problem);
    // Empty when --language was not given.
    choice.language = args.values[4];
    // The listing takes only the feed and today's date, so --route, --date, --language and --out
    // have no effect on it.
    if (args.given[3]) return gtfsEditionsCommand(args.operands[0], choice.today);
    return gtfsCommand(args.operands[0], choice, args.values[2]);
}

// The commands, their options (in the order of Arguments::values) and their help.
const struct {
    // Compared with the whole first word, so abbreviations are not accepted.
    const char* name;
    // The order is a contract: each command reads its options by number from `values`, `given` and
    // `all`. An option added in the middle shifts the numbers of those after it, so add it at the
    // end or change the command's code as well.
    std::vector<CommandOption> options;
    // Kept untranslated; tr is applied when the help is printed.
    const char* help;
    // Called only with arguments that readArguments took and that do not ask for help. Its result
    // is the exit status before outputStatus.
    int (*run)(const Arguments&);
} commands[] = {
    {"convert", {{"--out"}}, convertHelp, convert},
    {"check",
     {{"--format"}, {"--column-unit"}, {"--fix", false, true}, {"--unsafe", false, true}},
     checkHelp,
     check},
    {"dump", {{"--pictures"}}, dumpHelp, dump},
    {"extract", {{"--out"}}, extractHelp, extract},
    {"gtfs",
     {{"--route", true}, {"--date"}, {"--out"}, {"--list-editions", false, true}, {"--language"}},
     gtfsHelp,
     gtfs},
    {"lsp", {}, lspHelp, lsp},
};

// The paragraphs follow the order of the commands table, so a new row brings its own help along;
// its usage line still has to be added to usageText.
void printHelp() {
    std::string text = std::string(tr(usageText)) + "\n" + tr(programIntro);
    for (const auto& command : commands) text += tr(command.help);
    writeOutput(text + tr(programHelp));
}

// Handles the two options of the program itself, then looks for the command by name and lets the
// table do the rest.
int run(int argc, char** argv) {
    if (argc < 2) return usage();
    // Taken only as the sole word: `stavora --help dump` matches no command and ends as an unknown
    // option, while `stavora dump --help` is handled in the loop below.
    if (std::strcmp(argv[1], "--help") == 0 && argc == 2) {
        printHelp();
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 && argc == 2) {
        // The version is joined on as a neighbouring literal, so STAVORA_VERSION must be a macro
        // holding a quoted string.
        writeOutput("stavora " STAVORA_VERSION "\n");
        return 0;
    }
    for (const auto& command : commands) {
        if (std::strcmp(argv[1], command.name) != 0) continue;
        Arguments args;
        // The words after the command's name; with argc 2 the range is empty, and the command
        // itself decides whether it can do without operands.
        if (!readArguments(std::vector<std::string>(argv + 2, argv + argc), command.options,
                           args)) {
            return refused(command.name, args.problem);
        }
        // Answered before the command runs, so `stavora dump --help` works without the file that
        // dump would ask for.
        if (args.help) {
            writeOutput(tr(command.help));
            return 0;
        }
        return command.run(args);
    }
    // No row matched. The first character only picks the word in the message: "--foo" is called an
    // option, "foo" a command, and so is an empty word.
    return refused(argv[1][0] == '-' ? tr("option") : tr("command"),
                   fillMessage(tr("unknown: {1}"), {argv[1]}));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Rows and notices are UTF-8 lines ending in LF on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
    // In the default text mode the C runtime would write each LF as CR LF.
    _setmode(_fileno(stderr), _O_BINARY);
#else
    // A reader that goes away must not end a conversion half-way: its writes fail instead, the
    // database is still written, and the exit status tells.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // outputStatus gets the command's own status and has the last word, so that output which could
    // not be delivered shows in the exit status too.
    return outputStatus(run(argc, argv));
}
