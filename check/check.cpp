#include "check/check.h"

FileFindings checkRouteFile(const char*, const std::string& shown, CheckRun&) {
    return {shown, {}};
}
