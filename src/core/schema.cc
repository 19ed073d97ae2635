#include "core/schema.h"

#include <absl/strings/string_view.h>

namespace quivel {
namespace {

// This build's absl keeps its own string_view type, so heterogeneous lookups convert.
absl::string_view key(std::string_view text) { return {text.data(), text.size()}; }

}  // namespace

const NodeSchema* Schema::node_schema(std::string_view label) const {
  auto found = node_schemas.find(key(label));
  return found == node_schemas.end() ? nullptr : &found->second;
}

const EdgeSchema* Schema::edge_schema(std::string_view edge_type) const {
  auto found = edge_schemas.find(key(edge_type));
  return found == edge_schemas.end() ? nullptr : &found->second;
}

}  // namespace quivel
