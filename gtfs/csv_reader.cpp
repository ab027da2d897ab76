#include "gtfs/csv_reader.h"

#include <cassert>
#include <cstring>

#include "log/language.h"

namespace {

// The bytes that end a run of a field's plain bytes: a quote, the line breaks and the NUL (which
// no field may hold), and outside quotes the comma.
struct RunEnds {
    bool plain[256] = {}, quoted[256] = {};
    RunEnds() {
        for (unsigned char c : {'"', '\n', '\r', '\0'}) plain[c] = quoted[c] = true;
        plain[static_cast<unsigned char>(',')] = true;
    }
};
const RunEnds runEnds;
const bool* const endsPlainRun = runEnds.plain;
const bool* const endsQuotedRun = runEnds.quoted;

// A byte that starts a character of UTF-8 (not one that continues one).
bool startsCharacter(unsigned char c) {
    return (c & 0xC0) != 0x80;
}

bool fail(CsvReader& r, uint32_t line, uint32_t column, const char* text) {
    r.error.line = line;
    r.error.column = column;
    r.error.text = text;
    r.stopped = true;
    return false;
}

// Starts the next field where the reader stands.
void startField(CsvReader& r) {
    r.state = CsvReader::State::fieldStart;
    r.fields.push_back({std::string_view(), r.line, r.column});
}

bool endField(CsvReader& r) {
    r.ends.push_back(static_cast<uint32_t>(r.text.size()));
    if (r.ends.size() > csvFieldLimit) {
        return fail(r, r.line, r.column, tr("a record of more than 4096 fields"));
    }
    return true;
}

// Hands the record read to the sink; a line with nothing on it is no record.
bool endRecord(CsvReader& r) {
    bool go = true;
    if (!r.recordEmpty) {
        if (!endField(r)) return false;
        assert(r.ends.size() == r.fields.size());
        uint32_t from = 0;
        for (size_t i = 0; i < r.fields.size(); ++i) {
            r.fields[i].text = std::string_view(r.text.data() + from, r.ends[i] - from);
            from = r.ends[i];
        }
        go = r.sink(r.fields);
        if (!go) r.stopped = true;
    }
    r.text.clear();
    r.ends.clear();
    r.fields.clear();
    r.recordEmpty = true;
    r.state = CsvReader::State::fieldStart;
    return go;
}

// The first byte of a record: its first field starts here.
void startRecord(CsvReader& r) {
    if (r.recordEmpty) {
        r.recordEmpty = false;
        r.fields.push_back({std::string_view(), r.line, r.column});
    }
}

// One byte of the table, the reader's position at it.
bool step(CsvReader& r, char c) {
    using State = CsvReader::State;
    // A NUL would end the text where a name is used: no field holds one.
    if (c == '\0') return fail(r, r.line, r.column, tr("a NUL byte in a field"));
    const bool lineEnd = c == '\n' || c == '\r';
    if (c == '\n' && r.afterCr) {
        // The LF of a CR LF: the CR ended the line already.
        r.afterCr = false;
        if (r.state != State::quoted) return true;
        r.text.push_back(c);
        return true;
    }
    r.afterCr = false;
    switch (r.state) {
        case State::quoted:
            if (c == '"') {
                r.state = State::quoteInQuoted;
            } else {
                r.text.push_back(c);
            }
            break;
        case State::quoteInQuoted:
            if (c == '"') {
                r.text.push_back(c);
                r.state = State::quoted;
                break;
            }
            [[fallthrough]];
        case State::fieldStart:
        case State::unquoted:
            if (lineEnd) {
                if (!endRecord(r)) return false;
            } else if (c == ',') {
                startRecord(r);
                if (!endField(r)) return false;
                r.column += 1;
                startField(r);
                return true;
            } else if (c == '"' && r.state == State::fieldStart) {
                startRecord(r);
                r.state = State::quoted;
                r.quoteLine = r.line;
                r.quoteColumn = r.column;
            } else {
                // Text after a closing quote, or a quote inside a field without quotes, is kept
                // as it stands, as feeds are read in practice.
                startRecord(r);
                r.text.push_back(c);
                r.state = State::unquoted;
            }
            break;
    }
    if (r.text.size() > csvRecordLimit) {
        return fail(r, r.fields.empty() ? r.line : r.fields.front().line,
                    r.fields.empty() ? r.column : r.fields.front().column,
                    tr("a record longer than 1 MiB"));
    }
    if (lineEnd) {
        ++r.line;
        r.column = 1;
        r.afterCr = c == '\r';
    } else if (startsCharacter(static_cast<unsigned char>(c))) {
        ++r.column;
    }
    return true;
}

// Eight bytes of a line as one word, the first byte lowest.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the words of a line are read little-endian");
constexpr uint64_t highBits = 0x8080808080808080u, commaBytes = 0x2C2C2C2C2C2C2C2Cu,
                   quoteBytes = 0x2222222222222222u, crBytes = 0x0D0D0D0D0D0D0D0Du;

// The high bit of each byte of `x` that is zero, and no other bit.
uint64_t zeroBytes(uint64_t x) {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & low7) + low7) | x | low7);
}

