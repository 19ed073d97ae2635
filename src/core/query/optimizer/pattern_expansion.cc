#include "core/query/optimizer/pattern_expansion.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/overloaded.h"

namespace quivel {
namespace {

/// Appends the conjuncts of `expr` in order, flattening `And` of any shape.
void split_conjuncts(Expr expr, std::vector<Expr>& conjuncts) {
  if (auto* both = std::get_if<Expr::And>(&expr.node)) {
    split_conjuncts(std::move(*both->left), conjuncts);
    split_conjuncts(std::move(*both->right), conjuncts);
    return;
  }
  conjuncts.push_back(std::move(expr));
}

struct AliasUsage {
  bool uses_pattern_column = false;
  bool only_alias = true;
};

void collect_alias_usage(const Expr& expr, const std::string& alias, AliasUsage& usage) {
  std::visit(Overloaded{
                 [&](const Expr::Col&) { usage.only_alias = false; },
                 [&](const Expr::PatternCol& col) {
                   usage.uses_pattern_column = true;
                   if (col.alias != alias) usage.only_alias = false;
                 },
                 [](const Expr::Literal&) {},
                 [&](const Expr::UnaryOp& unary) { collect_alias_usage(*unary.expr, alias, usage); },
                 [&](const Expr::Not& negated) { collect_alias_usage(*negated.expr, alias, usage); },
                 [&](const Expr::Cast& cast) { collect_alias_usage(*cast.expr, alias, usage); },
                 [&](const Expr::BinaryOp& binary) {
                   collect_alias_usage(*binary.left, alias, usage);
                   collect_alias_usage(*binary.right, alias, usage);
                 },
                 [&](const Expr::And& both) {
                   collect_alias_usage(*both.left, alias, usage);
                   collect_alias_usage(*both.right, alias, usage);
                 },
                 [&](const Expr::Or& either) {
                   collect_alias_usage(*either.left, alias, usage);
                   collect_alias_usage(*either.right, alias, usage);
                 },
                 [&](const Expr::ListContains& contains) {
                   collect_alias_usage(*contains.expr, alias, usage);
                   collect_alias_usage(*contains.item, alias, usage);
                 },
                 [&](const Expr::StringOp& test) {
                   collect_alias_usage(*test.expr, alias, usage);
                   collect_alias_usage(*test.pattern, alias, usage);
                 },
             },
             expr.node);
}

/// Whether the conjunct reads pattern columns, all of them of `alias`, and no plain column.
bool reads_only_alias(const Expr& conjunct, const std::string& alias) {
  AliasUsage usage;
  collect_alias_usage(conjunct, alias, usage);
  return usage.uses_pattern_column && usage.only_alias;
}

/// Turns a conjunct that reads only the root alias into the same predicate over a node row: each
/// `alias.field` becomes the plain column `field`.
void unbind_root_alias(Expr& expr) {
  if (auto* col = std::get_if<Expr::PatternCol>(&expr.node)) {
    expr = Expr::col(std::move(col->field));
    return;
  }
  std::visit(Overloaded{
                 [](Expr::Col&) {},
                 [](Expr::Literal&) {},
                 [](Expr::PatternCol&) {},
                 [](Expr::UnaryOp& unary) { unbind_root_alias(*unary.expr); },
                 [](Expr::Not& negated) { unbind_root_alias(*negated.expr); },
                 [](Expr::Cast& cast) { unbind_root_alias(*cast.expr); },
                 [](Expr::BinaryOp& binary) {
                   unbind_root_alias(*binary.left);
                   unbind_root_alias(*binary.right);
                 },
                 [](Expr::And& both) {
                   unbind_root_alias(*both.left);
                   unbind_root_alias(*both.right);
                 },
                 [](Expr::Or& either) {
                   unbind_root_alias(*either.left);
                   unbind_root_alias(*either.right);
                 },
                 [](Expr::ListContains& contains) {
                   unbind_root_alias(*contains.expr);
                   unbind_root_alias(*contains.item);
                 },
                 [](Expr::StringOp& test) {
                   unbind_root_alias(*test.expr);
                   unbind_root_alias(*test.pattern);
                 },
             },
             expr.node);
}

/// ANDs `conjunct` onto the right of `joined`, or starts it.
void and_onto(std::optional<Expr>& joined, Expr conjunct) {
  joined = joined ? Expr::logical_and(std::move(*joined), std::move(conjunct)) : std::move(conjunct);
}

LogicalPlan expand_patterns(LogicalPlan plan) {
  plan = rewrite_input(std::move(plan), expand_patterns);
  auto* match = plan.get_if<LogicalPlan::PatternMatch>();
  if (match == nullptr || !match->where || match->pattern.steps().empty()) return plan;
  const std::string& root = match->pattern.steps().front().from_alias;

  std::vector<Expr> conjuncts;
  split_conjuncts(std::move(*match->where), conjuncts);
  std::optional<Expr> root_predicate;
  std::optional<Expr> remaining;
  for (Expr& conjunct : conjuncts) {
    if (reads_only_alias(conjunct, root)) {
      unbind_root_alias(conjunct);
      and_onto(root_predicate, std::move(conjunct));
    } else {
      and_onto(remaining, std::move(conjunct));
    }
  }
  match->where = std::move(remaining);
  if (root_predicate) {
    *match->input = LogicalPlan::FilterNodes{boxed_plan(std::move(*match->input)), std::move(*root_predicate)};
  }
  return plan;
}

}  // namespace

LogicalPlan PatternExpansion::optimize(LogicalPlan plan) const { return expand_patterns(std::move(plan)); }

}  // namespace quivel
