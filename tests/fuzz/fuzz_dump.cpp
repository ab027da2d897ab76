// The database reader behind "stavora dump": any bytes give a description or one line of error,
// never a read outside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "export/pdb_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, error;
    if (describeDatabase(data, size, text, error)) return 0;
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
}
