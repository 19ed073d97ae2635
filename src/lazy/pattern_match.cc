#include "lazy/pattern_match.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <arrow/array.h>
#include <arrow/builder.h>
#include <arrow/compute/api_vector.h>
#include <arrow/record_batch.h>
#include <arrow/type.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/base/debug_text.h"
#include "core/table/edge_frame.h"
#include "core/table/node_frame.h"
#include "core/base/result.h"
#include "core/table/table_shape.h"
#include "core/graph/adjacency.h"
#include "core/graph/weftnet.h"
#include "lazy/cell_reader.h"
#include "lazy/evaluate.h"
#include "lazy/expand.h"
#include "lazy/value.h"
#include "core/table/reserved_columns.h"

namespace quivel::lazy {
namespace {

WNError invalid_config(std::string message) { return WNError(WNError::InvalidConfig{std::move(message)}); }

std::string quoted_alias(std::string_view alias) {
  std::string out(1, '\'');
  out += alias;
  out += '\'';
  return out;
}

// The aliases of a pattern in first-seen order with the kind each was first seen with. A later use
// with the other kind is remembered, not reported at once: it fails the match after matching.
struct AliasList {
  struct Entry {
    std::string name;
    PatternAliasKind kind;
  };
  std::vector<Entry> entries;
  absl::flat_hash_map<std::string, std::uint32_t> slots;
  std::optional<WNError> conflict;

  explicit AliasList(const Pattern& pattern) {
    for (const auto& step : pattern.steps()) {
      add(step.from_alias, PatternAliasKind::Node);
      if (step.edge_alias) add(*step.edge_alias, PatternAliasKind::Edge);
      add(step.to_alias, PatternAliasKind::Node);
    }
  }

  void add(const std::string& name, PatternAliasKind kind) {
    const auto [found, inserted] = slots.try_emplace(name, static_cast<std::uint32_t>(entries.size()));
    if (inserted) {
      entries.push_back({name, kind});
    } else if (entries[found->second].kind != kind && !conflict) {
      conflict = invalid_config("pattern alias " + quoted_alias(name) + " is used as both " +
                                debug_string(entries[found->second].kind) + " and " + debug_string(kind));
    }
  }
};

// One alias of a row: not yet bound, bound to nothing (an optional step found nothing), or bound
// to a local node index or an edge row.
struct Binding {
  enum class State : unsigned char { Absent, Empty, Bound };
  State state = State::Absent;
  std::uint32_t index = 0;
};
using BindingRow = std::vector<Binding>;

// Binds `slot` to `index` (nothing when absent); false when it holds another value already.
bool bind_alias(BindingRow& row, std::uint32_t slot, std::optional<std::uint32_t> index) {
  const Binding wanted{index ? Binding::State::Bound : Binding::State::Empty, index.value_or(0)};
  Binding& current = row[slot];
  if (current.state == Binding::State::Absent) {
    current = wanted;
    return true;
  }
  return current.state == wanted.state && current.index == wanted.index;
}

struct Candidate {
  std::optional<std::uint32_t> edge_row;
  std::uint32_t node;
};

// Which edge rows a step's edge-type filter accepts, tested by the row's type slot instead of
// comparing its text: the filter is asked once per distinct type.
class AcceptedRows {
 public:
  AcceptedRows(const EdgeFrame& edges, const EdgeTypeSpec& spec) {
    if (std::holds_alternative<EdgeTypeSpec::Any>(spec.spec)) return;
    slots_ = edges.type_slots();
    const auto types = edges.edge_types();
    slot_accepted_.assign(types.size(), 0);
    for (const std::string_view type : types) slot_accepted_[*edges.type_slot(type)] = edge_type_accepts(spec, type);
  }

  bool operator()(std::uint32_t row) const { return !slots_ || slot_accepted_[(*slots_)[row]]; }

