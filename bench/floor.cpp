/*
 * Times the work of a conversion with plain POSIX calls. Each route file is loaded whole and
 * walked line by line in its buffer, without copying lines out; hour lines and pictures are
 * handled on the way, and what is parsed goes only into counts and a running checksum. The output
 * is written once after all the route files, and its bytes do not depend on what was parsed. A
 * route file that cannot be read ends the run before any output; a picture that cannot be read is
 * merely not counted.
 */
#include "bench/floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Reads a whole file into `buffer` (grown as needed, never shrunk); false when it cannot.
bool readWhole(const std::string& path, std::vector<char>& buffer, size_t* size) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    size_t length = ok ? static_cast<size_t>(st.st_size) : 0;
    // The buffer may stay longer than this file and hold an earlier file's tail, so callers must
    // go by the size returned, not by buffer.size().
    if (buffer.size() < length) buffer.resize(length);
    size_t got = 0;
    while (ok && got < length) {
        ssize_t n = ::read(fd, buffer.data() + got, length - got);
        // End of file before the length fstat gave counts as failure, which also keeps the loop
        // from spinning on zero-byte reads.
        if (n <= 0) ok = false;
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    ::close(fd);
    *size = length;
    return ok;
}

// Minutes and note lengths of one hour line, as the store keeps them.
uint32_t parseDepartures(const char* text, size_t n, uint64_t* checksum) {
    uint32_t count = 0;
    for (size_t j = 0; j < n;) {
        unsigned minute = 0;
        bool seen = false;
        while (j < n && text[j] >= '0' && text[j] <= '9') {
            minute = minute * 10 + static_cast<unsigned>(text[j++] - '0');
            seen = true;
        }
        // The note's length is the bytes between the brackets; an unclosed one runs to the end of
        // the line. From a checksum of 0, "05(ab) 15" gives 5 * 256 + 2 = 1282, then 1282 * 31 +
        // 15 * 256 = 43582, and a count of 2.
        size_t note = 0;
        if (j < n && text[j] == '(') {
            const void* close = std::memchr(text + j, ')', n - j);
            size_t end = close ? static_cast<size_t>(static_cast<const char*>(close) - text) : n;
            note = end - j - 1;
            j = end;
        }
        if (seen) {
            ++count;
            *checksum = *checksum * 31 + minute * 256 + note;
        }
        ++j;
    }
    return count;
}

// A picture is named by a key ending in "図" (路線図, 駅図, 周辺案内NNNN案内図).
bool namesPicture(const char* key, size_t length) {
    return length >= 2 && key[length - 2] == '\x90' && key[length - 1] == '\x7D';
}

bool isHourKey(const char* key, size_t length) {
    return length == 2 && key[0] >= '0' && key[0] <= '9' && key[1] >= '0' && key[1] <= '9';
}

bool writeDatabase(const std::string& folder, uint64_t bytes) {
    const std::string temporary = folder + "/StavoraDB.TMP", target = folder + "/StavoraDB.PDB";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    static char chunk[1 << 20];
    bool ok = true;
    // For 2,500,000 bytes this writes two full chunks and then 402,848 bytes; a short write counts
    // as failure.
    for (uint64_t left = bytes; ok && left > 0;) {
        size_t n = left < sizeof chunk ? static_cast<size_t>(left) : sizeof chunk;
        ok = ::write(fd, chunk, n) == static_cast<ssize_t>(n);
        left -= n;
    }
    // The call stands before "&& ok" so that it runs even after a failed write; likewise close,
    // which would otherwise leak the descriptor. Syncing comes before the rename, so the final
    // name is given only to data already flushed.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace

FloorResult floorConvert(const std::vector<std::string>& routeFiles, const std::string& folder,
                         uint64_t databaseBytes) {
    FloorResult result{};
    // Kept across files so that their memory is reused. They must be two buffers, as a picture is
    // read while the route's text is still being walked.
    std::vector<char> route, picture;
    std::string picturePath;
    result.ok = true;
    for (const std::string& path : routeFiles) {
        size_t size = 0;
        if (!readWhole(path, route, &size)) return result.ok = false, result;
        result.routeBytes += size;
        const size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        const char* text = route.data();
        for (size_t pos = 0; pos < size;) {
            const char* newline =
                static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
            size_t end = newline ? static_cast<size_t>(newline - text) : size;
            size_t lineEnd = end > pos && text[end - 1] == '\r' ? end - 1 : end;
            const char* line = text + pos;
            size_t length = lineEnd - pos;
            // Without a last newline, end is size, so pos passes size and the loop stops.
            pos = end + 1;
            if (length == 0) continue;
            if (line[0] == '[') {
                ++result.sections;
                result.checksum = result.checksum * 31 + length;
                continue;
            }
            const char* equals = static_cast<const char*>(std::memchr(line, '=', length));
            if (!equals) continue;
            const size_t keyLength = static_cast<size_t>(equals - line);
            const char* value = equals + 1;
            const size_t valueLength = length - keyLength - 1;
            ++result.values;
            if (isHourKey(line, keyLength)) {
                result.departures += parseDepartures(value, valueLength, &result.checksum);
            } else if (namesPicture(line, keyLength) && valueLength > 0) {
                picturePath.assign(base).append(value, valueLength);
                size_t bytes = 0;
                if (readWhole(picturePath, picture, &bytes)) {
                    ++result.pictures;
                    result.pictureBytes += bytes;
                    // An empty picture has no last byte, so it adds 0.
                    result.checksum = result.checksum * 31 +
                                      static_cast<unsigned char>(bytes ? picture[bytes - 1] : 0);
                }
            } else {
                result.checksum = result.checksum * 31 + valueLength;
            }
        }
    }
    result.ok = writeDatabase(folder, databaseBytes);
    return result;
}
