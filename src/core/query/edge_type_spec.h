#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quivel {

/// Which edge types an operation follows: one type, an ordered list of types, or any type.
struct EdgeTypeSpec {
  struct Single { std::string edge_type; };
  struct Multiple { std::vector<std::string> edge_types; };
  struct Any {};

  std::variant<Single, Multiple, Any> spec = Any{};
};

/// Whether an edge of type `type` is followed: `Any` always, `Single` on byte-for-byte equality,
/// `Multiple` when one of its texts is equal (an empty list follows nothing).
bool edge_type_accepts(const EdgeTypeSpec& spec, std::string_view type);

/// `Single("KNOWS")`, `Multiple(["KNOWS", "LIKES"])` or `Any`.
void debug_append(std::string& out, const EdgeTypeSpec& spec);

}  // namespace quivel