 private:
  std::optional<std::span<const std::uint32_t>> slots_;  // nothing: every row is accepted
  std::vector<std::uint8_t> slot_accepted_;
};

// The edges of one hop from `node` in adjacency order, as the walk over adjacent pairs meets
// them, whose rows `accepted` takes.
std::vector<Candidate> single_hop_candidates(const EdgeFrame& edges, std::uint32_t node, const PatternStep& step,
                                             const AcceptedRows& accepted) {
  std::vector<Candidate> out;
  for (const AdjacentPairs& side : adjacent_pairs(edges, node, step.direction)) {
    for (std::size_t k = 0; k < side.neighbors.size(); ++k) {
      if (accepted(side.edge_ids[k])) out.push_back({side.edge_ids[k], side.neighbors[k]});
    }
  }
  return out;
}

// The ends of the simple paths of `min_hops` to `max_hops` edges from `start`, each once, in the
// order a depth-first walk first reaches them. The walk keeps an explicit stack of one path, so
// its memory is bounded by `max_hops` and the number of distinct ends however many paths a dense
// graph has; it stops early once every other node has been emitted.
std::vector<Candidate> variable_hop_candidates(const EdgeFrame& edges, std::uint32_t start, const PatternStep& step,
                                               const PatternStepConstraint& hops) {
  struct Frame {
    std::uint32_t node;
    std::uint32_t depth;
    std::array<AdjacentPairs, 2> sides;
    std::size_t list = 0;
    std::size_t position = 0;
  };
  std::vector<Candidate> results;
  absl::flat_hash_set<std::uint32_t> emitted;
  absl::flat_hash_set<std::uint32_t> on_path{start};
  std::vector<Frame> stack;
  stack.push_back({start, 0, adjacent_pairs(edges, start, step.direction)});
  const std::size_t others = edges.node_count() - 1;
  while (!stack.empty() && emitted.size() < others) {
    Frame& frame = stack.back();
    if (frame.depth == hops.max_hops || frame.list == frame.sides.size()) {
      on_path.erase(frame.node);
      stack.pop_back();
      continue;
    }
    const AdjacentPairs& side = frame.sides[frame.list];
    if (frame.position == side.neighbors.size()) {
      ++frame.list;
      frame.position = 0;
      continue;
    }
    const std::size_t position = frame.position++;
    if (!edge_type_accepts(step.edge_type, edges.edge_type_at(side.edge_ids[position]))) continue;
    const std::uint32_t neighbor = side.neighbors[position];
    if (!on_path.insert(neighbor).second) continue;
    const std::uint32_t depth = frame.depth + 1;
    if (depth >= hops.min_hops && emitted.insert(neighbor).second) results.push_back({std::nullopt, neighbor});
    stack.push_back({neighbor, depth, adjacent_pairs(edges, neighbor, step.direction)});
  }
  return results;
}

class Matcher {
 public:
  Matcher(const Weftnet& graph, const Pattern& pattern, const AliasList& aliases)
      : graph_(graph), edges_(graph.edges()), pattern_(pattern), aliases_(aliases), node_rows_(graph) {}

  // The node row of local index `node`; `NodeNotFound` for an endpoint that is no node.
  Result<std::uint32_t> node_row(std::uint32_t node) const { return node_rows_.row(node); }

  // Whether `node` satisfies `constraint` (the alias's, looked up once by the caller).
  Result<bool> matches_label(std::uint32_t node, const PatternNodeConstraint* constraint) const {
    if (constraint == nullptr || !constraint->label) return true;
    QV_ASSIGN_OR_RETURN(const auto row, node_row(node));
    QV_ASSIGN_OR_RETURN(const auto cell, read_column_value(*graph_.nodes().batch(), row, kLabelColumn));
    const auto* labels = cell.get_if<Value::List>();
    if (labels == nullptr) {
      return WNError(WNError::TypeMismatch{"node label column must be a list, got " + debug_string(cell)});
    }
    for (const auto& label : *labels) {
      const auto* text = label.get_if<std::string>();
      if (text != nullptr && *text == *constraint->label) return true;
    }
    return false;
  }

