/*
 * Turns a timetable feed into route files and imports them. onFeed only asks for a path;
 * convertFeedFromUser plans the feed, shows the feed dialog, converts and reports, with planning
 * and conversion each run behind the progress window. One FeedSession in its frame holds the
 * state, and the dialog's handlers reach it through the pointer onFeedBoxInit stores. Row r of the
 * list, plan.routes[r] and taken[r] mean the same route, so plan and list have to change together.
 * The final ticks and the folder reach the session on OK, while another edition replaces the plan
 * at once.
 */
#include "app/feed_command.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <map>

#include "app/app_texts.h"
#include "app/commands.h"
#include "app/feed_progress.h"
#include "app/resource_ids.h"
#include "app/tables.h"
#include "app/wait_cursor.h"
#include "app/window_state.h"
#include "gtfs/convert_feed.h"
#include "gtfs/service_days.h"
#include "import/route_reader.h"
#include "log/report.h"
#include "log/texts.h"
#include "platform/paths.h"
#include "text/cp932_text.h"

namespace {

const char feedBoxName[] = "FeedBox";

// Usable once onFeedBoxInit has stored the pointer; the session outlives the dialog because
// convertFeedFromUser waits in DialogBoxParamA.
FeedSession& sessionOf(HWND dialog) {
    return *reinterpret_cast<FeedSession*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// ---- What the feed tells, as rows and notices ------------------------------------------------

// The list and the message boxes take code page 932; the feed's messages are UTF-8.
std::string shownText(const std::string& utf8) {
    return utf8ToCp932(utf8).bytes;
}

// "FILE:LINE:COLUMN" where the problem has a place in a table, else the file.
std::string placeOf(const FeedProblem& problem) {
    if (problem.line == 0) return problem.file;
    return problem.file + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column);
}

// `prefix` brings the opening bracket and the closing one is added here.
void problemRow(const FeedProblem& problem, const char* prefix) {
    const std::string result = prefix + shownText(problem.text) + ")";
    addLogRow(placeOf(problem).c_str(), textFeedOperation, result.c_str());
}

// Nothing was written: a row, and the notice `notice` followed by where and why.
void refuse(const char* notice, const FeedProblem& problem) {
    problemRow(problem, rowFailurePrefix);
    // The notices passed in end with a line break, so the place and the reason stand on a line of
    // their own.
    const std::string text = notice + placeOf(problem) + ": " + shownText(problem.text);
    showNotice(text.c_str(), NoticeKind::warning);
}

// The written route files imported as File > Import imports each, their notices as rows of
// their own (the file, the import, the notice), so that a feed of many routes asks for no
// confirmation of each.
struct ImportBatch {
    // The sink that was installed before the batch, or null; rows are then dropped.
    const ReportSink* window;
    // Borrowed from the list of files, and set anew before each import.
    const char* file;
};

void batchRow(void* context, const char* name, const char* operation, const char* result) {
    const ImportBatch& batch = *static_cast<const ImportBatch*>(context);
    if (batch.window) batch.window->row(batch.window->context, name, operation, result);
}

// The kind is dropped, so a warning and an information both become plain rows. "A\nB" is shown as
// "AB".
void batchNotice(void* context, const char* text, NoticeKind) {
    const ImportBatch& batch = *static_cast<const ImportBatch*>(context);
    std::string line(text);
    // A line break is never a byte of a two-byte character.
    line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
    batchRow(context, batch.file, textImport, line.c_str());
}

void importWritten(const std::vector<std::string>& files) {
    ImportBatch batch{nullptr, nullptr};
    // The sink holds the address of `batch`, so `window` can still be filled in by the next line,
    // before the first import reports anything.
    const ReportSink sink{batchRow, batchNotice, &batch};
    batch.window = setReportSink(&sink);
    for (const std::string& file : files) {
        batch.file = file.c_str();
        importRouteFile(file.c_str());
    }
    // `sink` and `batch` live in this frame, so the earlier sink has to be back before it ends, or
    // later reports would go through dead pointers.
    setReportSink(batch.window);
}

void reportWritten(const FeedResult& result, const std::string& folder) {
    for (const FeedProblem& note : result.notes) problemRow(note, rowNoticePrefix);
    for (const FeedProblem& warning : result.warnings) problemRow(warning, rowNoticePrefix);
    for (const FeedProblem& note : result.earlier) problemRow(note, rowNoticePrefix);
    importWritten(result.routeFiles);
    // Counts the files written, not the imports that succeeded. The folder is already in the
    // window's code page and needs no shownText.
    const std::string text = std::to_string(result.routeFiles.size()) + noticeFeedWritten + folder;
    showNotice(text.c_str(), NoticeKind::information);
}

// The outcome decides which fields of `result` are read: `error` when malformed, the write path
// and error when not written, the warnings when there is no route file.
void reportConversion(FeedOutcome outcome, const FeedResult& result, const std::string& folder) {
    if (outcome == FeedOutcome::cancelled) {
        showNotice(noticeFeedCancelled, NoticeKind::information);
    } else if (outcome == FeedOutcome::malformed) {
        refuse(noticeFeedUnreadable, result.error);
    } else if (outcome == FeedOutcome::notWritten) {
        refuse(noticeFeedNotWritten, {result.writePath, 0, 0, result.writeError});
    } else if (result.routeFiles.empty()) {
        // The run names why no route has trips, last.
        refuse(noticeFeedNoRoutes,
               result.warnings.empty() ? FeedProblem() : result.warnings.back());
    } else {
        reportWritten(result, folder);
    }
}

// ---- The feed dialog -------------------------------------------------------------------------

// Room in the list for the two numbers' columns, in pixels.
constexpr int countColumnWidth = 56;

void insertRouteColumns(HWND list) {
    RECT client = {};
    GetClientRect(list, &client);
    // The name gets what the counts and a vertical scroll bar leave, so that the bar does not
    // force a horizontal one: 400 pixels with a 17-pixel bar give 400 - 112 - 17 = 271.
    const int nameWidth = client.right - 2 * countColumnWidth - GetSystemMetrics(SM_CXVSCROLL);
    const char* const headers[] = {feedRouteHeader, feedStationsHeader, feedTripsHeader};
    const int widths[] = {nameWidth, countColumnWidth, countColumnWidth};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
        column.cx = widths[i];
        column.pszText = const_cast<char*>(headers[i]);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

// Needs `taken` to be as long as the plan's routes. Rows go in by plan order and must stay so,
// since checkedRoutes reads them back by index.
void fillRoutes(HWND dialog, const FeedSession& session) {
    HWND list = GetDlgItem(dialog, IDC_FEED_ROUTES);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t r = 0; r < session.plan.routes.size(); ++r) {
        const PlannedRoute& route = session.plan.routes[r];
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.pszText = const_cast<char*>(route.name.c_str());
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        const std::string counts[] = {std::to_string(route.stations), std::to_string(route.trips)};
        for (int sub = 1; sub <= 2; ++sub) {
            LVITEMA text = {};
            text.iSubItem = sub;
            text.pszText = const_cast<char*>(counts[sub - 1].c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&text));
        }
        // A new row starts unticked, so the tick is set after the insertion.
        ListView_SetCheckState(list, static_cast<int>(r), session.taken[r] ? TRUE : FALSE);
    }
    ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
}

