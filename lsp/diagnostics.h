// A document's findings as the protocol's diagnostics: its text made the route file it would be
// saved as, checked by `stavora check`'s engine, each finding at its place in the client's units.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "check/check.h"
#include "check/findings.h"
#include "lsp/document.h"

// The bytes of the route file that holds `text` (UTF-8): code page 932 as a saved file would
// hold it, each character its system's code; or, when a character has no code page 932 form,
// the text as UTF-8 with a byte-order mark, the one route file that holds it and that `check`
// tells each such character of. Throws std::bad_alloc when memory runs out.
std::string routeFileBytes(const std::string& text);

// The local path of `uri` in the code page the system's file functions take (on Windows code
// page 932, its characters without a form as "?"); empty when it names no local file.
std::string documentPath(const std::string& uri);

// The findings of `document` as `stavora check` finds them in its route file's bytes.
FileFindings documentFindings(const LspDocument& document);
// The same in `run`, whose stop may end the check early (check/check.h).
FileFindings documentFindings(const LspDocument& document, CheckRun& run);

// `findings` of `document` as the array of a textDocument/publishDiagnostics: each with its code,
// severity, message, source "stavora", its row (as data.row) and its notes as related
// information, at its place in the text counted in `encoding` (the check's line and column found
// in the text, so that a text whose lone CRs break lines for the client and not for the check's
// numbers still shows each where it is); its range ends after the character it starts at, or
// where it starts at the end of a line.
nlohmann::json findingDiagnostics(const FileFindings& findings, const LspDocument& document,
                                  PositionEncoding encoding);