  Result<std::vector<BindingRow>> starting_rows(const NodeFrame& roots) const {
    const auto& root = pattern_.steps().front().from_alias;
    const auto* constraint = pattern_.node_constraint(root);
    std::vector<BindingRow> rows;
    for (const auto& id : start_ids(roots)) {
      const auto node = edges_.node_row_idx(id);
      if (!node) continue;
      QV_ASSIGN_OR_RETURN(const bool matches, matches_label(*node, constraint));
      if (!matches) continue;
      BindingRow row(aliases_.entries.size());
      bind_alias(row, aliases_.slots.at(root), *node);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  Result<std::vector<BindingRow>> apply_step(std::size_t position, std::vector<BindingRow> rows) const {
    const auto& step = pattern_.steps()[position];
    const auto& hops = pattern_.step_constraints()[position];
    const std::uint32_t from = aliases_.slots.at(step.from_alias);
    const std::uint32_t to = aliases_.slots.at(step.to_alias);
    const bool binds_edge = step.edge_alias.has_value();
    const std::uint32_t edge = binds_edge ? aliases_.slots.at(*step.edge_alias) : 0;
    const auto* constraint = pattern_.node_constraint(step.to_alias);
    const bool single_hop = hops.min_hops == 1 && hops.max_hops == 1;
    const AcceptedRows accepted(edges_, single_hop ? step.edge_type : EdgeTypeSpec{});
    std::vector<BindingRow> next;
    for (auto& row : rows) {
      if (row[from].state == Binding::State::Absent) {
        return invalid_config("pattern step requires alias " + quoted_alias(step.from_alias) +
                              " to be bound before execution");
      }
      bool survived = false;
      if (row[from].state == Binding::State::Bound) {
        const std::uint32_t node = row[from].index;
        const auto candidates = single_hop ? single_hop_candidates(edges_, node, step, accepted)
                                           : variable_hop_candidates(edges_, node, step, hops);
        for (const auto& candidate : candidates) {
          QV_ASSIGN_OR_RETURN(const bool matches, matches_label(candidate.node, constraint));
          if (!matches) continue;
          BindingRow extended = row;
          if (!bind_alias(extended, to, candidate.node)) continue;
          if (binds_edge && (!candidate.edge_row || !bind_alias(extended, edge, *candidate.edge_row))) continue;
          next.push_back(std::move(extended));
          survived = true;
        }
      }
      if (survived || !hops.optional) continue;
      if (bind_alias(row, to, std::nullopt) && (!binds_edge || bind_alias(row, edge, std::nullopt))) {
        next.push_back(std::move(row));
      }
    }
    return next;
  }

  // The value of `alias.field` in `row`: the bound node's cell for a node alias, the bound edge's
  // cell for an edge alias, null for an alias bound to nothing.
  Result<Value> field_value(const BindingRow& row, const std::string& alias, const std::string& field) const {
    const auto slot = aliases_.slots.find(alias);
    if (slot == aliases_.slots.end() || row[slot->second].state == Binding::State::Absent) {
      return invalid_config("pattern predicate requires alias " + quoted_alias(alias) + " to be bound");
    }
    const Binding& binding = row[slot->second];
    if (binding.state == Binding::State::Empty) return Value();
    if (aliases_.entries[slot->second].kind == PatternAliasKind::Edge) {
      return read_column_value(*edges_.batch(), binding.index, field);
    }
    QV_ASSIGN_OR_RETURN(const auto node, node_row(binding.index));
    return read_column_value(*graph_.nodes().batch(), node, field);
  }

  // The output rows of one alias's table for every binding row: null for an alias bound to
  // nothing, so taking the table's columns by them fills its output columns.
  Result<std::shared_ptr<arrow::Array>> table_rows(const std::vector<BindingRow>& rows, std::uint32_t slot) const {
    arrow::UInt32Builder builder;
    QV_TRY(builder.Reserve(static_cast<std::int64_t>(rows.size())));
    const bool edge = aliases_.entries[slot].kind == PatternAliasKind::Edge;
    for (const auto& row : rows) {
      const Binding& binding = row[slot];
      QV_CHECK(binding.state != Binding::State::Absent, "every alias of a matched row is bound");
      if (binding.state == Binding::State::Empty) {
        builder.UnsafeAppendNull();
      } else if (edge) {
        builder.UnsafeAppend(binding.index);
      } else {
        QV_ASSIGN_OR_RETURN(const auto node, node_row(binding.index));
        builder.UnsafeAppend(node);
      }
    }
    std::shared_ptr<arrow::Array> indices;
    QV_TRY(builder.Finish(&indices));
    return indices;
  }

 private:
  const Weftnet& graph_;
  const EdgeFrame& edges_;
  const Pattern& pattern_;
  const AliasList& aliases_;
  // Label tests, predicates and output come back to the same nodes many times; filled from the
  // const lookups of one match on one thread.
  mutable LocalNodeRows node_rows_;
};

// A matched row as the leaves of a `where` predicate see it.
class PatternRow final : public RowContext {
 public:
  PatternRow(const Matcher& matcher, const BindingRow& row) : matcher_(matcher), row_(row) {}

  Result<Value> column(const std::string& name) const override {
    return WNError(WNError::UnsupportedOperation{"plain column reference '" + name +
                                                 "' is not supported in PatternMatch where clauses"});
  }
  Result<Value> pattern_column(const std::string& alias, const std::string& field) const override {
    return matcher_.field_value(row_, alias, field);
  }

 private:
  const Matcher& matcher_;
  const BindingRow& row_;
};

Result<void> check_steps(const Pattern& pattern) {
  if (pattern.steps().empty()) return invalid_config("PatternMatch requires at least one step");
  for (std::size_t position = 0; position < pattern.steps().size(); ++position) {
    const auto& hops = pattern.step_constraints()[position];
    const std::string step = "pattern step " + std::to_string(position);
    if (hops.min_hops == 0) return invalid_config(step + " must use min_hops >= 1");
    if (hops.max_hops < hops.min_hops) {
      return invalid_config(step + " has max_hops " + std::to_string(hops.max_hops) + " smaller than min_hops " +
                            std::to_string(hops.min_hops));
    }
    if (hops.max_hops >= 2 && pattern.steps()[position].edge_alias) {
      return WNError(WNError::UnsupportedOperation{step + " cannot bind an edge alias across multi-hop traversal"});
    }
  }
  return {};
}

Result<std::vector<BindingRow>> keep_where(const Matcher& matcher, std::vector<BindingRow> rows, const Expr& where) {
  std::vector<BindingRow> kept;
  for (auto& row : rows) {
    QV_ASSIGN_OR_RETURN(const auto value, evaluate(where, PatternRow(matcher, row)));
    const auto* flag = value.get_if<bool>();
    if (flag == nullptr) {
      return WNError(
          WNError::TypeMismatch{"pattern where predicate must evaluate to bool, got " + debug_string(value)});
    }
    if (*flag) kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace

void debug_append(std::string& out, PatternAliasKind kind) {
  out += kind == PatternAliasKind::Node ? "Node" : "Edge";
}

Result<std::shared_ptr<arrow::RecordBatch>> execute_pattern_match(const Weftnet& graph, const NodeFrame& roots,
                                                                  const Pattern& pattern,
                                                                  const std::optional<Expr>& where) {
  QV_TRY(check_steps(pattern));
  const AliasList aliases(pattern);
  const Matcher matcher(graph, pattern, aliases);
  QV_ASSIGN_OR_RETURN(auto rows, matcher.starting_rows(roots));
  for (std::size_t position = 0; position < pattern.steps().size(); ++position) {
    QV_ASSIGN_OR_RETURN(rows, matcher.apply_step(position, std::move(rows)));
  }
  if (where) {
    QV_ASSIGN_OR_RETURN(rows, keep_where(matcher, std::move(rows), *where));
  }
  if (aliases.conflict) return *aliases.conflict;

  // Each alias's rows are found in alias order, up to the first failure; then every output
  // column is taken on the pool, and the failures are reported in the order a walk of the aliases
  // and their columns would meet them.
  struct Output {
    std::uint32_t slot;
    const arrow::RecordBatch* table;
    int column;
  };
  std::vector<Result<std::shared_ptr<arrow::Array>>> indices;
  std::vector<Output> outputs;
  for (std::uint32_t slot = 0; slot < aliases.entries.size(); ++slot) {
    indices.push_back(matcher.table_rows(rows, slot));
    if (!indices.back().ok()) break;
    const auto& table =
        aliases.entries[slot].kind == PatternAliasKind::Node ? *graph.nodes().batch() : *graph.edges().batch();
    for (int column = 0; column < table.num_columns(); ++column) outputs.push_back({slot, &table, column});
  }
  std::vector<arrow::Result<std::shared_ptr<arrow::Array>>> taken(outputs.size());
  tbb::parallel_for(std::size_t{0}, outputs.size(), [&](std::size_t position) {
    const Output& output = outputs[position];
    taken[position] = arrow::compute::Take(*output.table->column(output.column), *indices[output.slot].value());
  });
  arrow::FieldVector fields;
  arrow::ArrayVector columns;
  std::size_t position = 0;
  for (std::uint32_t slot = 0; slot < indices.size(); ++slot) {
    QV_TRY(indices[slot]);
    for (; position < outputs.size() && outputs[position].slot == slot; ++position) {
      const auto& field = *outputs[position].table->schema()->field(outputs[position].column);
      QV_ASSIGN_OR_RETURN(auto values, std::move(taken[position]));
      fields.push_back(arrow::field(aliases.entries[slot].name + "." + field.name(), field.type(),
                                    field.nullable() || values->null_count() > 0));
      columns.push_back(std::move(values));
    }
  }
  auto batch = arrow::RecordBatch::Make(arrow::schema(std::move(fields)), static_cast<std::int64_t>(rows.size()),
                                        std::move(columns));
  QV_TRY(batch->Validate());
  return batch;
}

}  // namespace quivel::lazy
