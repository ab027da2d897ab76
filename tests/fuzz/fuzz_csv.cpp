// The feed tables' CSV reader over any bytes: read whole and read in chunks of every size the
// first byte picks, it gives the same records, fields and places, or the same error at the same
// place; every field lies at a line and column from 1, and no record passes the limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtfs/csv_reader.h"

namespace {

struct Read {
    std::vector<std::string> fields;  // each record's fields, then a line break
    std::vector<uint32_t> places;
    CsvError error;
    bool ok;
};

Read readIn(const char* data, size_t size, size_t chunk) {
    Read out;
    CsvReader reader;
    reader.sink = [&](const std::vector<CsvField>& fields) {
        if (fields.empty() || fields.size() > csvFieldLimit + 1) std::abort();
        size_t bytes = 0;
        for (const CsvField& f : fields) {
            if (f.line < 1 || f.column < 1) std::abort();
            out.fields.emplace_back(f.text);
            out.places.push_back(f.line);
            out.places.push_back(f.column);
            bytes += f.text.size();
        }
        if (bytes > csvRecordLimit + 1) std::abort();
        out.fields.emplace_back("\n");
        return true;
    };
    bool ok = true;
    for (size_t at = 0; ok && at < size; at += chunk) {
        ok = csvFeed(reader, data + at, size - at < chunk ? size - at : chunk);
    }
    out.ok = ok && csvFinish(reader);
    out.error = reader.error;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const Read whole = readIn(text, size, size == 0 ? 1 : size);
    const size_t chunk = size == 0 ? 1 : 1 + data[0] % 16;
    const Read parts = readIn(text, size, chunk);
    if (whole.ok != parts.ok || whole.fields != parts.fields || whole.places != parts.places ||
        whole.error.line != parts.error.line || whole.error.column != parts.error.column ||
        whole.error.text != parts.error.text) {
        std::abort();
    }
    if (!whole.ok && (whole.error.line < 1 || whole.error.text.empty())) std::abort();
    return 0;
}
