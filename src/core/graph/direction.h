#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/graph/fwd.h"

namespace quivel {

/// The direction code stored per edge in `_direction`, and the direction argument of
/// neighbourhood, expansion, sampling and traversal operations.
enum class Direction : unsigned char { Out = 0, In = 1, Both = 2, None = 3 };

/// The direction of a stored code, or nothing for a code outside 0 to 3.
std::optional<Direction> direction_from_code(std::int8_t code);

inline std::int8_t direction_code(Direction direction) { return static_cast<std::int8_t>(direction); }

/// "Out", "In", "Both" or "None".
std::string_view direction_name(Direction direction);

void debug_append(std::string& out, Direction direction);

}  // namespace quivel
