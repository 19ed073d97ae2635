#include "python/convert/pattern_assembly.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/debug_text.h"
#include "python/runtime/args.h"
#include "python/runtime/errors.h"
#include "python/runtime/guard.h"
#include "python/py_pattern_edge.h"
#include "python/py_pattern_node.h"

namespace quivel::py {
namespace {

/// A copy of the value of the item at `position`, which must be an instance of `Item`. A copy,
/// because checking a later item may run Python code that changes the list.
template <class Item>
auto checked_item(PyObject* steps, Py_ssize_t position, std::string_view kind) {
  // Held, because the type check may run Python code that drops the item from the list.
  Ref item = Ref::borrow(PyList_GetItem(steps, position));
  if (!item) throw ErrorSet{};
  if (!Item::check(item.get())) {
    Ref shown = Ref::checked(PyObject_Repr(item.get()));
    raise(PyExc_TypeError, "match_pattern: item " + std::to_string(position) + " must be a " + std::string(kind) +
                               " (got " + utf8_of(shown.get()) + ")");
  }
  return Item::value(item.get());
}

/// A node that ends one step and starts the next is registered twice, which changes nothing. A
/// label on one occurrence of an alias and none on another is a conflict, not a refinement.
void register_pattern_node_constraint(const PatternNodeStep& node, PatternNodeConstraints& constraints) {
  if (!node.props.empty()) {
    raise(PyExc_NotImplementedError, "match_pattern: node alias '" + node.alias +
                                          "' uses props, but PatternNode.props is not implemented yet");
  }
  PatternNodeConstraint constraint{node.label};
  const auto [stored, inserted] = constraints.try_emplace(node.alias, constraint);
  if (!inserted && stored->second.label != constraint.label) {
    raise(PyExc_ValueError, "match_pattern: alias '" + node.alias + "' has conflicting node constraints: " +
                                debug_string(stored->second) + " vs " + debug_string(constraint));
  }
}

}  // namespace

Pattern pattern_from_py_steps(PyObject* steps) {
  if (!PyList_Check(steps)) {
    raise(PyExc_TypeError,
          "match_pattern: steps must be a list of alternating PatternNode / PatternEdge / PatternNode ...");
  }
  const Py_ssize_t length = PyList_Size(steps);
  if (length < 3 || length % 2 == 0) {
    raise(PyExc_ValueError, "match_pattern: steps must have an odd length \u2265 3 ([node, edge, node, ...])");
  }
  PatternNodeConstraints node_constraints;
  std::vector<PatternStep> pattern_steps;
  std::vector<PatternStepConstraint> step_constraints;
  for (Py_ssize_t step = 0; 2 * step + 2 < length; ++step) {
    const PatternNodeStep from = checked_item<PyPatternNode>(steps, 2 * step, "PatternNode");
    const PatternEdgeStep edge = checked_item<PyPatternEdge>(steps, 2 * step + 1, "PatternEdge");
    const PatternNodeStep to = checked_item<PyPatternNode>(steps, 2 * step + 2, "PatternNode");
    register_pattern_node_constraint(from, node_constraints);
    register_pattern_node_constraint(to, node_constraints);

    const std::uint32_t max_hops = edge.max_hops.value_or(edge.min_hops);
    if (edge.alias && max_hops > 1) {
      raise(PyExc_NotImplementedError, "match_pattern: edge alias on step " + std::to_string(step) +
                                           " is only supported for single-hop edges");
    }
    pattern_steps.push_back(PatternStep{
        .from_alias = from.alias,
        .edge_alias = edge.alias,
        .edge_type = edge.edge_type ? EdgeTypeSpec{EdgeTypeSpec::Single{*edge.edge_type}} : EdgeTypeSpec{},
        .direction = Direction::Out,
        .to_alias = to.alias,
    });
    step_constraints.push_back(PatternStepConstraint{edge.optional, edge.min_hops, max_hops});
  }
  return unwrap(Pattern::with_constraints(std::move(pattern_steps), std::move(node_constraints),
                                          std::move(step_constraints)));
}

}  // namespace quivel::py
