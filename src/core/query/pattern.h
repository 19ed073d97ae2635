#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/graph/direction.h"
#include "core/query/fwd.h"
#include "core/query/edge_type_spec.h"

namespace quivel {

/// One step of a pattern: from the node bound to `from_alias` over edges selected by `edge_type`,
/// followed in `direction`, to the node bound to `to_alias`; the edge itself is bound to
/// `edge_alias` when one is given.
struct PatternStep {
  std::string from_alias;
  std::optional<std::string> edge_alias;
  EdgeTypeSpec edge_type;
  Direction direction = Direction::Out;
  std::string to_alias;
};

/// Hop bounds and optionality of one step. There is no unbounded `max_hops`; builders always
/// supply a number.
struct PatternStepConstraint {
  bool optional = false;
  std::uint32_t min_hops = 1;
  std::uint32_t max_hops = 1;
};

/// A node bound to the alias must carry `label`, when present.
struct PatternNodeConstraint {
  std::optional<std::string> label;
};

/// Label constraints by alias, ordered byte-wise (a proper prefix first); the debug text follows
/// this order.
using PatternNodeConstraints = std::map<std::string, PatternNodeConstraint>;

/// A structural query: a chain of steps with per-alias label constraints and one constraint per
/// step. Aliases, hop bounds and labels are taken as given; the only invariant is that there are
/// as many step constraints as steps. A plain copyable value.
class Pattern {
 public:
  /// The pattern of the three parts, or InvalidConfig "pattern step constraint count ({}) must
  /// match step count ({})" when the counts differ.
  static Result<Pattern> with_constraints(std::vector<PatternStep> steps,
                                          PatternNodeConstraints node_constraints,
                                          std::vector<PatternStepConstraint> step_constraints);

  const std::vector<PatternStep>& steps() const { return steps_; }
  const PatternNodeConstraints& node_constraints() const { return node_constraints_; }
  /// Entry i constrains step i.
  const std::vector<PatternStepConstraint>& step_constraints() const { return step_constraints_; }

  /// The constraint stored for exactly this alias (case-sensitive), or nullptr. A missing entry
  /// and an entry without a label both mean "unconstrained".
  const PatternNodeConstraint* node_constraint(const std::string& alias) const;

 private:
  Pattern(std::vector<PatternStep> steps, PatternNodeConstraints node_constraints,
          std::vector<PatternStepConstraint> step_constraints);

  std::vector<PatternStep> steps_;
  PatternNodeConstraints node_constraints_;
  std::vector<PatternStepConstraint> step_constraints_;
};

/// `PatternStep { from_alias: "a", edge_alias: None, edge_type: Single("KNOWS"), direction: Out,
/// to_alias: "b" }`.
void debug_append(std::string& out, const PatternStep& step);
/// `PatternStepConstraint { optional: false, min_hops: 1, max_hops: 3 }`.
void debug_append(std::string& out, const PatternStepConstraint& constraint);
/// `PatternNodeConstraint { label: Some("Person") }`.
void debug_append(std::string& out, const PatternNodeConstraint& constraint);
/// `Pattern { steps: [...], node_constraints: {"a": ...}, step_constraints: [...] }`.
void debug_append(std::string& out, const Pattern& pattern);

}  // namespace quivel
