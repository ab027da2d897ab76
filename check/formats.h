// The three forms `stavora check` prints its findings in: the one compilers use
// (FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]), a JSON array, and SARIF 2.1.0. All UTF-8.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"

enum class FindingFormat { gnu, json, sarif };

// The format named `name` ("gnu", "json", "sarif"); false for any other name.
bool findingFormatNamed(const std::string& name, FindingFormat& format);

// The unit a form counts columns in unless told: display columns for the compilers' form, as
// compilers count them; characters for JSON, as it always counted. SARIF counts UTF-16 code
// units whatever it is told, and says so in the log.
ColumnUnit defaultColumnUnit(FindingFormat format);

// The whole output for the findings of every file checked, in order, the columns of the
// compilers' form and of JSON counted in `unit`.
std::string formatFindings(FindingFormat format, const std::vector<FileFindings>& files,
                           const char* toolVersion, ColumnUnit unit);

// How a path names its folders: on Windows "\" separates them as "/" does, and "C:" starts a
// drive path; on POSIX both are characters of a name.
enum class PathStyle { posix, windows };
#ifdef _WIN32
constexpr PathStyle systemPathStyle = PathStyle::windows;
#else
constexpr PathStyle systemPathStyle = PathStyle::posix;
#endif

// A path as given made a URI reference, as SARIF's artifact locations take it: every byte but
// the unreserved ones and the separators is percent-encoded, each separator becomes "/", and a
// Windows drive path becomes a file URI.
std::string pathUri(const std::string& path, PathStyle style = systemPathStyle);
