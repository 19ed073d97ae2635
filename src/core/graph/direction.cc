/*
 * Converts between stored direction codes, Direction values and their names.
 */
#include "core/graph/direction.h"

namespace quivel {

std::optional<Direction> direction_from_code(std::int8_t code) {
  if (code < 0 || code > 3) return std::nullopt;
  return static_cast<Direction>(code);
}

std::string_view direction_name(Direction direction) {
  constexpr std::string_view kNames[] = {"Out", "In", "Both", "None"};
  // The indexing relies on enum values 0 to 3 matching this array's order.
  return kNames[static_cast<int>(direction)];
}

void debug_append(std::string& out, Direction direction) { out += direction_name(direction); }

}  // namespace quivel
