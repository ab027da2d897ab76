// Hour lines and hour keys as the parser takes them, against what an author meant.
#include <algorithm>
#include <cstring>

#include "check/checker.h"
#include "cp932/characters.h"
#include "log/language.h"
#include "store/route.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The blanks that separate minutes as an author means them: ASCII blanks, the comma, and the
// full-width blank (0x81 0x40).
size_t blankLength(std::string_view v, size_t p) {
    if (v[p] == ' ' || v[p] == '\t' || v[p] == ',') return 1;
    if (p + 1 < v.size() && static_cast<unsigned char>(v[p]) == 0x81 &&
        static_cast<unsigned char>(v[p + 1]) == 0x40)
        return 2;
    return 0;
}

// The ASCII character that a full-width digit, colon or bracket at `p` stands for, if it is one.
std::string fullWidthAscii(std::string_view v, size_t p) {
    if (p + 1 >= v.size()) return {};
    const unsigned char a = static_cast<unsigned char>(v[p]),
                        b = static_cast<unsigned char>(v[p + 1]);
    if (a == 0x82 && b >= 0x4F && b <= 0x58) return std::string(1, '0' + (b - 0x4F));
    if (a == 0x81 && b == 0x46) return ":";
    if (a == 0x81 && b == 0x69) return "(";
    if (a == 0x81 && b == 0x6A) return ")";
    return {};
}

}  // namespace

// An hour line's departures as the parser takes them, and what an author did not mean.
void Checker::hourValue(const ReadNote& read, std::string_view v) {
    const ProfileEntry k = read.place.key;
    const size_t skip = quoteSkip(k, v);
    auto at = [&](size_t pos) { return valuePlace(k, skip + pos); };
    size_t departures = 0, pastSixty = SIZE_MAX;
    bool fullWidthTold = false, junkTold = false;
    uint64_t minutesSeen = 0;  // bit m: minute m kept
    int lastMinute = -1;
    size_t timeColon = SIZE_MAX;  // the colon of a time told of, not told again
    bool minuteOfTime = false;    // the next minute is a time's, told with it
    // Within full-width brackets the author meant a note: what the parser makes of its text
    // (minutes, separators) follows from the brackets.
    size_t fullWidthFinding = SIZE_MAX;
    bool inFullWidthNote = false;
    auto tell = [&](FindingCode code, LinePlace place, const std::vector<std::string>& arguments) {
        add(code, place, arguments);
        if (inFullWidthNote && fullWidthFinding != SIZE_MAX)
            follows(findings.size() - 1, fullWidthFinding);
    };
    for (size_t p = 0; p < v.size();) {
        const size_t start = p;
        // As the parser sums it, wrapping at 32 bits, whose low 8 bits are the minute kept.
        uint32_t wrapped = 0, capped = 0;
        while (p < v.size() && isDigit(v[p])) {
            const uint32_t digit = static_cast<uint32_t>(v[p] - '0');
            wrapped = wrapped * 10 + digit;
            capped = std::min<uint32_t>(capped * 10 + digit, 1000);
            ++p;
        }
        const bool seen = p != start;
        // A time, H:MM: the hour is read as a minute and the minutes as another.
        size_t after = p + 1;
        const bool colon = seen && p < v.size() && v[p] == ':';
        while (colon && after < v.size() && isDigit(v[after])) ++after;
        const bool time = colon && after > p + 1;
        if (seen) {
            junkTold = false;
            if (++departures == departuresPerHour + 1) pastSixty = start;
            if (capped > 59) {
                const uint32_t kept = wrapped & 0xFF;
                tell(FindingCode::minuteOutOfRange, at(start),
                     {std::string(v.substr(start, p - start)),
                      capped > 255 ? fillMessage(tr(", and is read as {1}"), {std::to_string(kept)})
                                   : ""});
            } else if (departures <= departuresPerHour && !time && !minuteOfTime) {
                const int minute = static_cast<int>(capped);
                const std::string written(v.substr(start, p - start));
                if (minutesSeen >> minute & 1) {
                    tell(FindingCode::minuteRepeated, at(start), {written});
                } else if (minute < lastMinute) {
                    tell(FindingCode::minutesOutOfOrder, at(start),
                         {written, std::to_string(lastMinute)});
                }
                minutesSeen |= uint64_t{1} << minute;
                lastMinute = std::max(lastMinute, minute);
            }
            minuteOfTime = false;
        }
        if (time) {
            const std::string hour(v.substr(start, p - start));
            const long hourNumber =
                capped >= 1 && capped <= hoursPerTimetable ? static_cast<long>(capped) : 0;
            add(FindingCode::timeInHourLine, at(start),
                {std::string(v.substr(start, after - start)), hour,
                 std::string(v.substr(p + 1, after - p - 1)),
                 hourNumber ? padded(hourNumber, 2) : tr("of its hour")});
            timeColon = p;
            minuteOfTime = true;
        }
        if (p < v.size() && v[p] == '(') {
            const size_t open = p++;
            const size_t close = v.find(')', p);
            const size_t end = close == std::string::npos ? v.size() : close;
            if (close == std::string::npos) add(FindingCode::noteOpen, at(open), {});
            if (!seen && end > p) add(FindingCode::noteDropped, at(open), {});
            if (seen && end - p > noteMaxBytes) {
                const size_t kept = characterPrefix(v.data() + p, end - p, noteMaxBytes);
                add(FindingCode::noteCut, at(p + kept),
                    {std::to_string(end - p), std::to_string(kept)});
            }
            p = end;
            junkTold = false;
        } else if (p < v.size()) {
            const size_t blank = blankLength(v, p);
            const std::string ascii = blank ? std::string() : fullWidthAscii(v, p);
            if (!ascii.empty()) {
                if (!fullWidthTold) {
                    add(FindingCode::fullWidthInHourLine, at(p),
                        {messageUtf8(v.data() + p, 2), ascii});
                    fullWidthTold = true;
                    fullWidthFinding = findings.size() - 1;
                }
                if (ascii == "(") inFullWidthNote = true;
                if (ascii == ")") inFullWidthNote = false;
            } else if (blank || p == timeColon) {
                junkTold = false;
            } else if (!junkTold) {
                // One finding for a run of such characters, at its first.
                tell(FindingCode::notMinuteInHourLine, at(p),
                     {messageUtf8(v.data() + p, characterLength(v.data(), p, v.size()))});
                junkTold = true;
            }
        }
        if (p < v.size()) p += characterLength(v.data(), p, v.size());
    }
    if (pastSixty != SIZE_MAX) {
        add(FindingCode::departuresPastSixty, at(pastSixty),
            {messageUtf8(keyOf(read)), std::to_string(departures)});
    }
}

