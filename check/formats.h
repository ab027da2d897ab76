// The three forms `stavora check` prints its findings in: the one compilers use
// (FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE]), a JSON array, and SARIF 2.1.0. All UTF-8.
#pragma once

#include <string>
#include <vector>

#include "check/findings.h"

enum class FindingFormat { gnu, json, sarif };

// The format named `name` ("gnu", "json", "sarif"); false for any other name.
bool findingFormatNamed(const std::string& name, FindingFormat& format);

// The whole output for the findings of every file checked, in order.
std::string formatFindings(FindingFormat format, const std::vector<FileFindings>& files,
                           const char* toolVersion);

// A path as given made a URI reference, as SARIF's artifact locations take it: "\" becomes "/",
// a Windows drive path becomes a file URI, and every byte but the unreserved ones and "/" is
// percent-encoded.
std::string pathUri(const std::string& path);
