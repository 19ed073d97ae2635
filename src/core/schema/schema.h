#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/schema/field_def.h"
#include "core/schema/fwd.h"

namespace quivel {

/// The declared fields of one node label, in declaration order, and the label it extends.
/// `fields` holds the label's own declarations only; inherited fields are not applied here.
struct NodeSchema {
  std::string name;
  std::vector<FieldDef> fields;
  std::optional<std::string> parent;
};

/// The declared fields of one edge type, in declaration order. Edge types do not inherit.
struct EdgeSchema {
  std::string name;
  std::vector<FieldDef> fields;
};

/// The declared node labels and edge types of a graph, plus the namespace entries of its text
/// form (carried and copied, never interpreted). A plain value filled directly by its reader;
/// copying is deep. The maps hash with per-process random keys, so their iteration order is
/// unspecified. Immutable once attached to a graph, and then safe to share between threads.
struct Schema {
  absl::flat_hash_map<std::string, NodeSchema> node_schemas;
  absl::flat_hash_map<std::string, EdgeSchema> edge_schemas;
  absl::flat_hash_map<std::string, std::string> namespaces;

  /// The label's own declaration, or null when the label is not declared. The pointer lives as
  /// long as `node_schemas` is not changed.
  const NodeSchema* node_schema(std::string_view label) const;
  /// The edge type's declaration, or null when the edge type is not declared.
  const EdgeSchema* edge_schema(std::string_view edge_type) const;

  /// The label's fields with inheritance applied: the root ancestor's fields in declaration
  /// order, then each descendant's new fields in declaration order. A redeclared field keeps the
  /// position of its first declaration and takes the later declaration, its default falling back
  /// to the earlier one and its unique and index flags set when either declaration sets them.
  /// Stops at the first failure, walking from the label up to its root and then folding fields
  /// from the root down: `CircularInheritance` with the loop as "A -> B -> A"; `SchemaMismatch`
  /// for an undeclared label or parent ("node label {} is not declared in schema") or a
  /// redeclaration with another type; the type's own validation error; `TypeMismatch` for a
  /// default that does not fit its type. O(fields along the chain).
  Result<std::vector<FieldDef>> resolved_fields(std::string_view label) const;
  /// `resolved_fields` as a schema of its own: named `label`, without a parent.
  Result<NodeSchema> resolved_node_schema(std::string_view label) const;
};

}  // namespace quivel
