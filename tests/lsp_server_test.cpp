#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/check.h"
#include "lsp/diagnostics.h"
#include "lsp/features.h"
#include "lsp/server.h"
#include "lsp/uri.h"
#include "tests/seams/fault_switches.h"

namespace {

using Json = nlohmann::json;

// Reads URIs under both path styles, then writes paths back. The host decides much: "localhost" is
// dropped, while "server" is refused under posix and becomes a network share under windows. A cut
// escape ("%2.") and an escaped zero byte are refused, and so is a windows URI with neither drive
// nor host.
TEST(LspUri, FileUrisNameLocalPaths) {
    const struct {
        const char* uri;
        PathStyle style;
        const char* path;  // null: names no local file
    } cases[] = {
        {"file:///home/a/%E6%B8%AF%20x.tdf", PathStyle::posix, "/home/a/港 x.tdf"},
        {"file://localhost/a.tdf", PathStyle::posix, "/a.tdf"},
        {"FILE:///a.tdf?x#y", PathStyle::posix, "/a.tdf"},
        {"file://server/a.tdf", PathStyle::posix, nullptr},
        {"file:///a%2.tdf", PathStyle::posix, nullptr},
        {"file:///a%00.tdf", PathStyle::posix, nullptr},
        {"untitled:Untitled-1", PathStyle::posix, nullptr},
        {"file:///c%3A/Users/a/m.tdf", PathStyle::windows, "c:\\Users\\a\\m.tdf"},
        {"file:///Z:/tmp/m.tdf", PathStyle::windows, "Z:\\tmp\\m.tdf"},
        {"file://server/share/m.tdf", PathStyle::windows, "\\\\server\\share\\m.tdf"},
        {"file:///tmp/m.tdf", PathStyle::windows, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        std::string path;
        EXPECT_EQ(uriPath(c.uri, path, c.style), c.path != nullptr);
        // A refused URI promises nothing about what is left in path, so the text is compared only
        // after a success.
        if (c.path) {
            EXPECT_EQ(path, c.path);
        }
    }
    // The three bytes of 港 and the blank are escaped, the separators are not. Below, a drive's
    // colon also stays plain, although reading accepts it as %3A.
    EXPECT_EQ(fileUri("/home/a/港 x.tdf", PathStyle::posix), "file:///home/a/%E6%B8%AF%20x.tdf");
    EXPECT_EQ(fileUri("C:\\a\\m.tdf", PathStyle::windows), "file:///C:/a/m.tdf");
    EXPECT_EQ(fileUri("\\\\server\\share\\m.tdf", PathStyle::windows), "file://server/share/m.tdf");
}

LspDocument documentOf(const std::string& text) {
    LspDocument document;
    document.uri = "file:///r/m.tdf";
    document.text = text;
    // The line starts belong to the text stored beside them; a test that changes the text
    // afterwards must compute them again.
    document.lines = lineStarts(text);
    return document;
}

// A finding after "駅𠮷" (3 + 4 bytes, 1 + 2 UTF-16 units, 2 characters), an error and a note
// with notes of their own: each severity, each unit, the range one character long, the notes
// at their places in this file and another.
TEST(LspDiagnostics, FindingsTakeTheClientsUnitsAndTheirNotes) {
    const LspDocument document = documentOf("[a]\r\n駅𠮷=x\r\n");
    Finding error = makeFinding(FindingCode::notCp932, 1, 1, {"UTF-8", ""});
    error.hasRow = true;
    error.row = "row";
    Finding note = makeFinding(FindingCode::keyUnread, 2, 3, {"k"});
    // Finding columns count from 1, LSP characters from 0. The 7 bytes before "=" give column 8
    // here and character 7 below; the 3 UTF-16 units give 4 and 3, the 2 characters 3 and 2.
    note.columns.in[static_cast<size_t>(ColumnUnit::byte)] = 8;
    note.columns.in[static_cast<size_t>(ColumnUnit::utf16)] = 4;
    note.columns.in[static_cast<size_t>(ColumnUnit::character)] = 3;
    FindingNote here{FindingCode::keyUnread, "", 2, 1, firstColumns(), "there", false, ""};
    FindingNote there{FindingCode::missingText, "/r/other.tdf", 1,    2,
                      firstColumns(),           "elsewhere",    true, "a row"};
    // Just the UTF-16 column moves, the other units stay at the first column. The start expected
    // below is therefore 1 under UTF-16 and 0 otherwise, which shows that notes follow the
    // encoding too.
    there.columns.in[static_cast<size_t>(ColumnUnit::utf16)] = 2;
    note.related = {here, there};
    const FileFindings findings{"m.tdf", {error, note}};

    const struct {
        PositionEncoding encoding;
        uint32_t start, end;
    } units[] = {{PositionEncoding::utf8, 7, 8},
                 {PositionEncoding::utf16, 3, 4},
                 {PositionEncoding::utf32, 2, 3}};
    for (const auto& u : units) {
        SCOPED_TRACE(positionEncodingName(u.encoding));
        const Json d = findingDiagnostics(findings, document, u.encoding);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[0]["severity"], 1);
        EXPECT_EQ(d[0]["code"], "not-cp932");
        EXPECT_EQ(d[0]["source"], "stavora");
        EXPECT_EQ(d[0]["data"]["row"], "row");
        EXPECT_EQ(d[0]["range"], Json::parse(R"({"start": {"line": 0, "character": 0},
                                                 "end": {"line": 0, "character": 1}})"));
        // A finding without notes has no such member, not an empty array. The test asks with
        // contains because d is const, and indexing a const object by a missing key is not
        // allowed.
        EXPECT_FALSE(d[0].contains("relatedInformation"));
        // LSP numbers errors 1, warnings 2 and information 3. The expected number follows the
        // code's listed severity, so moving the code between note and warning does not break the
        // test.
        EXPECT_EQ(d[1]["severity"],
                  findingKind(FindingCode::keyUnread).severity == Severity::note ? 3 : 2);
        EXPECT_EQ(d[1]["message"], note.message);
        EXPECT_EQ(d[1]["range"]["start"], (Json{{"line", 1}, {"character", u.start}}));
        EXPECT_EQ(d[1]["range"]["end"]["character"], u.end);
        const Json& related = d[1]["relatedInformation"];
        ASSERT_EQ(related.size(), 2u);
        EXPECT_EQ(related[0]["location"]["uri"], "file:///r/m.tdf");
        EXPECT_EQ(related[0]["location"]["range"]["start"],
                  Json::parse(R"({"line": 1, "character": 0})"));
        EXPECT_EQ(related[0]["message"], "there");
        EXPECT_EQ(related[1]["location"]["uri"], "file:///r/other.tdf");
        EXPECT_EQ(related[1]["location"]["range"]["start"]["character"],
                  u.encoding == PositionEncoding::utf16 ? 1 : 0);
    }
    // At the end of a line the range is its place alone.
    const FileFindings atEnd{"m.tdf", {makeFinding(FindingCode::keyUnread, 1, 4, {"k"})}};
    // "[a]" has three characters, so column 4 is character 3, with nothing after it on the line to
    // cover.
    const Json d = findingDiagnostics(atEnd, document, PositionEncoding::utf16);
    EXPECT_EQ(d[0]["range"]["start"], d[0]["range"]["end"]);
}

// A lone CR among LF breaks: the check numbers lines by LF alone, the client by each break; each
// finding is shown where it is in the text.
TEST(LspDiagnostics, FindingsStayInPlaceWhenLoneCarriageReturnsBreakLines) {
    // Counted by LF, "zz" sits inside the second line and [b] is the third, which is 2 from zero.
    // The CR gives the client one more line, so [b] has to move to 3.
    LspDocument document = documentOf("[a]\nx=1\rzz\n[b]\ny=2\n");
    const FileFindings findings = documentFindings(document);
    const Json d = findingDiagnostics(findings, document, PositionEncoding::utf16);
    std::vector<std::string> shown;
    for (const Json& each : d) {
        // Each finding becomes "code line:character", counted from zero. The searches below look
        // for two of them and leave room for others.
        shown.push_back(each["code"].get<std::string>() + " " +
                        std::to_string(each["range"]["start"]["line"].get<int>()) + ":" +
                        std::to_string(each["range"]["start"]["character"].get<int>()));
    }
    // "zz" is the client's line 2; [b] its line 3.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "line-without-equals 2:0"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "section-unread 3:0"), shown.end());
}

// The text saved as a route file: code page 932 while every character has a form, else UTF-8
// with its byte-order mark.
TEST(LspDiagnostics, TextBecomesTheBytesOfItsRouteFile) {
    EXPECT_EQ(routeFileBytes("[駅]\r\na=ｱ"), "[\x89\x77]\r\na=\xB1");
    // One character without a form turns the whole text to UTF-8. The literal is split because "a"
    // is a hex digit and would otherwise be read as part of the escape \xBF.
    EXPECT_EQ(routeFileBytes("a=😀"),
              "\xEF\xBB\xBF"
              "a=😀");
    EXPECT_EQ(routeFileBytes(""), "");
}

// The client's side of a session held in memory: its messages all at once, then the end of
// input only once the server has said `expected` messages (or a deadline passed).
struct Session {
    std::string input;
    // Offset of the first input byte not yet handed to the server.
    size_t at = 0;
    // Counts every message the server writes, publications as well as answers. Set it before the
    // run: left at 0, the input ends without waiting.
    size_t expected = 0;
    // Guards output, so that messages may be written on another thread than the one waiting in
    // read.
    std::mutex mutex;
    std::condition_variable said;
    std::vector<Json> output;

