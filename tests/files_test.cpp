// The one reader of a whole file and the one writer of an output file, over real files: what is
// read and what is refused, links planted under every name a command writes, folders that
// cannot be made, a rename failing half-way, runs killed at every step, and a route file the user
// named saved as an editor saves it.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "check/fix_file.h"
#include "cli/picture_png.h"
#include "export/pdb_writer.h"
#include "extract/extract.h"
#include "import/route_reader.h"
#include "log/file_problems.h"
#include "platform/memory.h"
#include "store/route.h"
#include "tests/cli_run.h"
#include "tests/seams/fault_switches.h"
#include "tests/support.h"

namespace {

namespace fs = std::filesystem;

// Every entry under `root`, by its path inside it: "file: SIZE HASH", "folder" or
// "link: TARGET" (a link is never followed). Short and short to print.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        if (e.is_symlink()) {
            seen[name] = "link: " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            seen[name] = "folder";
        } else {
            const std::string bytes = readFile(e.path().string());
            seen[name] = "file: " + std::to_string(bytes.size()) + " " +
                         std::to_string(std::hash<std::string>()(bytes));
        }
    }
    return seen;
}

// ---------------------------------------------------------------------------------------------
// Reading a whole file

struct Read {
    bool ok;
    std::string bytes;   // when ok
    std::string reason;  // when not
};

Read readWhole(const std::string& path, uint64_t cap, WholeFileSource source) {
    WholeFile whole;
    ReadProblem problem;
    const unsigned long before = liveBlockCount();
    Read read{fileReadWhole(path.c_str(), cap, source, whole, problem), "", ""};
    if (read.ok) {
        read.bytes.assign(reinterpret_cast<const char*>(whole.bytes), whole.size);
        EXPECT_EQ(whole.bytes[whole.size], 0) << "the block ends in a zero byte";
        zeroFree(whole.bytes);
    } else {
        EXPECT_EQ(whole.bytes, nullptr);
        read.reason = readProblemText(problem);
    }
    EXPECT_EQ(liveBlockCount(), before) << path;
    return read;
}

// Whether `read` ends within `seconds`, run in a child process that the alarm ends otherwise:
// a read that waits for ever fails the test instead of hanging it.
bool endsWithin(unsigned seconds, const std::function<void()>& read) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        read();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}

TEST(ReadWholeFile, FilesAndStreamsAreReadAndTheRestRefusedWithWhy) {
    TempFolder folder;
    folder.write("three", "abc");
    folder.write("empty", "");
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0644), 0);
    const auto file = WholeFileSource::fileOnly;
    const auto streams = WholeFileSource::streamsToo;
    const struct {
        std::string path;
        uint64_t cap;
        WholeFileSource source;
        Read expected;
    } cases[] = {
        {"three", 3, file, {true, "abc", ""}},
        {"empty", 3, file, {true, "", ""}},
        {"three",
         2,
         file,
         {false, "", "cannot be read: it is larger than 2 bytes, the most that is read"}},
        {"absent", 3, streams, {false, "", "cannot be opened: No such file or directory"}},
        {".", 3, streams, {false, "", "cannot be read: it is a folder"}},
        // A route file is a file: a FIFO or a device is not read as one.
        {"fifo", 3, file, {false, "", "cannot be read: it is a device, not a file"}},
        {"/dev/null", 3, file, {false, "", "cannot be read: it is a device, not a file"}},
        // A FIFO nobody writes to ends at once, rather than waiting for a writer.
        {"fifo", 3, streams, {true, "", ""}},
        {"/dev/null", 3, streams, {true, "", ""}},
        // An endless stream ends at the cap, not when memory runs out.
        {"/dev/zero",
         uint64_t{1} << 20,
         streams,
         {false, "", "cannot be read: it is larger than 1 MiB, the most that is read"}},
    };
    for (const auto& c : cases) {
        const std::string path = c.path[0] == '/' ? c.path : folder.file(c.path);
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(endsWithin(10, [&] { readWhole(path, c.cap, c.source); })) << "it hung";
        const Read read = readWhole(path, c.cap, c.source);
        EXPECT_EQ(read.ok, c.expected.ok);
        EXPECT_EQ(read.bytes, c.expected.bytes);
        EXPECT_EQ(read.reason, c.expected.reason);
    }
}