// Meant to run once per dialog: the combo is not emptied first. An entry's index is the edition's
// index in the plan, which onFeedBoxEdition relies on.
void fillEditions(HWND dialog, const FeedSession& session) {
    HWND combo = GetDlgItem(dialog, IDC_FEED_EDITION);
    for (const FeedEdition& edition : session.plan.editions) {
        const std::string text =
            dateText(edition.first) + feedEditionBetween + dateText(edition.last);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageA(combo, CB_SETCURSEL, session.edition, 0);
    EnableWindow(combo, session.plan.editions.size() > 1);
}

// `count` has to come from the plan the list was last filled from.
std::vector<bool> checkedRoutes(HWND dialog, size_t count) {
    HWND list = GetDlgItem(dialog, IDC_FEED_ROUTES);
    std::vector<bool> taken(count);
    for (size_t r = 0; r < count; ++r) taken[r] = ListView_GetCheckState(list, static_cast<int>(r));
    return taken;
}

// Text beyond 259 bytes is cut, the last byte of the buffer being kept for the zero.
std::string dialogText(HWND dialog, int id) {
    char text[commandPathBytes] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Reads the feed behind the progress window; false when it cannot be read or the user stopped.
bool planWithProgress(HWND owner, FeedSession& session, const FeedChoice& choice) {
    // Written on the work's thread and read here without a lock, which holds because
    // runWithProgress joins that thread before it returns.
    bool read = false;
    FeedProblem error;
    // Filled apart from the session, so that a stopped or failed read leaves the old plan in place
    // for the dialog still showing it.
    FeedPlan plan;
    const bool finished = runWithProgress(
        owner, [&](const RouteProgress&) { read = planFeed(session.feed, choice, plan, error); });
    if (!finished) return false;
    if (!read) {
        // An exception from planFeed ends in runWork, leaving `read` false and `error` empty; the
        // feed's path then serves as the place.
        if (error.file.empty()) error.file = session.feed;  // the memory ran out
        refuse(noticeFeedUnreadable, error);
        return false;
    }
    session.plan = std::move(plan);
    return true;
}

}  // namespace

void fillFeedOpenSettings(OPENFILENAMEA& settings, HWND owner, char* file, char* fileTitle) {
    fillOpenFileSettings(settings, owner, file, fileTitle);
    // After the shared settings, which clear the structure and set the route files' filter.
    settings.lpstrFilter = feedFileFilter;
}

std::string defaultFeedFolder(const std::string& feedPath) {
    const PathSplit split = splitLastName(feedPath);
    const DWORD attributes = GetFileAttributesA(feedPath.c_str());
    // A folder's name is kept whole, since a dot in it starts no extension: "feed.v2" gives
    // "feed.v2-tdf".
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return split.folder + split.name + "-tdf";
    }
    // A dot is never a byte of a two-byte character.
    const size_t dot = split.name.rfind('.');
    // Without an extension to drop, the suffix keeps the folder's name apart from the feed's own:
    // "feed" gives "feed-tdf", ".zip" gives ".zip-tdf". Only the last extension goes, so "a.b.zip"
    // gives "a.b".
    return split.folder +
           (dot == std::string::npos || dot == 0 ? split.name + "-tdf" : split.name.substr(0, dot));
}

