/*
 * Turns the JSON of positions and ranges into TextPosition and PositionRange, throwing at the
 * first thing that does not fit. Both ends of a range go through messagePosition, so they pass the
 * same checks as a lone position.
 */
#include "lsp/positions.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

uint32_t unsignedField(const nlohmann::json& object, const char* name) {
    const auto it = object.find(name);
    // Compared at 64 bits before narrowing, as 4294967296 would otherwise read as 0. A parsed -1
    // or 1.0 is not stored as unsigned, so it is refused too.
    if (it == object.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX)
        throw std::invalid_argument(std::string("the position has no ") + name);
    return it->get<uint32_t>();
}

const nlohmann::json& member(const nlohmann::json& object, const char* name) {
    if (!object.is_object() || !object.contains(name))
        throw std::invalid_argument(std::string("the range has no ") + name);
    return object[name];
}

}  // namespace

TextPosition messagePosition(const nlohmann::json& position) {
    if (!position.is_object()) throw std::invalid_argument("a position is expected");
    return {unsignedField(position, "line"), unsignedField(position, "character")};
}

PositionRange messageRange(const nlohmann::json& range) {
    const PositionRange read{messagePosition(member(range, "start")),
                             messagePosition(member(range, "end"))};
    // An empty range passes: 3:5 to 3:5 is taken, 3:5 to 3:4 is not.
    if (read.end.line < read.start.line ||
        (read.end.line == read.start.line && read.end.character < read.start.character))
        throw std::invalid_argument("the range ends before it starts");
    return read;
}
