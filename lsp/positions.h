// Positions and ranges as a message writes them, checked before anything is done with them:
// each number a whole one from 0 that fits 32 bits, a range's end not before its start.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/document.h"

struct PositionRange {
    TextPosition start, end;
};

// The position object {"line", "character"}; throws std::invalid_argument when it is none.
TextPosition messagePosition(const nlohmann::json& position);
// The range object {"start", "end"}; throws std::invalid_argument when it is none or its end
// comes before its start.
PositionRange messageRange(const nlohmann::json& range);