// Member by member: a field built whole and copied in would be stored in parts and read back
// at once, which stalls.
void addField(std::vector<CsvField>& fields, std::string_view text, uint32_t line,
              uint32_t column) {
    CsvField& field = fields.emplace_back();
    field.text = text;
    field.line = line;
    field.column = column;
}

// A whole line at the start of a record, without quotes and without a CR but right before its LF,
// handed to the sink straight from the chunk: the fields and places the general step would give.
// Returns the bytes taken, 0 when the line is not such a one (the general step reads it), or
// SIZE_MAX when the sink stopped the reading.
size_t plainLine(CsvReader& r, const char* data, size_t size) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!lf) return 0;
    const size_t end = static_cast<size_t>(lf - data);
    size_t content = end;
    if (content > 0 && data[content - 1] == '\r') --content;
    if (content == 0 || content > csvRecordLimit || std::memchr(data, '"', content) ||
        std::memchr(data, '\r', content)) {
        return 0;
    }
    r.fields.clear();
    uint32_t column = r.column, fieldColumn = column;  // of the byte at i, of the field's start
    size_t start = 0;
    for (size_t i = 0; i < content;) {
        uint64_t word;
        if (content - i >= 8 && (std::memcpy(&word, data + i, 8), (word & highBits) == 0) &&
            zeroBytes(word) == 0) {
            // Eight characters of ASCII, their commas found at once.
            for (uint64_t commas = zeroBytes(word ^ commaBytes); commas != 0;
                 commas &= commas - 1) {
                const size_t at = static_cast<size_t>(__builtin_ctzll(commas)) / 8;
                addField(r.fields, std::string_view(data + start, i + at - start), r.line,
                         fieldColumn);
                fieldColumn = column + static_cast<uint32_t>(at) + 1;
                start = i + at + 1;
            }
            column += 8;
            i += 8;
            continue;
        }
        const char c = data[i];
        if (c == '\0') {  // an error, which the general step tells at its place
            r.fields.clear();
            return 0;
        }
        if (c == ',') {
            addField(r.fields, std::string_view(data + start, i - start), r.line, fieldColumn);
            fieldColumn = column + 1;
            start = i + 1;
        }
        column += startsCharacter(static_cast<unsigned char>(c));
        ++i;
    }
    addField(r.fields, std::string_view(data + start, content - start), r.line, fieldColumn);
    if (r.fields.size() > csvFieldLimit) {
        r.fields.clear();
        return 0;
    }
    const bool go = r.sink(r.fields);
    r.fields.clear();
    if (!go) {
        r.stopped = true;
        return SIZE_MAX;
    }
    ++r.line;
    r.column = 1;
    r.afterCr = false;
    return end + 1;
}

}  // namespace