    void send(const Json& message) {
        const std::string body = message.dump();
        // The length is in bytes of UTF-8, not characters: 港町 adds 6 to it.
        input += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static size_t read(void* context, char* buffer, size_t size) {
        Session& s = *static_cast<Session*>(context);
        if (s.at == s.input.size()) {
            std::unique_lock<std::mutex> lock(s.mutex);
            // The condition is tested before sleeping, so messages written earlier are not missed.
            // After the deadline the input ends anyway, and a server that says too little fails
            // the expectations instead of hanging the test.
            s.said.wait_for(lock, std::chrono::seconds(20),
                            [&] { return s.output.size() >= s.expected; });
            return 0;
        }
        // Hands over as much as fits, whatever the message borders: one read may end inside a
        // header or carry several messages.
        const size_t n = std::min(size, s.input.size() - s.at);
        s.input.copy(buffer, n, s.at);
        s.at += n;
        return n;
    }
    static bool write(void* context, const char* data, size_t size) {
        Session& s = *static_cast<Session*>(context);
        const std::string whole(data, size);
        const size_t body = whole.find("\r\n\r\n");
        const std::lock_guard<std::mutex> lock(s.mutex);
        // Relies on each call bringing one whole message, header and body; the 4 skips the blank
        // line's "\r\n\r\n". A body sent in pieces would make the parse throw.
        s.output.push_back(Json::parse(whole.substr(body + 4)));
        s.said.notify_all();
        return true;
    }
    // Takes no lock, so call it after the server has returned. Without a match it gives a null
    // value, static so that the reference outlives the call.
    const Json& answer(const Json& id) const {
        for (const Json& m : output) {
            if (m.contains("id") && m["id"] == id) return m;
        }
        static const Json none;
        return none;
    }
};

Json echo(const LspDocument& document, const Json& params, const LspContext& context) {
    // Stands for a handler that rejects its params; the server is expected to turn the exception
    // into an error answer and carry on.
    if (params.contains("refuse")) throw std::invalid_argument("refused");
    return {{"version", document.version},
            {"text", document.text},
            {"encoding", positionEncodingName(context.encoding)},
            {"position", params.value("position", Json())}};
}

// Each row ends with the capability's name and its value as JSON text, so "true" must be announced
// as a boolean and the other as an object.
const Feature testFeatures[] = {
    {"textDocument/hover", echo, "hoverProvider", "true"},
    {"textDocument/completion", echo, "completionProvider", "{\"triggerCharacters\":[\"=\"]}"},
};

// A request of a feature reaches its handler with the document as the edits before it left
// it, its params and the negotiated encoding; its capability is announced; a document not open
// and params the handler refuses are error answers.
TEST(LspServer, FeatureRequestsReachTheirHandlers) {
    Session s;
    const std::string uri = "file:///r/m.tdf";
    s.send({{"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "initialize"},
            {"params", {{"capabilities", {{"general", {{"positionEncodings", {"utf-32"}}}}}}}}});
    s.send({{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params",
             {{"textDocument",
               {{"uri", uri}, {"languageId", "tdf"}, {"version", 1}, {"text", "[駅]\n"}}}}}});
    s.send({{"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params",
             {{"textDocument", {{"uri", uri}, {"version", 2}}},
              {"contentChanges",
               {{{"range",
                  {{"start", {{"line", 0}, {"character", 1}}},
                   {"end", {{"line", 0}, {"character", 2}}}}},
                 {"text", "港町"}}}}}}});
    const Json at = {{"line", 0}, {"character", 2}};
    s.send({{"jsonrpc", "2.0"},
            {"id", 2},
            {"method", "textDocument/hover"},
            {"params", {{"textDocument", {{"uri", uri}}}, {"position", at}}}});
    // This document was never opened, so the handler must not be needed to answer.
    s.send({{"jsonrpc", "2.0"},
            {"id", 3},
            {"method", "textDocument/completion"},
            {"params", {{"textDocument", {{"uri", "file:///r/none.tdf"}}}, {"position", at}}}});
    s.send({{"jsonrpc", "2.0"},
            {"id", 4},
            {"method", "textDocument/hover"},
            {"params", {{"textDocument", {{"uri", uri}}}, {"refuse", true}}}});
    s.send({{"jsonrpc", "2.0"}, {"id", 5}, {"method", "shutdown"}});
    s.expected = 6;  // four answers, the shutdown's and one publication
    EXPECT_EQ(runLanguageServer({Session::read, &s}, {Session::write, &s}, testFeatures, 2, "1.0"),
              0);  // shut down, then the input ended
    const Json& capabilities = s.answer(1)["result"]["capabilities"];
    EXPECT_EQ(capabilities["positionEncoding"], "utf-32");
    EXPECT_EQ(capabilities["hoverProvider"], true);
    EXPECT_EQ(capabilities["completionProvider"], Json::parse("{\"triggerCharacters\":[\"=\"]}"));
    EXPECT_EQ(s.answer(2)["result"], Json::parse(R"({"version": 2, "text": "[港町]\n",
                                                   "encoding": "utf-32",
                                                   "position": {"line": 0, "character": 2}})"));
    // -32602 is JSON-RPC's code for invalid params, expected both for the unopened document and
    // for the handler's exception.
    EXPECT_EQ(s.answer(3)["error"]["code"], -32602);
    EXPECT_EQ(s.answer(4)["error"]["code"], -32602);
}

// A session whose client waits on the server: an edit sent while the check of the text before
// it is held (the checking thread's gate), and the check let go once the reader has applied the
// edit and waits for more.
struct EditWhileChecking {
    std::mutex mutex;
    std::condition_variable moved;
    std::string parts[3];
    size_t reads = 0;
    bool firstTaken = false;  // the check of version 1 has begun
    bool released = false;    // and may go on
    std::vector<Json> output;

    bool publishedVersion(int64_t version) const {
        for (const Json& m : output) {
            if (m.value("method", "") == "textDocument/publishDiagnostics" &&
                m["params"]["version"] == version)
                return true;
        }
        return false;
    }
};

EditWhileChecking* editWhileChecking;

void holdFirstCheck(int64_t version) {
    EditWhileChecking& s = *editWhileChecking;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (version != 1) return;
    s.firstTaken = true;
    s.moved.notify_all();
    s.moved.wait_for(lock, std::chrono::seconds(20), [&] { return s.released; });
}

size_t readWhileChecking(void*, char* buffer, size_t size) {
    EditWhileChecking& s = *editWhileChecking;
    std::unique_lock<std::mutex> lock(s.mutex);
    const size_t part = s.reads++;
    if (part == 1) s.moved.wait_for(lock, std::chrono::seconds(20), [&] { return s.firstTaken; });
    if (part == 2) {
        s.released = true;
        s.moved.notify_all();
        s.moved.wait_for(lock, std::chrono::seconds(20), [&] { return s.publishedVersion(2); });
    }
    if (part >= 3) return 0;
    const std::string& bytes = s.parts[part];
    const size_t n = std::min(size, bytes.size());
    bytes.copy(buffer, n);
    return n;
}

bool writeWhileChecking(void*, const char* data, size_t size) {
    EditWhileChecking& s = *editWhileChecking;
    const std::string whole(data, size);
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.output.push_back(Json::parse(whole.substr(whole.find("\r\n\r\n") + 4)));
    s.moved.notify_all();
    return true;
}

// An edit that arrives while the text before it is being checked: the check runs at all only
// once the reader waits for more (not while it holds bytes it has not handled). While the
// document's diagnostics are not overdue, the check is stopped for the newer text and its
// findings, of a text no longer there, are never published; when they would be overdue (an
// interval of 0), it runs to its end and they are published with the version they are of. The
// edited text's are published once either way.
TEST(LspServer, AnEditDuringACheckStopsItUnlessItsDiagnosticsAreDue) {
    const struct {
        std::chrono::milliseconds interval;
        bool firstPublished;
    } cases[] = {{std::chrono::hours(1), false}, {std::chrono::milliseconds(0), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval.count());
        const char* const texts[] = {"[路線]\n路線名=\n", "[駅]\nx\n"};
        EditWhileChecking s;
        editWhileChecking = &s;
        const std::string uri = "file:///r/m.tdf";
        const auto framed = [](const Json& message) {
            const std::string body = message.dump();
            return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        };
        s.parts[0] =
            framed({{"jsonrpc", "2.0"},
                    {"id", 1},
                    {"method", "initialize"},
                    {"params", {{"capabilities", Json::object()}}}}) +
            framed(
                {{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params",
                  {{"textDocument",
                    {{"uri", uri}, {"languageId", "tdf"}, {"version", 1}, {"text", texts[0]}}}}}});
        s.parts[1] = framed({{"jsonrpc", "2.0"},
                             {"method", "textDocument/didChange"},
                             {"params",
                              {{"textDocument", {{"uri", uri}, {"version", 2}}},
                               {"contentChanges", {{{"text", texts[1]}}}}}}});
        s.parts[2] = framed({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
                     framed({{"jsonrpc", "2.0"}, {"method", "exit"}});
        holdLspChecks(holdFirstCheck);
        const int status =
            runLanguageServer({readWhileChecking, nullptr}, {writeWhileChecking, nullptr}, nullptr,
                              0, "1.0", ServerPace{c.interval});
        holdLspChecks(nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(s.firstTaken);
        EXPECT_EQ(s.publishedVersion(1), c.firstPublished);
        EXPECT_TRUE(s.publishedVersion(2));
        size_t publications = 0;
        for (const Json& m : s.output) {
            if (m.value("method", "") != "textDocument/publishDiagnostics") continue;
            ++publications;
            // Each the check of the text of its version.
            const LspDocument of = documentOf(texts[m["params"]["version"].get<int>() - 1]);
            EXPECT_EQ(m["params"]["diagnostics"],
                      findingDiagnostics(documentFindings(of), of, PositionEncoding::utf16));
        }
        EXPECT_EQ(publications, c.firstPublished ? 2u : 1u);
    }
}

// A check asked to stop before it starts gives no findings; one not asked gives them all.
TEST(LspServer, ACheckAskedToStopEndsWithoutFindings) {
    const std::string text = "[路線]\r\n路線名=\r\n駅数=1\r\n";
    for (bool asked : {false, true}) {
        std::atomic<bool> stop{asked};
        CheckRun run;
        run.stop = &stop;
        const FileFindings findings =
            checkRouteBytes("/nowhere/m.tdf", reinterpret_cast<const unsigned char*>(text.data()),
                            text.size(), "m.tdf", run);
        EXPECT_EQ(findings.findings.empty(), asked);
    }
}

}  // namespace