TEST(ReadWholeFile, AStreamIsReadInGrowingStepsToItsEndOrItsCap) {
    TempFolder folder;
    const std::string fifo = folder.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string sent;
    for (int i = 0; sent.size() < 300 * 1024; ++i) sent += std::to_string(i) + ",";
    for (const uint64_t cap : {uint64_t{sent.size()}, uint64_t{sent.size() - 1}}) {
        SCOPED_TRACE(cap);
        // The writer is there before the reader, as a shell's pipe is.
        const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        std::thread sending([&] {
            for (size_t at = 0; at < sent.size();) {
                const ssize_t n = ::write(writer, sent.data() + at, sent.size() - at);
                if (n <= 0) break;  // the reader stopped at the cap
                at += static_cast<size_t>(n);
            }
            ::close(writer);
        });
        const Read read = readWhole(fifo, cap, WholeFileSource::streamsToo);
        // A reader that stopped early leaves the writer waiting: a reader of its own ends it.
        const int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        for (char buffer[4096]; drain >= 0 && ::read(drain, buffer, sizeof buffer) != 0;) {
        }
        sending.join();
        if (drain >= 0) ::close(drain);
        EXPECT_EQ(read.ok, cap == sent.size());
        EXPECT_TRUE(read.bytes == (read.ok ? sent : std::string()));
    }
}

// The sample converted in `folder`; the database's bytes.
std::string sampleDatabase(const TempFolder& folder) {
    EXPECT_EQ(run("convert '" + copySample(folder) + "'", folder.path).status, 0);
    return readFile(folder.file("StavoraDB.PDB"));
}