bool csvFeed(CsvReader& r, const char* data, size_t size) {
    if (r.stopped) return false;
    size_t pos = 0;
    if (!r.started) {
        // The byte-order mark, perhaps split across chunks, is no part of the first field.
        static const char bom[] = "\xEF\xBB\xBF";
        while (pos < size && r.mark.size() < 3 && data[pos] == bom[r.mark.size()]) {
            r.mark.push_back(data[pos++]);
        }
        if (r.mark.size() < 3 && pos == size) return true;
        r.started = true;
        if (r.mark.size() < 3) {
            const std::string taken = r.mark;
            for (char c : taken) {
                if (!step(r, c)) return false;
            }
        }
    }
    while (pos < size) {
        // A run of plain bytes inside a field is taken whole; the bytes that end or delimit
        // something go one at a time.
        using State = CsvReader::State;
        if (r.state == State::fieldStart && r.recordEmpty && !r.afterCr) {
            const size_t taken = plainLine(r, data + pos, size - pos);
            if (taken == SIZE_MAX) return false;
            if (taken > 0) {
                pos += taken;
                continue;
            }
        }
        const char c = data[pos];
        // The comma and the line feed between plain fields, the most frequent bytes that end
        // something, without the general step.
        if ((r.state == State::unquoted || r.state == State::fieldStart) && !r.recordEmpty) {
            if (c == ',') {
                r.afterCr = false;
                if (!endField(r)) return false;
                r.column += 1;
                startField(r);
                ++pos;
                continue;
            }
            if (c == '\n' && !r.afterCr) {
                if (!endRecord(r)) return false;
                ++r.line;
                r.column = 1;
                ++pos;
                continue;
            }
        }
        if (r.state == State::fieldStart && c != '"' && c != ',' && c != '\n' && c != '\r') {
            startRecord(r);
            r.state = State::unquoted;
        }
        if (r.state == State::unquoted || r.state == State::quoted) {
            const bool quoted = r.state == State::quoted;
            size_t end = pos;
            uint32_t characters = 0;
            const bool* const ends = quoted ? endsQuotedRun : endsPlainRun;
            while (end < size && !ends[static_cast<unsigned char>(data[end])]) {
                characters += startsCharacter(static_cast<unsigned char>(data[end]));
                ++end;
            }
            if (end > pos) {
                r.afterCr = false;
                r.text.append(data + pos, end - pos);
                r.column += characters;
                pos = end;
                if (r.text.size() > csvRecordLimit) {
                    return fail(r, r.fields.front().line, r.fields.front().column,
                                tr("a record longer than 1 MiB"));
                }
                continue;
            }
        }
        if (!step(r, data[pos++])) return false;
    }
    return true;
}

bool csvFinish(CsvReader& r) {
    if (r.stopped) return false;
    if (!r.started) {
        r.started = true;
        const std::string taken = r.mark;
        for (char c : taken) {
            if (!step(r, c)) return false;
        }
    }
    if (r.state == CsvReader::State::quoted) {
        return fail(r, r.quoteLine, r.quoteColumn, tr("a quoted field is never closed"));
    }
    return endRecord(r);
}

bool csvSplitLine(std::string_view line, std::string_view* fields, size_t maxFields,
                  size_t& count) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t size = line.size();
    if (size == 0 || size > csvRecordLimit || maxFields == 0) return false;
    const char* data = line.data();
    count = 0;
    size_t start = 0;
    const auto cut = [&](size_t at) {
        if (count + 1 == maxFields) return false;
        fields[count++] = std::string_view(data + start, at - start);
        start = at + 1;
        return true;
    };
    size_t i = 0;
    for (; size - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        if ((zeroBytes(word) | zeroBytes(word ^ quoteBytes) | zeroBytes(word ^ crBytes)) != 0) {
            return false;
        }
        for (uint64_t commas = zeroBytes(word ^ commaBytes); commas != 0; commas &= commas - 1) {
            if (!cut(i + static_cast<size_t>(__builtin_ctzll(commas)) / 8)) return false;
        }
    }
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\0' || c == '"' || c == '\r') return false;
        if (c == ',' && !cut(i)) return false;
    }
    fields[count++] = std::string_view(data + start, size - start);
    return true;
}