LRESULT onFeed(HWND window, WPARAM, UINT, LPARAM) {
    char file[commandPathBytes] = {};
    char fileTitle[commandPathBytes] = {};
    OPENFILENAMEA settings;
    fillFeedOpenSettings(settings, window, file, fileTitle);
    if (GetOpenFileNameA(&settings)) convertFeedFromUser(window, file);
    return 0;
}

void convertFeedFromUser(HWND owner, const std::string& feedPath) {
    FeedSession session;
    session.feed = feedPath;
    std::string unused;
    // Not knowing the day does not stop the command; it goes on with -1 and the reason is not
    // shown.
    if (!feedToday(session.today, unused)) session.today = -1;
    FeedChoice choice;
    choice.today = session.today;
    if (!planWithProgress(owner, session, choice)) return;
    session.edition = session.plan.edition;
    session.taken.assign(session.plan.routes.size(), true);
    session.folder = defaultFeedFolder(feedPath);

    // A feed without a route to write: the run says why, and writes nothing.
    if (!session.plan.routes.empty()) {
        // Only onFeedBoxOk ends the dialog with IDOK; a cancel, or a dialog that could not be
        // made, stops here before anything is written.
        if (DialogBoxParamA(appInstance, feedBoxName, owner, feedBoxProc,
                            reinterpret_cast<LPARAM>(&session)) != IDOK) {
            return;
        }
        choice = plannedChoice(session.plan, session.taken, session.edition, session.today);
    }
    FeedResult result;
    // Stays so if convertFeed throws, since runWork swallows the exception and nothing is
    // assigned.
    FeedOutcome outcome = FeedOutcome::cancelled;
    // The returned flag is not used: `outcome` tells what became of the files, even when Cancel
    // was pressed too late to matter.
    runWithProgress(owner, [&](const RouteProgress& progress) {
        outcome = convertFeed(feedPath, choice, session.folder, result, progress);
    });
    // The imports run on this thread with no progress window.
    WaitCursorScope busy;
    reportConversion(outcome, result, session.folder);
}

