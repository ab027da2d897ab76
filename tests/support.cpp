/*
 * Builds the inputs the tests feed to the program and turns its results into text they can
 * compare. Files go into a temporary folder that disappears with its object; routes are assembled
 * directly from zeroed blocks, as releaseRoute expects to free them. The fixture empties the store
 * around each test and installs a recorder, whose entries are read back as UTF-8 lines. Exported
 * databases are checked twice, by a small record reader here and by Perl's Palm::PDB.
 */
#include "tests/support.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/memory.h"
#include "platform/text.h"
#include "store/route.h"

namespace {

std::string convert(const char* from, const char* to, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    // Four output bytes for each input byte, plus four, leave ample room for conversion between
    // these two encodings.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = &out[0];
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
        iconv_close(cd);
        throw std::runtime_error("text does not convert: " + text);
    }
    iconv_close(cd);
    // iconv lowers outLeft as it writes, so the difference is the length actually produced; the
    // unused zero bytes are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string cp932(const std::string& utf8Text) {
    return convert("UTF-8", "CP932", utf8Text);
}
std::string utf8(const std::string& cp932Text) {
    return convert("CP932", "UTF-8", cp932Text);
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stavora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
}

TempFolder::~TempFolder() {
    // With an error_code, a failed deletion is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string TempFolder::file(const std::string& name) const {
    return path + "/" + name;
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
    std::string full = file(name);
    // The name may contain subfolders, which are created first.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

// Returns the path of the copied route file. copy_file throws when the target exists, so a folder
// can take the sample only once.
std::string copySample(const TempFolder& folder) {
    const std::filesystem::path source =
        std::filesystem::path(STAVORA_SOURCE_DIR) / "examples/sample";
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
        std::filesystem::copy_file(entry.path(),
                                   std::filesystem::path(folder.path) / entry.path().filename());
    }
    return folder.file("minato.tdf");
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened gives an end iterator, hence an empty list. The order of the
    // names is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".stavora-", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            found.push_back(name);
        }
    }
    return found;
}

