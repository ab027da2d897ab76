// The places and names that findings point at, and the text helpers of every job.
#include "check/checker.h"

#include <cstring>

#include "cp932/characters.h"
#include "log/language.h"
#include "platform/text.h"
#include "store/route.h"

std::string messageUtf8(const char* text, size_t length) {
    return utf8Text<std::string>(text, length);
}
std::string messageUtf8(const std::string& cp932) {
    return messageUtf8(cp932.data(), cp932.size());
}
std::string quoted(const std::string& cp932) {
    return "\"" + messageUtf8(cp932) + "\"";
}
std::string sectionLabel(const std::string& cp932) {
    return cp932.empty() ? tr("the section without a name") : "[" + messageUtf8(cp932) + "]";
}

std::string padded(long number, int width) {
    std::string digits = std::to_string(number);
    while (static_cast<int>(digits.size()) < width) digits.insert(0, "0");
    return digits;
}

void Checker::add(FindingCode code, LinePlace at, const std::vector<std::string>& arguments) {
    findings.push_back(makeFinding(code, at.line, at.column, arguments));
}

void Checker::addRow(FindingCode code, LinePlace at, const std::vector<std::string>& arguments,
                     const char* row) {
    add(code, at, arguments);
    findings.back().hasRow = true;
    findings.back().row = messageUtf8(row, std::strlen(row));
}

std::string Checker::name(uint32_t start, uint32_t length) const {
    return std::string(index.text.data() + start, length);
}

std::string Checker::sectionName(ProfileEntry s) const {
    return name(index.sections[s].nameStart, index.sections[s].nameLength);
}

std::string Checker::keyName(ProfileEntry k) const {
    return name(index.keys[k].nameStart, index.keys[k].nameLength);
}

LinePlace Checker::keyPlace(ProfileEntry k) const {
    return {index.keys[k].at.line, index.keys[k].at.column};
}

LinePlace Checker::sectionPlace(ProfileEntry s) const {
    const ProfileSection& sec = index.sections[s];
    if (sec.at.line != 0) return {sec.at.line, sec.at.column};
    // The keys before the first section have no header: their first line stands for it.
    if (sec.keyCount > 0) return keyPlace(sec.firstKey);
    return {1, 1};
}

// Where the value of key `k` starts, or `skip` bytes into it.
LinePlace Checker::valuePlace(ProfileEntry k, size_t skip) const {
    const ProfileKey& key = index.keys[k];
    if (!key.hasValue) return keyPlace(k);
    return profileTextPlace(index, key.valueStart + skip);
}

// Bytes a value's look-up leaves out in front of it: its opening quote.
size_t Checker::quoteSkip(ProfileEntry k, std::string_view answer) const {
    const ProfileKey& key = index.keys[k];
    return key.valueLength > answer.size() && key.valueLength >= 2 &&
                   (index.text[key.valueStart] == '"' || index.text[key.valueStart] == '\'')
               ? 1
               : 0;
}

LinePlace Checker::readPlace(size_t r) const {
    const ReadNote& read = recording.reads[r];
    if (read.place.key != profileNotFound) return keyPlace(read.place.key);
    // The keys before the first section have no header of their own to point at.
    const bool headed =
        read.place.section != profileNotFound && (index.sections[read.place.section].at.line != 0 ||
                                                  index.sections[read.place.section].keyCount > 0);
    if (headed) return sectionPlace(read.place.section);
    const size_t namer = namerOf[r];
    if (namer != SIZE_MAX && recording.reads[namer].place.key != profileNotFound)
        return valuePlace(recording.reads[namer].place.key);
    if (namer != SIZE_MAX) return readPlace(namer);
    return {1, 1};
}

// The answer a look-up gave, from the index.
std::string Checker::valueOf(const ReadNote& read) const {
    char value[profileBufferSize];
    const size_t length = profileStringAt(index, read.place.key, value, sizeof value);
    return std::string(value, length);
}

std::string Checker::keyOf(const ReadNote& read) const {
    return read.place.key != profileNotFound ? keyName(read.place.key) : asked(read).key;
}

// The names a look-up asked for; kept for those that found no key or drew a row.
const AskedNames& Checker::asked(const ReadNote& read) const {
    static const AskedNames none;
    return read.names == noNames ? none : recording.names[read.names];
}

// Only a look-up that found no key needs the one that named its section; it kept its names.
void Checker::findNamers() {
    namerOf.assign(recording.reads.size(), SIZE_MAX);
    for (size_t r = 0; r < recording.reads.size(); ++r) {
        const ReadNote& read = recording.reads[r];
        if (read.place.key == profileNotFound) {
            auto it = namers.find(asked(read).section);
            if (it != namers.end()) namerOf[r] = it->second;
        }
        if (read.role == ReadRole::stationName || read.role == ReadRole::timetableName) {
            // The section is looked up by the text as kept, at most 255 bytes.
            const std::string value = valueOf(read);
            namers[value.substr(0, characterPrefix(value.data(), value.size(), textMaxBytes))] = r;
        }
    }
}
