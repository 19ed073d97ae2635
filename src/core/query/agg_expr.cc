/*
 * Handles the alias chain of neighbour aggregations. The destructor, `unaliased`, `operand` and
 * `debug_append` each follow nested `Alias` nodes with a loop rather than recursion, so a chain of
 * any length is freed and printed without deepening the call stack. `operand` reads through the
 * chain to the computed reduction. `debug_append` writes the alias openings, then that reduction,
 * then the names.
 */
#include "core/query/agg_expr.h"

#include <vector>

#include "core/base/debug_text.h"
#include "core/base/internal_fault.h"
#include "core/base/overloaded.h"

namespace quivel {

AggExpr::~AggExpr() {
  auto* alias = std::get_if<Alias>(&agg);
  if (alias == nullptr) return;
  // Moving the pointer out first means each link is released inside this loop; when a released
  // link is destroyed, its own `expr` is already empty, so its destructor returns at once.
  std::shared_ptr<const AggExpr> next = std::move(alias->expr);
  // Stops at a link shared with another holder, which keeps it alive, or at the first non-alias
  // node, which is then freed normally with its operand.
  while (next != nullptr && next.use_count() == 1) {
    const auto* inner = next->get_if<Alias>();
    if (inner == nullptr) break;
    // Sole owner: nobody else can see the node, and it was built as a non-const AggExpr.
    std::shared_ptr<const AggExpr> after = std::move(const_cast<Alias*>(inner)->expr);
    next = std::move(after);
  }
}

AggExpr AggExpr::alias(AggExpr inner, std::string name) {
  return Alias{std::make_shared<AggExpr>(std::move(inner)), std::move(name)};
}

const AggExpr& AggExpr::unaliased() const {
  const AggExpr* current = this;
  while (const auto* alias = current->get_if<Alias>()) current = alias->expr.get();
  return *current;
}

const Expr* AggExpr::operand() const {
  // `unaliased()` never yields an Alias, but listing it keeps the generic lambda, which reads an
  // `expr` field, from being instantiated for it.
  return std::visit(Overloaded{
                        [](const Count&) -> const Expr* { return nullptr; },
                        [](const Alias&) -> const Expr* { return nullptr; },
                        [](const auto& reduction) -> const Expr* { return &reduction.expr; },
                    },
                    unaliased().agg);
}

void debug_append(std::string& out, const AggExpr& agg) {
  // Aliases nest without bound, so their openings and closings are written in loops around the
  // computed aggregation.
  std::vector<const AggExpr::Alias*> aliases;
  const AggExpr* current = &agg;
  while (const auto* alias = current->get_if<AggExpr::Alias>()) {
    out += "Alias { expr: ";
    aliases.push_back(alias);
    current = alias->expr.get();
  }
  const auto reduction = [&](std::string_view name, const Expr& expr) {
    DebugRecord(out, name).field("expr", expr).close();
  };
  std::visit(Overloaded{
                 [&](const AggExpr::Count&) { out += "Count"; },
                 [&](const AggExpr::Sum& sum) { reduction("Sum", sum.expr); },
                 [&](const AggExpr::Mean& mean) { reduction("Mean", mean.expr); },
                 [&](const AggExpr::List& list) { reduction("List", list.expr); },
                 [&](const AggExpr::First& first) { reduction("First", first.expr); },
                 [&](const AggExpr::Last& last) { reduction("Last", last.expr); },
                 [&](const AggExpr::Alias&) { throw InternalFault("alias left inside its chain"); },
             },
             current->agg);
  // Walked in reverse so the innermost name closes first: Alias(Alias(Count, "a"), "b") prints
  // `Alias { expr: Alias { expr: Count, name: "a" }, name: "b" }`.
  for (auto alias = aliases.rbegin(); alias != aliases.rend(); ++alias) {
    out += ", name: ";
    debug_append(out, (*alias)->name);
    out += " }";
  }
}

}  // namespace quivel
