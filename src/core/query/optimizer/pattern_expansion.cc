#include "core/query/optimizer/pattern_expansion.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>


namespace quivel {
namespace {

/// The conjuncts of `expr` in order, flattening `And` of any shape.
std::vector<Expr> split_conjuncts(const Expr& expr) {
  std::vector<Expr> conjuncts;
  std::vector<const Expr*> pending{&expr};
  while (!pending.empty()) {
    const Expr* node = pending.back();
    pending.pop_back();
    if (const auto* both = node->get_if<Expr::And>()) {
      pending.push_back(both->right.get());
      pending.push_back(both->left.get());
    } else {
      conjuncts.push_back(*node);
    }
  }
  return conjuncts;
}

/// Whether the conjunct reads pattern columns, all of them of `alias`, and no plain column.
bool reads_only_alias(const Expr& conjunct, const std::string& alias) {
  bool uses_pattern_column = false;
  bool only_alias = true;
  walk_pre_order(conjunct, [&](const Expr& node) {
    if (node.get_if<Expr::Col>()) only_alias = false;
    if (const auto* col = node.get_if<Expr::PatternCol>()) {
      uses_pattern_column = true;
      if (col->alias != alias) only_alias = false;
    }
    return true;
  });
  return uses_pattern_column && only_alias;
}

/// Turns a conjunct that reads only the root alias into the same predicate over a node row: each
/// `alias.field` becomes the plain column `field`.
Expr unbind_root_alias(const Expr& conjunct) {
  auto rebuilt = fold_expr<ExprPtr>(conjunct, [](const Expr& node, std::span<ExprPtr> operands) {
    if (const auto* col = node.get_if<Expr::PatternCol>()) return std::optional(std::make_shared<Expr>(Expr::col(col->field)));
    auto operand = operands.begin();
    return std::optional(std::make_shared<Expr>(
        transform_children(node, [&](const ExprPtr&) { return std::move(*operand++); })));
  });
  return **rebuilt;
}

/// ANDs `conjunct` onto the right of `joined`, or starts it.
void and_onto(std::optional<Expr>& joined, Expr conjunct) {
  joined = joined ? Expr::logical_and(std::move(*joined), std::move(conjunct)) : std::move(conjunct);
}

LogicalPlan expand_pattern(LogicalPlan plan) {
  auto* match = plan.get_if<LogicalPlan::PatternMatch>();
  if (match == nullptr || !match->where || match->pattern.steps().empty()) return plan;
  const std::string& root = match->pattern.steps().front().from_alias;

  std::optional<Expr> root_predicate;
  std::optional<Expr> remaining;
  for (Expr& conjunct : split_conjuncts(*match->where)) {
    if (reads_only_alias(conjunct, root)) {
      and_onto(root_predicate, unbind_root_alias(conjunct));
    } else {
      and_onto(remaining, std::move(conjunct));
    }
  }
  match->where = std::move(remaining);
  if (root_predicate) {
    match->input = shared_plan(LogicalPlan::FilterNodes{std::move(match->input), std::move(*root_predicate)});
  }
  return plan;
}

}  // namespace

LogicalPlan PatternExpansion::optimize(LogicalPlan plan) const {
  return rebuild_bottom_up(std::move(plan), [](const LogicalPlan&) { return false; }, expand_pattern);
}

}  // namespace quivel