// An hour line of at most 60 minutes of up to 59, rising, each perhaps with a closed note
// right after it, between them ASCII blanks and commas alone: nothing in it an author did not
// mean. One pass over the bytes, as most lines are.
bool Checker::hourLineHasNothingToSay(const char* text, size_t length) {
    int last = -1, minute = 0;
    size_t digits = 0, minutes = 0;  // digits: of the run the last byte ended
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 2 || (digits == 2 && text[i - 1] > '5')) return false;
            minute = digits == 1 ? c - '0' : minute * 10 + (c - '0');
            minutes += digits == 1;
            continue;
        }
        if (digits > 0) {
            if (minute <= last) return false;
            last = minute;
        }
        const bool afterMinute = digits > 0;
        digits = 0;
        if (c == '(') {
            const void* close = std::memchr(text + i, ')', length - i);
            if (!close || !afterMinute) return false;
            i = static_cast<size_t>(static_cast<const char*>(close) - text);
        } else if (c != ' ' && c != '\t' && c != ',') {
            return false;
        }
    }
    if (digits > 0 && minute <= last) return false;
    return minutes <= departuresPerHour;
}

// An hour key written otherwise than 01 to 24.
bool Checker::hourKey(ProfileEntry k, const std::string& name) {
    // Full-width digits: ０ to ９ are 0x82 0x4F to 0x82 0x58.
    bool fullWidthDigits = !name.empty() && name.size() % 2 == 0;
    for (size_t i = 0; fullWidthDigits && i < name.size(); i += 2) {
        const unsigned char b = static_cast<unsigned char>(name[i + 1]);
        fullWidthDigits = static_cast<unsigned char>(name[i]) == 0x82 && b >= 0x4F && b <= 0x58;
    }
    if (fullWidthDigits) {
        add(FindingCode::fullWidthInHourLine, keyPlace(k),
            {messageUtf8(name.substr(0, 2)),
             std::string(1, static_cast<char>('0' + (name[1] - 0x4F)))});
        return true;
    }
    if (name.empty() || name.size() > 6 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const long hour = std::stol(name);
    if (hour >= 1 && hour <= static_cast<long>(hoursPerTimetable)) {
        add(FindingCode::keyWithoutZeros, keyPlace(k), {messageUtf8(name), "2", padded(hour, 2)});
    } else {
        add(FindingCode::hourOutOfRange, keyPlace(k), {messageUtf8(name)});
    }
    return true;
}
