// Hour lines and hour keys as the parser takes them, against what an author meant.
#include <algorithm>
#include <cstring>

#include "check/checker.h"
#include "cp932/characters.h"

// An hour line's departures as the parser takes them, and what an author did not mean.
void Checker::hourValue(const ReadNote& read, std::string_view v) {
    const ProfileEntry k = read.place.key;
    const size_t skip = quoteSkip(k, v);
    auto at = [&](size_t pos) { return valuePlace(k, skip + pos); };
    size_t departures = 0, pastSixty = SIZE_MAX;
    bool fullWidthTold = false;
    for (size_t p = 0; p < v.size();) {
        const size_t start = p;
        // As the parser sums it, wrapping at 32 bits, whose low 8 bits are the minute kept.
        uint32_t wrapped = 0, capped = 0;
        while (p < v.size() && v[p] >= '0' && v[p] <= '9') {
            const uint32_t digit = static_cast<uint32_t>(v[p] - '0');
            wrapped = wrapped * 10 + digit;
            capped = std::min<uint32_t>(capped * 10 + digit, 1000);
            ++p;
        }
        const bool seen = p != start;
        if (seen) {
            if (++departures == 61) pastSixty = start;
            if (capped > 59) {
                const uint32_t kept = wrapped & 0xFF;
                add(FindingCode::minuteOutOfRange, at(start),
                    {std::string(v.substr(start, p - start)),
                     capped > 255 ? ", and is read as " + std::to_string(kept) : ""});
            }
        }
        if (p < v.size() && v[p] == '(') {
            const size_t open = p++;
            const size_t close = v.find(')', p);
            const size_t end = close == std::string::npos ? v.size() : close;
            if (close == std::string::npos) add(FindingCode::noteOpen, at(open), {});
            if (seen && end - p > keptTextBytes) {
                const size_t kept = characterPrefix(v.data() + p, end - p, keptTextBytes);
                add(FindingCode::noteCut, at(p + kept),
                    {std::to_string(end - p), std::to_string(kept)});
            }
            p = end;
        } else if (p < v.size() && !fullWidthTold) {
            fullWidthTold = fullWidth(v, p, [&] { return at(p); });
        }
        if (p < v.size()) p += characterLength(v.data(), p, v.size());
    }
    if (pastSixty != SIZE_MAX) {
        add(FindingCode::departuresPastSixty, at(pastSixty),
            {messageUtf8(keyOf(read)), std::to_string(departures)});
    }
}

// An hour line of at most 60 minutes of up to 59, each perhaps with a closed note, apart
// from which it holds ASCII alone: nothing in it an author did not mean.
// Eight bytes at a time while they hold neither a "(" nor a byte of 0x80 or more, as most
// lines do: a byte's flag is its top bit, set for a digit, for a digit after a digit, ...
bool Checker::hourLineHasNothingToSay(const char* text, size_t length) {
    constexpr uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    size_t i = 0, digits = 0, minutes = 0;  // digits: of the run the last byte ended
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        const uint64_t open = w ^ (ones * '(');
        if ((w & tops) || ((open - ones) & ~open & tops)) break;
        // Bytes below 0x80 plus 0x80 - c have their top bit set from c on, and carry no
        // further.
        const uint64_t digit = (w + ones * (0x80 - '0')) & ~(w + ones * (0x80 - '9' - 1)) & tops;
        const uint64_t above5 = (w + ones * (0x80 - '6')) & digit;
        const uint64_t carry = digits > 0 ? 0x80 : 0;
        const uint64_t second = digit & ((digit << 8) | carry);
        const uint64_t third = second & ((second << 8) | (digits > 1 ? 0x80 : 0));
        if (third || (above5 & (second >> 8))) return false;
        if ((second & 0x80) && text[i - 1] > '5') return false;
        minutes += static_cast<size_t>(__builtin_popcountll(digit & ~((digit << 8) | carry)));
        digits = (digit >> 63) ? ((second >> 63) ? 2 : 1) : 0;
    }
    for (; i < length; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 2 || (digits == 2 && text[i - 1] > '5')) return false;
            minutes += digits == 1;
            continue;
        }
        digits = 0;
        if (c == '(') {
            const void* close = std::memchr(text + i, ')', length - i);
            if (!close) return false;
            i = static_cast<size_t>(static_cast<const char*>(close) - text);
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return minutes <= 60;
}

// Full-width digits, colons and brackets where the hour line needs ASCII.
template <class Place>
bool Checker::fullWidth(std::string_view v, size_t p, Place at) {
    if (p + 1 >= v.size()) return false;
    const unsigned char a = static_cast<unsigned char>(v[p]),
                        b = static_cast<unsigned char>(v[p + 1]);
    std::string ascii;
    if (a == 0x82 && b >= 0x4F && b <= 0x58) ascii = std::string(1, '0' + (b - 0x4F));
    if (a == 0x81 && b == 0x46) ascii = ":";
    if (a == 0x81 && b == 0x69) ascii = "(";
    if (a == 0x81 && b == 0x6A) ascii = ")";
    if (ascii.empty()) return false;
    add(FindingCode::fullWidthInHourLine, at(), {messageUtf8(v.data() + p, 2), ascii});
    return true;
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
    if (hour >= 1 && hour <= 24) {
        add(FindingCode::keyWithoutZeros, keyPlace(k), {messageUtf8(name), "2", padded(hour, 2)});
    } else {
        add(FindingCode::hourOutOfRange, keyPlace(k), {messageUtf8(name)});
    }
    return true;
}
