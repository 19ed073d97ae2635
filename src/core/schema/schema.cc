/*
 * Looks up node and edge schemas by name and resolves a node label's full field list through its
 * chain of parents. `resolved_fields` first walks from the label up its `parent` links, reporting
 * cycles and undeclared labels. It then folds the fields from the root ancestor down to the label
 * with `add_field`, where a child may restate an inherited field only with the same type.
 * `resolved_node_schema` returns the result as a `NodeSchema` named after the label and without a
 * parent.
 */
#include "core/schema/schema.h"

#include <absl/strings/string_view.h>

#include "core/base/debug_text.h"
#include "core/base/result.h"

namespace quivel {
namespace {

// This build's absl keeps its own string_view type, so heterogeneous lookups convert.
absl::string_view key(std::string_view text) { return {text.data(), text.size()}; }

// The labels of `stack` from `from` on, then `label` again: "A -> B -> A".
std::string cycle_path(const std::vector<std::string_view>& stack, std::size_t from, std::string_view label) {
  std::string path;
  for (std::size_t at = from; at < stack.size(); ++at) {
    path.append(stack[at]);
    path += " -> ";
  }
  path.append(label);
  return path;
}

// Folds one declared field into the fields resolved so far.
Result<void> add_field(std::string_view label, const FieldDef& declared, std::vector<FieldDef>& fields,
                       absl::flat_hash_map<std::string_view, std::size_t>& position_of) {
  // Every declared field is validated, including one a child later overrides, and its default must
  // match its own declared type before any merging.
  QV_TRY(declared.field_type.validate());
  if (declared.default_value && !wn_value_matches_type(*declared.default_value, declared.field_type)) {
    return WNError(WNError::TypeMismatch{"default for field " + declared.name + " does not match declared type " +
                                         debug_string(declared.field_type)});
  }
  // The first declaration of a name fixes its position and later ones replace it in place, so
  // inherited fields come first, in ancestor order.
  const auto [slot, fresh] = position_of.try_emplace(declared.name, fields.size());
  if (fresh) {
    fields.push_back(declared);
    return {};
  }
  FieldDef& existing = fields[slot->second];
  // Types must be equal; the message says "node label" because only node parent chains are
  // resolved here.
  if (!(existing.field_type == declared.field_type)) {
    return WNError(WNError::SchemaMismatch{"node label " + std::string(label) + " cannot override field " +
                                           declared.name + " from " + debug_string(existing.field_type) +
                                           " to " + debug_string(declared.field_type)});
  }
  // The child's declaration wins, but `unique` and `index` are or-ed and an inherited default
  // survives when the child gives none; a unique parent field with default 0, restated without
  // `unique` and without a default, stays unique with default 0.
  FieldDef merged = declared;
  merged.unique = declared.unique || existing.unique;
  merged.index = declared.index || existing.index;
  // The existing default can be moved because `existing` is overwritten on the next line.
  if (!merged.default_value) merged.default_value = std::move(existing.default_value);
  existing = std::move(merged);
  return {};
}

}  // namespace

const NodeSchema* Schema::node_schema(std::string_view label) const {
  auto found = node_schemas.find(key(label));
  return found == node_schemas.end() ? nullptr : &found->second;
}

const EdgeSchema* Schema::edge_schema(std::string_view edge_type) const {
  auto found = edge_schemas.find(key(edge_type));
  return found == edge_schemas.end() ? nullptr : &found->second;
}

Result<std::vector<FieldDef>> Schema::resolved_fields(std::string_view label) const {
  // Walks up iteratively rather than recursing, so a long declared chain cannot exhaust the
  // stack; the failures and their order are those of resolving each parent before its child.
  std::vector<std::string_view> stack;
  std::vector<const NodeSchema*> chain;
  absl::flat_hash_map<std::string_view, std::size_t> depth_of;
  std::optional<std::string_view> next = label;
  while (next) {
    // `depth_of` maps each label to its position in the stack. A repeat means a cycle, reported
    // from the label's first occurrence: a chain A to B back to A gives "A -> B -> A", and a label
    // that is its own parent gives "A -> A".
    const auto [seen, fresh] = depth_of.try_emplace(*next, stack.size());
    if (!fresh) return WNError(WNError::CircularInheritance{cycle_path(stack, seen->second, *next)});
    stack.push_back(*next);
    const NodeSchema* declared = node_schema(*next);
    // Any undeclared label in the chain fails, the starting label included.
    if (!declared) {
      return WNError(WNError::SchemaMismatch{"node label " + std::string(*next) + " is not declared in schema"});
    }
    chain.push_back(declared);
    next = declared->parent ? std::optional<std::string_view>(*declared->parent) : std::nullopt;
  }

  std::vector<FieldDef> fields;
  absl::flat_hash_map<std::string_view, std::size_t> position_of;
  // The loop runs from the root ancestor, last in the chain, down to the label itself, so each
  // child's declarations are merged over its parent's.
  for (std::size_t depth = chain.size(); depth-- > 0;) {
    for (const FieldDef& declared : chain[depth]->fields) {
      // `stack[depth]` is the label that declared these fields and names it in an override error;
      // the first failing field ends resolution.
      QV_TRY(add_field(stack[depth], declared, fields, position_of));
    }
  }
  return fields;
}

Result<NodeSchema> Schema::resolved_node_schema(std::string_view label) const {
  QV_ASSIGN_OR_RETURN(auto fields, resolved_fields(label));
  // No parent is set, since all inherited fields are already merged in.
  return NodeSchema{std::string(label), std::move(fields), std::nullopt};
}

}  // namespace quivel
