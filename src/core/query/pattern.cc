/*
 * Builds `Pattern` values and renders patterns and their parts as debug text. `with_constraints`
 * is the public factory: it checks that there are as many step constraints as steps before calling
 * the private constructor, which checks nothing. Each `debug_append` writes a named record with
 * the struct's fields in declaration order, and the pattern's record nests those of its parts.
 */
#include "core/query/pattern.h"

#include "core/base/debug_text.h"
#include "core/base/result.h"

namespace quivel {

// Takes the parts as given; keeping the count invariant is left to the caller.
Pattern::Pattern(std::vector<PatternStep> steps, PatternNodeConstraints node_constraints,
                 std::vector<PatternStepConstraint> step_constraints)
    : steps_(std::move(steps)),
      node_constraints_(std::move(node_constraints)),
      step_constraints_(std::move(step_constraints)) {}

Result<Pattern> Pattern::with_constraints(std::vector<PatternStep> steps,
                                          PatternNodeConstraints node_constraints,
                                          std::vector<PatternStepConstraint> step_constraints) {
  // Two steps with one constraint fail with the counts (1) and (2); an empty pattern with no
  // constraints passes.
  if (step_constraints.size() != steps.size()) {
    return WNError(WNError::InvalidConfig{"pattern step constraint count (" +
                                          std::to_string(step_constraints.size()) +
                                          ") must match step count (" + std::to_string(steps.size()) + ")"});
  }
  return Pattern(std::move(steps), std::move(node_constraints), std::move(step_constraints));
}

// A lookup in the ordered map, so only an exact byte-wise match is found; the pointer refers into
// this pattern's own map and is valid while the pattern lives.
const PatternNodeConstraint* Pattern::node_constraint(const std::string& alias) const {
  const auto found = node_constraints_.find(alias);
  return found == node_constraints_.end() ? nullptr : &found->second;
}

void debug_append(std::string& out, const PatternStep& step) {
  DebugRecord(out, "PatternStep")
      .field("from_alias", step.from_alias)
      .field("edge_alias", step.edge_alias)
      .field("edge_type", step.edge_type)
      .field("direction", step.direction)
      .field("to_alias", step.to_alias)
      .close();
}

void debug_append(std::string& out, const PatternStepConstraint& constraint) {
  DebugRecord(out, "PatternStepConstraint")
      .field("optional", constraint.optional)
      .field("min_hops", constraint.min_hops)
      .field("max_hops", constraint.max_hops)
      .close();
}

void debug_append(std::string& out, const PatternNodeConstraint& constraint) {
  DebugRecord(out, "PatternNodeConstraint").field("label", constraint.label).close();
}

// Node constraints render in map key order, so two patterns with the same parts always give the
// same text, which the subgraph fingerprints rely on.
void debug_append(std::string& out, const Pattern& pattern) {
  DebugRecord(out, "Pattern")
      .field("steps", pattern.steps())
      .field("node_constraints", pattern.node_constraints())
      .field("step_constraints", pattern.step_constraints())
      .close();
}

}  // namespace quivel