TEST(ReadWholeFile, DumpAndExtractTakeAPipeAndRefuseWhatTheyCannotRead) {
    TempFolder folder;
    sampleDatabase(folder);
    ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(truncate(folder.write("huge.pdb", "").c_str(), (int64_t{1} << 30) + 1), 0);
    const Outcome dumped = run("dump StavoraDB.PDB", folder.path);
    ASSERT_EQ(dumped.status, 0);
    const struct {
        std::string command;
        int status;
        std::string out, err;
    } cases[] = {
        {"dump /dev/stdin < StavoraDB.PDB", 0, dumped.out, ""},
        // A FIFO without a writer must not hang: the deadline tells (timeout's status is 124).
        {"dump fifo", 1, "", ""},
        {"dump .", 1, "", "stavora: .: cannot be read: it is a folder\n"},
        {"dump huge.pdb", 1, "",
         "stavora: huge.pdb: cannot be read: it is larger than 1 GiB, the most that is read\n"},
        {"dump absent.pdb", 1, "",
         "stavora: absent.pdb: cannot be opened: No such file or directory\n"},
        {"extract --out ex /dev/stdin < StavoraDB.PDB", 0, "ex/0001-みなと臨海線.tdf\n", ""},
        {"extract huge.pdb", 1, "",
         "stavora: huge.pdb: cannot be read: it is larger than 1 GiB, the most that is read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // cat's pipe, not the shell's file: standard input is a pipe, as in `cat x | stavora`.
        const std::string command = c.command.find(" < ") != std::string::npos
                                        ? "cat " + c.command.substr(c.command.find(" < ") + 3) +
                                              " | timeout 20 '" + STAVORA_CLI "' " +
                                              c.command.substr(0, c.command.find(" < "))
                                        : "timeout 20 '" STAVORA_CLI "' " + c.command;
        const std::string errFile = folder.file("err.txt");
        FILE* pipe =
            popen(("cd '" + folder.path + "' && " + command + " 2>'" + errFile + "'; echo \"=$?\"")
                      .c_str(),
                  "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
        const std::string status = "=" + std::to_string(c.status) + "\n";
        ASSERT_GE(out.size(), status.size());
        EXPECT_EQ(out.substr(out.size() - status.size()), status) << readFile(errFile);
        EXPECT_EQ(out.substr(0, out.size() - status.size()), c.out);
        if (!c.err.empty()) {
            EXPECT_EQ(readFile(errFile), c.err);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Folders

TEST(FolderCreate, APathThatCannotBeMadeLeavesNoFolderMadeBehind) {
    TempFolder folder;
    std::string deep = folder.file("new");
    while (deep.size() < PATH_MAX) deep += "/" + std::string(200, 'd');
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"longer than a path may be", deep},
        {"a name longer than a name may be", folder.file("new/newer/" + std::string(300, 'n'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(folderCreate(c.path.c_str()));
        EXPECT_EQ(systemReason(fileLastError()), "File name too long");
        EXPECT_FALSE(fs::exists(folder.file("new")));
    }
    sampleDatabase(folder);
    const Outcome extract = run("extract --out '" + deep + "' StavoraDB.PDB", folder.path);
    EXPECT_EQ(extract.status, 1);
    EXPECT_NE(extract.err.find(": the folder cannot be made: File name too long\n"),
              std::string::npos)
        << extract.err;
    EXPECT_FALSE(fs::exists(folder.file("new")));
}

// ---------------------------------------------------------------------------------------------
// Links planted under every name a command writes

enum class LinkTo { file, folder, nowhere };

struct Hostile {
    TempFolder root;
    std::string outside = root.file("outside"), out = root.file("out");
    Hostile() {
        fs::create_directories(out);
        root.write("outside/victim", "keep me");
        root.write("outside/dir/inside", "keep me too");
    }
    std::string target(LinkTo to) const {
        return to == LinkTo::file     ? outside + "/victim"
               : to == LinkTo::folder ? outside + "/dir"
                                      : outside + "/nowhere";
    }
    // Links under `names` and, with `temporaries`, under every temporary name the writer will
    // try from `seed` on: the random parts count up, one for each try, so with a link under
    // every other one each file's first try meets a link, whatever the order of the files.
    // The temporary names planted.
    std::set<std::string> plant(const std::vector<std::string>& names, LinkTo to, uint64_t seed,
                                bool temporaries) const {
        std::set<std::string> planted;
        for (const std::string& name : names) {
            const std::string path = out + "/" + name;
            EXPECT_EQ(symlink(target(to).c_str(), path.c_str()), 0) << path;
            for (size_t k = 0; temporaries && k < names.size(); ++k) {
                std::vector<char> temporary(path.size() + temporaryPathExtra);
                EXPECT_TRUE(
                    temporaryPath(path.c_str(), seed + 2 * k, temporary.data(), temporary.size()));
                if (symlink(target(to).c_str(), temporary.data()) == 0) {
                    planted.insert(fs::path(temporary.data()).filename().string());
                }
            }
        }
        return planted;
    }
};

// A picture of 16 × 2 pixels, as dump finds it in a database.
const uint8_t pictureBits[] = {0xF0, 0x0F, 0x0F, 0xF0};
const StoredPicture picture{1, "route", 16, 2, sizeof pictureBits, pictureBits};

// What each command that writes makes in `folder`, the names it writes and its outcome.
struct Writer {
    const char* name;
    std::function<bool(const std::string& database, const std::string& folder)> write;
};

class HostileFolder : public ReportTest {};

TEST_F(HostileFolder, LinksUnderEveryNameAreReplacedNeverWrittenThrough) {
    TempFolder source;
    const std::string database = sampleDatabase(source);
    const std::string route = source.file("minato.tdf");
    const Writer writers[] = {
        {"convert",
         [&](const std::string&, const std::string& folder) {
             registryReleaseAll();
             return importRouteFile(route.c_str()) && exportDatabase(folder.c_str());
         }},
        {"dump --pictures",
         [&](const std::string&, const std::string& folder) {
             unsigned long error = 0;
             return writePicturePng(picture, (folder + "/0001-route.png").c_str(), &error);
         }},
        {"extract",
         [&](const std::string& bytes, const std::string& folder) {
             ExtractResult result;
             return extractDatabase(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    "StavoraDB.PDB", folder, result) == ExtractOutcome::written;
         }},
    };
    for (const Writer& writer : writers) {
        // What the command writes where nothing is in the way.
        TempFolder clean;
        ASSERT_TRUE(writer.write(database, clean.path)) << writer.name;
        const std::map<std::string, std::string> expected = snapshot(clean.path);
        std::vector<std::string> names;
        for (const auto& [name, content] : expected) names.push_back(name);
        for (const LinkTo to : {LinkTo::file, LinkTo::folder, LinkTo::nowhere}) {
            SCOPED_TRACE(std::string(writer.name) + ", links to " +
                         (to == LinkTo::file     ? "a file"
                          : to == LinkTo::folder ? "a folder"
                                                 : "nowhere"));
            Hostile hostile;
            const std::map<std::string, std::string> outsideBefore = snapshot(hostile.outside);
            const std::set<std::string> planted = hostile.plant(names, to, 0x51A7E, true);
            foreseeTemporaryNames(0x51A7E);
            const bool written = writer.write(database, hostile.out);
            foreseeTemporaryNames(0);
            EXPECT_TRUE(written);
            EXPECT_EQ(snapshot(hostile.outside), outsideBefore) << "nothing outside changed";
            std::map<std::string, std::string> inside = snapshot(hostile.out);
            for (const std::string& name : planted) {
                EXPECT_EQ(inside[name], "link: " + hostile.target(to)) << name;
                inside.erase(name);
            }
            EXPECT_EQ(inside, expected) << "every name a file of its own, nothing else left";
        }
    }
}

TEST(HostileFolderCommands, LinksUnderTheNamesTheyWriteAreReplaced) {
    const struct {
        const char* command;
        std::vector<std::string> names;
    } commands[] = {
        {"convert --out out minato.tdf", {"StavoraDB.PDB"}},
        {"dump --pictures out StavoraDB.PDB", {"0001-route.png", "0002-station.png"}},
        {"extract --out out StavoraDB.PDB",
         {"0001-みなと臨海線.tdf", "0001-みなと臨海線-route.bmp"}},
    };
    for (const auto& c : commands) {
        for (const LinkTo to : {LinkTo::file, LinkTo::folder, LinkTo::nowhere}) {
            SCOPED_TRACE(c.command + std::string(" ") + std::to_string(static_cast<int>(to)));
            Hostile hostile;
            copySample(hostile.root);
            ASSERT_EQ(run("convert minato.tdf", hostile.root.path).status, 0);
            const std::map<std::string, std::string> outsideBefore = snapshot(hostile.outside);
            hostile.plant(c.names, to, 0, false);
            const Outcome r = run(c.command, hostile.root.path);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(snapshot(hostile.outside), outsideBefore);
            for (const std::string& name : c.names) {
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(hostile.out + "/" + name)))
                    << name;
            }
            EXPECT_TRUE(temporaryFiles(hostile.out).empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A rename failing half-way

TEST(ExtractRenames, ARenameFailingHalfWayKeepsTheFilesRenamedBeforeIt) {
    TempFolder folder;
    const std::string database = sampleDatabase(folder);
    const auto extract = [&](const std::string& into, ExtractResult& result) {
        return extractDatabase(reinterpret_cast<const uint8_t*>(database.data()), database.size(),
                               "StavoraDB.PDB", folder.file(into), result);
    };
    ExtractResult result;
    ASSERT_EQ(extract("whole", result), ExtractOutcome::written);
    const std::map<std::string, std::string> fresh = snapshot(folder.file("whole"));
    std::map<std::string, std::string> older;
    for (const auto& [name, content] : fresh) {
        folder.write("ex/" + name, "older " + name);
        older[name] = snapshot(folder.file("ex")).at(name);
    }
    failReplaceAt(2);
    EXPECT_EQ(extract("ex", result), ExtractOutcome::notWritten);
    failReplaceAt(0);
    EXPECT_EQ(result.error,
              "cannot be replaced (a folder or a read-only file holds the name); the files "
              "before it were written");
    // The route file is renamed first, then its pictures in their order.
    const std::map<std::string, std::string> left = snapshot(folder.file("ex"));
    ASSERT_EQ(left.size(), fresh.size()) << "no temporary file left";
    size_t renamed = 0;
    for (const auto& [name, content] : left) {
        SCOPED_TRACE(name);
        if (content == fresh.at(name)) {
            ++renamed;
            EXPECT_EQ(name, "0001-みなと臨海線.tdf");
        } else {
            EXPECT_EQ(content, older.at(name));
        }
    }
    EXPECT_EQ(renamed, 1u);
    const std::string second = fs::path(result.errorPath).filename().string();
    EXPECT_TRUE(fresh.count(second) == 1 && second != "0001-みなと臨海線.tdf") << second;
}

// ---------------------------------------------------------------------------------------------
// Runs killed at every step

// What a traced run needs: the leak checker of a sanitized build refuses to run under a tracer,
// and would fail every run at its end.
const std::string untraceable = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" ";

// Runs `arguments` in `folder` under strace, which kills the process at the `when`th call of
// `call` (a kill that never comes lets it finish). The exit status: 137 for a killed run, as
// strace ends the way the process did.
int runKilledAt(const std::string& arguments, const std::string& folder, const char* call,
                int when) {
    const std::string command = "cd '" + folder + "' && " + untraceable +
                                "strace -f -qq -o /dev/null -e inject=" + call +
                                ":signal=KILL:when=" + std::to_string(when) + " '" +
                                STAVORA_CLI "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int killedStatus = 128 + SIGKILL;

// How many times a run of `arguments` in `folder` makes each system call, as strace sees them
// (threads included; a call a thread resumes counts once).
std::map<std::string, int> callCounts(const std::string& arguments, const std::string& folder) {
    const std::string log = folder + "/strace.log";
    const std::string command = "cd '" + folder + "' && " + untraceable + "strace -f -qq -o '" +
                                log + "' '" + STAVORA_CLI "' " + arguments + " >/dev/null 2>&1";
    std::map<std::string, int> counts;
    if (std::system(command.c_str()) != 0) return counts;
    std::istringstream lines(readFile(log));
    std::remove(log.c_str());
    for (std::string line; std::getline(lines, line);) {
        // "PID name(...": a call that was resumed ("<... name resumed>") was counted at its start.
        const size_t name = line.find_first_not_of("0123456789 ");
        const size_t open = line.find('(', name);
        if (name == std::string::npos || open == std::string::npos || line[name] == '<') continue;
        ++counts[line.substr(name, open - name)];
    }
    return counts;
}

// The points a run is killed at: the nth call of each of the calls an export or an extraction
// makes while it writes. A range counts from the first call, or with negative numbers from the
// last (-1 the last call), so that the loader's and the reading's calls, which differ from one
// system to another, do not move it.
struct KillPoint {
    const char* call;
    int when;
};
struct KillRange {
    const char* call;
    int first, last;
};

std::vector<KillPoint> points(const std::vector<KillRange>& ranges,
                              const std::map<std::string, int>& counts) {
    std::vector<KillPoint> all;
    for (const KillRange& r : ranges) {
        const auto found = counts.find(r.call);
        const int total = found == counts.end() ? 0 : found->second;
        const int first = r.first < 0 ? total + 1 + r.first : r.first;
        const int last = r.last < 0 ? total + 1 + r.last : r.last;
        EXPECT_TRUE(first >= 1 && last <= total) << r.call << " is made " << total << " times";
        for (int n = std::max(first, 1); n <= std::min(last, total); ++n)
            all.push_back({r.call, n});
    }
    return all;
}

bool straceWorks() {
    return std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
}

// After each kill, every name holds the old file or the new one, whole; the next run then
// succeeds and leaves the new files only.
void expectOldOrNew(const std::string& folder, const std::map<std::string, std::string>& old,
                    const std::map<std::string, std::string>& fresh) {
    for (const auto& [name, content] : snapshot(folder)) {
        if (name.rfind(".stavora-", 0) == 0) continue;  // a killed run's temporary file
        const auto before = old.find(name);
        const bool isOld = before != old.end() && before->second == content;
        const auto after = fresh.find(name);
        const bool isNew = after != fresh.end() && after->second == content;
        EXPECT_TRUE(isOld || isNew) << name << " holds " << content.size() << " bytes";
    }
    for (const auto& [name, content] : old) {
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name << " went";
    }
}

TEST(KilledRuns, AKilledExtractionLeavesOldOrNewFilesAndTheNextRunCleansUp) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    TempFolder folder;
    sampleDatabase(folder);
    ASSERT_EQ(run("extract --out fresh StavoraDB.PDB", folder.path).status, 0);
    const std::map<std::string, std::string> fresh = snapshot(folder.file("fresh"));
    ASSERT_EQ(fresh.size(), 9u);
    // Complete files of an earlier extraction under every name.
    for (const auto& [name, content] : fresh) folder.write("older/" + name, "an older " + name);
    const std::map<std::string, std::string> old = snapshot(folder.file("older"));
    // The loader's own calls come first; then those of the files: open, write, close, rename.
    fs::copy(folder.file("older"), folder.file("counted"));
    const std::vector<KillPoint> all =
        points({{"openat", -14, -1}, {"write", 1, 10}, {"close", -9, -3}, {"rename", 1, 9}},
               callCounts("extract --out counted StavoraDB.PDB", folder.path));
    ASSERT_EQ(all.size(), 40u);
    for (const KillPoint& point : all) {
        SCOPED_TRACE(std::string(point.call) + " " + std::to_string(point.when));
        fs::remove_all(folder.file("ex"));
        fs::copy(folder.file("older"), folder.file("ex"));
        EXPECT_EQ(
            runKilledAt("extract --out ex StavoraDB.PDB", folder.path, point.call, point.when),
            killedStatus)
            << "the run was not killed";
        expectOldOrNew(folder.file("ex"), old, fresh);
        const Outcome again = run("extract --out ex StavoraDB.PDB", folder.path);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(snapshot(folder.file("ex")), fresh) << "the new files and no leftover";
    }
}

// A folder that is not there yet is made whole under a temporary name and renamed at the end:
// killed anywhere, the run leaves no folder or the complete one, and the next run removes what
// the killed one was making.
TEST(KilledRuns, AKilledExtractionIntoANewFolderLeavesNoFolderOrTheWholeOne) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    TempFolder folder;
    sampleDatabase(folder);
    ASSERT_EQ(run("extract --out fresh StavoraDB.PDB", folder.path).status, 0);
    const std::map<std::string, std::string> fresh = snapshot(folder.file("fresh"));
    const std::vector<KillPoint> all =
        points({{"mkdir", -1, -1}, {"openat", -9, -1}, {"write", 1, 9}, {"renameat2", 1, 1}},
               callCounts("extract --out counted/ex StavoraDB.PDB", folder.path));
    ASSERT_EQ(all.size(), 20u);
    for (const KillPoint& point : all) {
        SCOPED_TRACE(std::string(point.call) + " " + std::to_string(point.when));
        fs::remove_all(folder.file("into"));
        fs::create_directory(folder.file("into"));
        EXPECT_EQ(
            runKilledAt("extract --out into/ex StavoraDB.PDB", folder.path, point.call, point.when),
            killedStatus)
            << "the run was not killed";
        if (fs::exists(folder.file("into/ex"))) {
            EXPECT_EQ(snapshot(folder.file("into/ex")), fresh) << "a part of the folder";
        }
        const Outcome again = run("extract --out into/ex StavoraDB.PDB", folder.path);
        EXPECT_EQ(again.status, 0) << again.err;
        fs::remove_all(folder.file("into/ex"));
        EXPECT_TRUE(fs::is_empty(folder.file("into"))) << "a leftover beside the folder";
    }
}

TEST(KilledRuns, AKilledConversionLeavesTheOldDatabaseOrTheNewAndTheNextRunCleansUp) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    TempFolder folder;
    copySample(folder);
    ASSERT_EQ(run("convert --out fresh minato.tdf", folder.path).status, 0);
    const std::map<std::string, std::string> fresh = snapshot(folder.file("fresh"));
    folder.write("older/StavoraDB.PDB", "yesterday's");
    const std::map<std::string, std::string> old = snapshot(folder.file("older"));
    const std::vector<KillPoint> all =
        points({{"openat", -19, -1},
                {"pread64", 1, 10},
                {"write", 1, 5},
                {"fsync", 1, 1},
                {"rename", 1, 1},
                {"getdents64", 1, 2},
                {"close", -3, -2}},
               callCounts("convert --out counted minato.tdf", folder.path));
    ASSERT_EQ(all.size(), 40u);
    for (const KillPoint& point : all) {
        SCOPED_TRACE(std::string(point.call) + " " + std::to_string(point.when));
        fs::remove_all(folder.file("out"));
        folder.write("out/StavoraDB.PDB", "yesterday's");
        EXPECT_EQ(runKilledAt("convert --out out minato.tdf", folder.path, point.call, point.when),
                  killedStatus)
            << "the run was not killed";
        expectOldOrNew(folder.file("out"), old, fresh);
        const Outcome again = run("convert --out out minato.tdf", folder.path);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(snapshot(folder.file("out")), fresh) << "the new database and no leftover";
    }
}

// ---------------------------------------------------------------------------------------------
// Saving a route file the user named (check --fix)

// A route file with one certain fix: its name's closing quote.
const char unfixedRoute[] = "[路線]\n路線名='みなと線\n駅数=0\n";
const char fixedRoute[] = "[路線]\n路線名='みなと線'\n駅数=0\n";

struct stat statOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A link's target is fixed and the link stays a link to it, in the same words.
TEST(SaveUserFile, ALinkIsKeptAndWhatItPointsToFixed) {
    TempFolder folder;
    const std::string real = folder.write("real/route.tdf", cp932(unfixedRoute));
    ASSERT_EQ(::symlink("real/route.tdf", folder.file("link.tdf").c_str()), 0);
    const Outcome fixed = run("check --fix link.tdf", folder.path);
    EXPECT_EQ(fixed.err, "stavora: link.tdf: 1 fixes written\n");
    EXPECT_TRUE(fs::is_symlink(folder.file("link.tdf")));
    EXPECT_EQ(fs::read_symlink(folder.file("link.tdf")).string(), "real/route.tdf");
    EXPECT_EQ(utf8(readFile(real)), fixedRoute);
    EXPECT_EQ(temporaryFiles(folder.path), std::vector<std::string>{});
    EXPECT_EQ(temporaryFiles(folder.file("real")), std::vector<std::string>{});
}

// The fixed file keeps the mode it had, and (run by the superuser) its owner and group.
TEST(SaveUserFile, ModeOwnerAndGroupAreKept) {
    for (const mode_t mode : {0600, 0640, 0755, 02770}) {
        SCOPED_TRACE(mode);
        TempFolder folder;
        const std::string path = folder.write("route.tdf", cp932(unfixedRoute));
        // The owner before the mode: a change of owner clears the set-group-id bit.
        const bool superuser = ::geteuid() == 0;
        if (superuser) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65533), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_EQ(run("check --fix route.tdf", folder.path).err,
                  "stavora: route.tdf: 1 fixes written\n");
        EXPECT_EQ(utf8(readFile(path)), fixedRoute);
        const struct stat st = statOf(path);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (superuser) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65533u);
        }
    }
}

// A user who cannot give a new file the old one's owner leaves the file as it was, told why.
TEST(SaveUserFile, AnOwnerThatCannotBeKeptLeavesTheFileUnfixed) {
    if (::geteuid() != 0 || std::system("setpriv --help >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs the superuser and setpriv to run as another user";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
    const std::string path = folder.write("route.tdf", cp932(unfixedRoute));
    ASSERT_EQ(::chown(path.c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const Outcome asNobody =
        runShell("cd '" + folder.path +
                     "' && setpriv --reuid=65534 --regid=65534 "
                     "--clear-groups '" STAVORA_CLI "' check --fix route.tdf",
                 folder.path + "/../stderr-" + std::to_string(::getpid()) + ".txt");
    EXPECT_EQ(asNobody.err.rfind("stavora: route.tdf: is not fixed: a new file could not be "
                                 "given its owner and group: Operation not permitted\n",
                                 0),
              0u)
        << asNobody.err;
    EXPECT_EQ(utf8(readFile(path)), unfixedRoute);
    EXPECT_EQ(statOf(path).st_uid, 65533u);
    EXPECT_EQ(temporaryFiles(folder.path), std::vector<std::string>{});
}

// A file with a second name is refused with the reason: both names keep the same old text.
TEST(SaveUserFile, AHardLinkedFileIsRefusedAndBothNamesKeepTheirText) {
    TempFolder folder;
    const std::string path = folder.write("route.tdf", cp932(unfixedRoute));
    ASSERT_EQ(::link(path.c_str(), folder.file("second.tdf").c_str()), 0);
    const Outcome fixed = run("check --fix route.tdf", folder.path);
    EXPECT_EQ(fixed.err.rfind("stavora: route.tdf: is not fixed: other names hold the same file "
                              "(hard links), and a new file would part them\n",
                              0),
              0u)
        << fixed.err;
    const Outcome inJapanese =
        runSpeaking("LANG=ja_JP.UTF-8", "check --fix route.tdf", folder.path);
    EXPECT_NE(inJapanese.err.find("route.tdf: 直しません: 同じファイルに別の名前(ハードリンク)があり"),
              std::string::npos)
        << inJapanese.err;
    EXPECT_EQ(statOf(path).st_nlink, 2u);
    EXPECT_EQ(statOf(path).st_ino, statOf(folder.file("second.tdf")).st_ino);
    EXPECT_EQ(utf8(readFile(folder.file("second.tdf"))), unfixedRoute);
    EXPECT_EQ(temporaryFiles(folder.path), std::vector<std::string>{});
}

// What another program does to the file between its reading and its replacing.
std::string changedText;
void editInPlace(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    std::fwrite(changedText.data(), 1, changedText.size(), file);
    std::fclose(file);
}
void saveAsAnEditorDoes(const char* path) {
    const std::string fresh = std::string(path) + ".editor";
    std::FILE* file = std::fopen(fresh.c_str(), "wb");
    std::fwrite(changedText.data(), 1, changedText.size(), file);
    std::fclose(file);
    std::rename(fresh.c_str(), path);
}

// An edit made while the fix is worked out is never lost: the fix is refused, nothing written,
// whether the other program wrote into the file or put a new one in its place, even one with
// the same text.
TEST(SaveUserFile, AFileChangedDuringTheFixIsLeftAsTheOtherProgramMadeIt) {
    const struct {
        const char* name;
        void (*change)(const char*);
        std::string text;
    } cases[] = {
        {"written into", editInPlace, cp932("[路線]\n路線名='他の線\n駅数=0\n")},
        {"the same length", editInPlace, cp932("[路線]\n路線名='みなと駅\n駅数=0\n")},
        {"replaced", saveAsAnEditorDoes, cp932("[路線]\n路線名='他の線\n駅数=0\n")},
        {"replaced, the same text", saveAsAnEditorDoes, cp932(unfixedRoute)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.write("route.tdf", cp932(unfixedRoute));
        changedText = c.text;
        beforeUserFileReplaced(c.change);
        std::string problem;
        EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem), 0u);
        beforeUserFileReplaced(nullptr);
        EXPECT_EQ(problem, "is not fixed: another program changed it while it was being fixed");
        EXPECT_EQ(readFile(path), c.text);
        EXPECT_EQ(temporaryFiles(folder.path), std::vector<std::string>{});
    }
}

// A write or a replace that fails leaves the file as it was and nothing beside it.
TEST(SaveUserFile, AFailedWriteOrReplaceLeavesTheFileAsItWas) {
    const struct {
        void (*fail)(unsigned long);
        const char* problem;
    } cases[] = {{failWriteAt, "cannot be written"}, {failReplaceAt, "cannot be replaced"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        TempFolder folder;
        const std::string path = folder.write("route.tdf", cp932(unfixedRoute));
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        c.fail(1);
        std::string problem;
        EXPECT_EQ(fixRouteFile(path.c_str(), "route.tdf", problem), 0u);
        c.fail(0);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(utf8(readFile(path)), unfixedRoute);
        EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
        EXPECT_EQ(temporaryFiles(folder.path), std::vector<std::string>{});
    }
}

// The process id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A killed fix's temporary beside the file (or beside what its link points to) goes with the
// next fix; that of a process still running, and names of other programs, stay.
TEST(SaveUserFile, TheNextFixRemovesTheTemporariesOfKilledRunsOnly) {
    TempFolder folder;
    const std::string dead = ".stavora-" + std::to_string(endedProcess()) + "-00000000000000a1.tmp";
    const std::string live = ".stavora-" + std::to_string(::getpid()) + "-00000000000000a2.tmp";
    const std::vector<std::string> others = {".stavora-notes.tmp", "stavora-1-00000000000000a3.tmp",
                                             ".stavora-1-00000000000000a4.txt"};
    for (const char* at : {"", "real/"}) {
        folder.write(std::string(at) + dead, "half a route file");
        folder.write(std::string(at) + live, "a route file being written");
        for (const std::string& other : others) folder.write(std::string(at) + other, "other");
    }
    folder.write("real/route.tdf", cp932(unfixedRoute));
    ASSERT_EQ(::symlink("real/route.tdf", folder.file("link.tdf").c_str()), 0);
    const std::string route = folder.write("route.tdf", cp932(unfixedRoute));
    for (const char* name : {"route.tdf", "link.tdf"}) {
        EXPECT_EQ(run(std::string("check --fix ") + name, folder.path).err,
                  std::string("stavora: ") + name + ": 1 fixes written\n");
    }
    for (const char* at : {"", "real/"}) {
        SCOPED_TRACE(at);
        EXPECT_FALSE(fileExists(folder.file(at + dead)));
        EXPECT_EQ(readFile(folder.file(at + live)), "a route file being written");
        for (const std::string& other : others) EXPECT_TRUE(fileExists(folder.file(at + other)));
    }
}

}  // namespace