// True for folders as well as files, since only the success of stat counts.
bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Draws a picture from text rows of '#' and '.'. The first row sets the width, so the others must
// be at least as long.
std::string monoBmp(const std::vector<std::string>& rows, BmpRows order, BmpPalette palette) {
    const uint32_t height = static_cast<uint32_t>(rows.size());
    const uint32_t width = height ? static_cast<uint32_t>(rows[0].size()) : 0;
    const uint32_t stride = bmpRowBytes(width);
    // The bit of a pixel is the index of its colour in the palette.
    const char setBit = palette == BmpPalette::blackFirst ? '.' : '#';
    std::string pixels;
    for (uint32_t i = 0; i < height; ++i) {
        // Bottom-up files store the last row first: with 3 rows, i = 0 takes rows[2].
        const std::string& source = rows[order == BmpRows::topDown ? i : height - 1 - i];
        std::string row(stride, '\0');
        for (uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Padding up to the
            // stride stays zero.
            if (source[x] == setBit) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        pixels += row;
    }
    return oneBitBmp(width, height, order, palette, pixels);
}

void ReportTest::SetUp() {
    registryReleaseAll();
    startRecording(recorder);
}

void ReportTest::TearDown() {
    // The installed sink lives inside the recorder, so the previous one must be back before the
    // fixture is destroyed.
    stopRecording(recorder);
    registryReleaseAll();
}

std::vector<std::string> ReportTest::reported() const {
    std::vector<std::string> lines;
    for (const ReportEntry& e : recorder.entries) {
        if (e.isNotice) {
            lines.push_back("notice: " + utf8(e.text) +
                            (e.kind == NoticeKind::warning ? " (warning)" : ""));
        } else {
            lines.push_back("row: " + utf8(e.name) + " | " + utf8(e.operation) + " | " +
                            utf8(e.result));
        }
    }
    return lines;
}

// The length field has 8 bits, so the text may have at most 255 bytes; 256 would be recorded as
// length 0.
CountedString* makeText(const std::string& bytes) {
    CountedString* s = static_cast<CountedString*>(zeroAlloc(bytes.size() + 2));
    s->length = static_cast<uint8_t>(bytes.size());
    std::memcpy(countedText(s), bytes.data(), bytes.size());
    return s;
}

// Header and pixels share one block. The size field has 16 bits, so the pixel bytes must not
// exceed 65535.
MonoImage* makePicture(uint16_t width, uint16_t height, uint8_t fill) {
    const size_t size = monoRowBytes(width) * size_t{height};
    MonoImage* image = static_cast<MonoImage*>(zeroAlloc(sizeof(MonoImage) + size));
    image->size = static_cast<uint16_t>(size);
    image->width = width;
    image->height = height;
    std::memset(monoPixels(image), fill, size);
    return image;
}

// Each pair gives a station's timetable and guide counts, each at most 255: {{3, 2}, {0, 0}} makes
// station s1 with 3 timetables and 2 guides, and s2 with none. The caller owns the route until
// registryAdd accepts it; a refused one must go to releaseRoute.
Route* makeRoute(const std::string& name, const std::vector<std::pair<int, int>>& stations) {
    Route* route = static_cast<Route*>(zeroAlloc(sizeof(Route)));
    route->name = makeText(name);
    route->map = makePicture(0, 0, 0);
    route->stationCount = static_cast<uint8_t>(stations.size());
    route->stations = static_cast<Station*>(zeroAlloc(stations.size() * sizeof(Station)));
    for (size_t i = 0; i < stations.size(); ++i) {
        Station& st = route->stations[i];
        st.name = makeText("s" + std::to_string(i + 1));
        st.map = makePicture(0, 0, 0);
        st.timetableCount = static_cast<uint8_t>(stations[i].first);
        st.timetables = static_cast<Timetable*>(zeroAlloc(st.timetableCount * sizeof(Timetable)));
        for (int t = 0; t < st.timetableCount; ++t) st.timetables[t].name = makeText("t");
        st.guideCount = static_cast<uint8_t>(stations[i].second);
        st.guides = static_cast<Guide*>(zeroAlloc(st.guideCount * sizeof(Guide)));
        for (int g = 0; g < st.guideCount; ++g) {
            st.guides[g].name = makeText("g");
            st.guides[g].picture = makePicture(0, 0, 0);
            st.guides[g].text = makeText("");
        }
    }
    return route;
}

// Cuts one record out of a PDB file. An index or offset outside the file gives an empty string,
// which looks the same as an empty record.
std::string databaseRecord(const std::string& file, size_t index) {
    auto be = [&file](size_t at, int bytes) {
        size_t value = 0;
        // Big-endian; the cast keeps bytes from 0x80 up from being sign-extended.
        for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<uint8_t>(file[at + i]);
        return value;
    };
    const size_t listAt = 78, entryBytes = 8;
    if (file.size() < listAt) return {};
    const size_t count = be(76, 2);
    if (index >= count || file.size() < listAt + count * entryBytes) return {};
    const size_t begin = be(listAt + index * entryBytes, 4);
    // Records carry no length, so one ends where the next begins, and the last at the end of the
    // file. For index 1 of 2, the offset is read at 78 + 8 = 86.
    const size_t end = index + 1 < count ? be(listAt + (index + 1) * entryBytes, 4) : file.size();
    if (begin > end || end > file.size()) return {};
    return file.substr(begin, end - begin);
}

// Prints name, type, creator and record count on one line, then an id:length pair for each record
// on the next.
std::string palmPdbSummary(const std::string& database) {
    const std::string script =
        "perl -MPalm::PDB -MPalm::Raw -e '"
        "my $p = Palm::PDB->new; $p->Load($ARGV[0]);"
        "print qq{$p->{name} $p->{type} $p->{creator} }, scalar @{$p->{records}}, qq{\\n};"
        "print qq{$_->{id}:}, length($_->{data}), qq{ } for @{$p->{records}}; print qq{\\n}' '" +
        database + "' 2>&1";
    // Perl's error output is merged into the pipe, so the failure text below carries its reason.
    FILE* pipe = popen(script.c_str(), "r");
    if (!pipe) return "cannot run perl";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    if (pclose(pipe) != 0) out = "Palm::PDB failed: " + out;
    return out;
}

std::string timetableText(const Timetable& timetable) {
    std::string out;
    const TimetableHour* current = nullptr;
    forEachDeparture(timetable,
                     [&](const TimetableHour& hour, const Departure& d, const char* note) {
                         // Hours are told apart by address, not by number, so the same object must
                         // be passed for all departures of an hour. The result reads like "7: 5
                         // 20(x)", with one line per hour.
                         if (&hour != current) {
                             out += (current ? "\n" : "") + std::to_string(hour.hour) + ":";
                             current = &hour;
                         }
                         out += " " + std::to_string(d.minute);
                         // The note is taken by its length, without relying on a terminating zero.
                         if (d.noteLength > 0) out += "(" + std::string(note, d.noteLength) + ")";
                     });
    return out;
}