LRESULT onFeedBoxInit(HWND dialog, UINT, WPARAM, LPARAM lParam) {
    // Stored first, so that a handler reached while the controls are being filled finds its
    // session.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const FeedSession& session = *reinterpret_cast<const FeedSession*>(lParam);
    centerOverOwner(dialog, GetWindow(dialog, GW_OWNER));
    HWND list = GetDlgItem(dialog, IDC_FEED_ROUTES);
    // Mask and value are equal, so other extended styles stay. The check boxes have to be on
    // before fillRoutes sets ticks.
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                 LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    insertRouteColumns(list);
    fillRoutes(dialog, session);
    fillEditions(dialog, session);
    SetDlgItemTextA(dialog, IDC_FEED_FOLDER, session.folder.c_str());
    return 1;  // the dialog manager focuses the list, the first control
}

LRESULT onFeedBoxOk(HWND dialog, WPARAM, UINT, LPARAM) {
    FeedSession& session = sessionOf(dialog);
    const std::vector<bool> taken = checkedRoutes(dialog, session.plan.routes.size());
    // Also refuses an edition that has no routes at all; the dialog stays open.
    if (std::find(taken.begin(), taken.end(), true) == taken.end()) {
        NoticeCursorScope arrow;
        MessageBoxA(dialog, noticeFeedNoneChosen, noticeCaption, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(dialog, IDC_FEED_ROUTES));
        return 1;
    }
    session.taken = taken;
    const std::string folder = dialogText(dialog, IDC_FEED_FOLDER);
    // An emptied field means the default folder, which the session still holds because browsing
    // changes only the field.
    if (!folder.empty()) session.folder = folder;
    EndDialog(dialog, IDOK);
    return 1;
}

LRESULT onFeedBoxCancel(HWND dialog, WPARAM, UINT, LPARAM) {
    EndDialog(dialog, IDCANCEL);
    return 1;
}

LRESULT onFeedBoxBrowse(HWND dialog, WPARAM, UINT, LPARAM) {
    BROWSEINFOA settings;
    fillFolderBrowserSettings(settings, dialog);
    settings.lpszTitle = feedFolderTitle;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&settings);
    if (!chosen) return 1;
    char folder[commandPathBytes] = {};
    if (SHGetPathFromIDListA(chosen, folder)) SetDlgItemTextA(dialog, IDC_FEED_FOLDER, folder);
    // The caller owns the list of identifiers, whether or not it named a folder with a path.
    CoTaskMemFree(chosen);
    return 1;
}

// Another edition: the feed read again for it, the routes ticked kept ticked.
LRESULT onFeedBoxEdition(HWND dialog, WPARAM, UINT notification, LPARAM) {
    // The combo reports focus changes and opening through the same command.
    if (notification != CBN_SELCHANGE) return 0;
    FeedSession& session = sessionOf(dialog);
    const LRESULT chosen = SendDlgItemMessageA(dialog, IDC_FEED_EDITION, CB_GETCURSEL, 0, 0);
    if (chosen < 0 || static_cast<uint32_t>(chosen) == session.edition) return 1;
    // Ticks are kept by route id, as another edition may list other routes in another order. They
    // must be read before the plan is replaced.
    std::map<std::string, bool> takenById;
    const std::vector<bool> taken = checkedRoutes(dialog, session.plan.routes.size());
    for (size_t r = 0; r < taken.size(); ++r) takenById[session.plan.routes[r].id] = taken[r];
    const uint32_t edition = static_cast<uint32_t>(chosen);
    FeedChoice choice;
    // Only the day that stands for the edition is taken over, so the new plan is read without a
    // selection of routes. session.today stays as it was.
    choice.today = plannedChoice(session.plan, {}, edition, session.today).today;
    if (!planWithProgress(dialog, session, choice)) {
        // The combo already shows the new edition. Setting it back sends no CBN_SELCHANGE, so this
        // handler is not entered again.
        SendDlgItemMessageA(dialog, IDC_FEED_EDITION, CB_SETCURSEL, session.edition, 0);
        return 1;
    }
    // The combo is not refilled, so the index has to mean the same edition in the new plan.
    session.edition = edition;
    // Routes the old edition lacked start ticked: with A ticked and B not, an edition of B and C
    // shows B unticked and C ticked. A route missing from an edition loses its earlier choice.
    session.taken.assign(session.plan.routes.size(), true);
    for (size_t r = 0; r < session.plan.routes.size(); ++r) {
        const auto found = takenById.find(session.plan.routes[r].id);
        if (found != takenById.end()) session.taken[r] = found->second;
    }
    fillRoutes(dialog, session);
    return 1;
}
